// processBlock fed arbitrary MIDI bytes at arbitrary positions in blocks of
// 1 to 4096 samples. Every output event must lie inside its block, and once
// every key is released and the balls have left, nothing may be left
// sounding. Everything is derived from the input.

#include "FuzzSupport.h"
#include "support/ProcessorHarness.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <set>

namespace
{
    using rebondo::test::OutputEvent;

    void checkInside (const std::vector<OutputEvent>& out, int numSamples)
    {
        for (const auto& e : out)
            rebondo::fuzz::check (e.position >= 0 && e.position < numSamples,
                                  "event at " + juce::String (e.position) + " in a block of " + juce::String (numSamples)
                                      + ": " + e.message.getDescription());
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    rebondo::fuzz::prepareProcess();
    FuzzedDataProvider input (data, size);

    // Building a processor takes far longer than a run, so one serves every
    // input: each run starts from the default parameters, freshly prepared,
    // and ends with no ball and no pending note (checked below).
    static auto* harness = new rebondo::test::ProcessorHarness();
    auto& h = *harness;
    auto& p = h.processor;

    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    h.prepare (input.ConsumeBool() ? 44100.0 : 48000.0, 512);
    h.everything.clear();
    h.clock = 0;
    h.blockIndex = 0;
    p.setRandomSeed (input.ConsumeIntegral<uint16_t>());
    h.setParameter (ParameterIDs::arpType, (float) input.ConsumeIntegralInRange (0, 8));
    h.setParameter (ParameterIDs::mono, input.ConsumeBool() ? 1.0f : 0.0f);
    h.setParameter (ParameterIDs::collision, input.ConsumeBool() ? 1.0f : 0.0f);
    h.setParameter (ParameterIDs::decayAfterRelease, input.ConsumeBool() ? 1.0f : 0.0f);
    h.setParameter (ParameterIDs::maxBounces, (float) input.ConsumeIntegralInRange (0, 8));
    h.setParameter (ParameterIDs::mod, (float) input.ConsumeIntegralInRange (0, 5));
    p.setAllowedMidiChannelMask (input.ConsumeIntegralInRange (1, 0xffff));

    // Which keys the input leaves down, as the processor reads note-ons.
    std::set<std::pair<int, int>> keysDown;

    const int blocks = input.ConsumeIntegralInRange (1, 16);
    for (int b = 0; b < blocks && input.remaining_bytes() > 0; ++b)
    {
        const int numSamples = input.ConsumeIntegralInRange (1, 4096);
        std::vector<std::pair<int, juce::MidiMessage>> events;

        const int count = input.ConsumeIntegralInRange (0, 6);
        for (int i = 0; i < count; ++i)
        {
            const int position = input.ConsumeIntegralInRange (-4, numSamples + 4);
            const auto bytes = input.ConsumeBytes<uint8_t> (input.ConsumeIntegralInRange (1, 4));
            if (bytes.empty())
                break;

            // JUCE's own reading of a raw message, as a host's buffer gives it.
            juce::MidiBuffer raw;
            raw.addEvent (bytes.data(), (int) bytes.size(), 0);
            for (const auto metadata : raw)
            {
                const auto message = metadata.getMessage();
                events.push_back ({ position, message });

                if (message.isNoteOn())
                    keysDown.insert ({ message.getChannel(), message.getNoteNumber() });
                else if (message.isNoteOff())
                    keysDown.erase ({ message.getChannel(), message.getNoteNumber() });
            }
        }

        checkInside (h.run (events, numSamples), numSamples);

        if (input.ConsumeIntegralInRange (0, 31) == 0)
            h.prepare (input.ConsumeBool() ? 44100.0 : 96000.0, input.ConsumeIntegralInRange (1, 4096));
    }

    // Keys up, and settings that make the balls leave soon: strong gravity,
    // fast time, and notes that fade within a few bounces.
    std::vector<std::pair<int, juce::MidiMessage>> releases;
    for (const auto& [channel, note] : keysDown)
        releases.push_back ({ 0, juce::MidiMessage::noteOff (channel, note) });
    checkInside (h.run (releases, 512), 512);

    h.setParameter (ParameterIDs::mod, 0.0f);
    h.setParameter (ParameterIDs::gravity, 196.0f);
    h.setParameter (ParameterIDs::time, 2.0f);
    h.setParameter (ParameterIDs::decay, 0.2f);

    for (int b = 0; b < 4000 && (h.numBalls() > 0 || ! p.scheduler.pendingNoteOffs.empty()); ++b)
        checkInside (h.run ({}, 4096), 4096);

    rebondo::fuzz::check (h.numBalls() == 0, "balls never left");
    const auto hanging = rebondo::test::findHangingNote (h.everything);
    rebondo::fuzz::check (hanging.empty(), juce::String (hanging) + "\n" + rebondo::test::describe (h.everything));
    return 0;
}
