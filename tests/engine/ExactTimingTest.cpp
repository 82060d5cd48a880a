#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <set>

using namespace rebondo::test;

namespace
{
    struct TimedMessage
    {
        juce::int64 time;
        juce::MidiMessage message;
    };

    struct Written
    {
        juce::int64 time;
        std::vector<juce::uint8> bytes;
        bool operator== (const Written& o) const { return time == o.time && bytes == o.bytes; }
    };

    std::string describe (const std::vector<Written>& events, size_t around)
    {
        std::string s;
        for (size_t i = around > 3 ? around - 3 : 0; i < std::min (events.size(), around + 4); ++i)
        {
            s += std::to_string (events[i].time) + ":";
            for (auto b : events[i].bytes)
                s += " " + std::to_string (b);
            s += "\n";
        }
        return s;
    }

    struct Config
    {
        int arpMode;
        bool collision, mono;
        float time;
        int seed;
    };

    // A few chords and single notes in the first half second, some released
    // early, some late, with wheel and pitch-bend messages passing through.
    std::vector<TimedMessage> randomStream (int seed, int spread)
    {
        juce::Random random (seed);
        std::vector<TimedMessage> events;
        const int notes = 4 + random.nextInt (5);
        for (int i = 0; i < notes; ++i)
        {
            const juce::int64 on = random.nextInt (spread);
            const int channel = 1 + random.nextInt (2);
            const int note = 50 + random.nextInt (24);
            events.push_back ({ on, juce::MidiMessage::noteOn (channel, note, (juce::uint8) (40 + random.nextInt (88))) });
            events.push_back ({ on + 1 + random.nextInt (2 * spread), juce::MidiMessage::noteOff (channel, note) });
        }
        events.push_back ({ random.nextInt (2 * spread), juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)) });
        events.push_back ({ random.nextInt (2 * spread), juce::MidiMessage::pitchWheel (2, random.nextInt (16384)) });
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.time < b.time; });
        return events;
    }

    // Plays the stream through a fresh processor in blocks of one size and
    // returns every written message with its absolute sample.
    std::vector<Written> render (const Config& c, const std::vector<TimedMessage>& input, int blockSize, juce::int64 length)
    {
        ProcessorHarness h (48000.0, blockSize);
        auto& p = h.processor;
        p.timing.setNoteTiming (NoteTiming::exact);
        p.setRandomSeed (c.seed);
        h.setParameter (ParameterIDs::arpType, (float) c.arpMode);
        h.setParameter (ParameterIDs::collision, c.collision ? 1.0f : 0.0f);
        h.setParameter (ParameterIDs::mono, c.mono ? 1.0f : 0.0f);
        h.setParameter (ParameterIDs::time, c.time);
        h.setParameter (ParameterIDs::maxBounces, 8.0f);
        h.setParameter (ParameterIDs::dynamic, 1.0f);
        p.setCurrentPattern ("Mixed", { 0, 4, -99, 7, 12, -5, 2 });

        std::vector<Written> out;
        size_t next = 0;
        for (juce::int64 start = 0; start < length; start += blockSize)
        {
            const int n = (int) std::min<juce::int64> (blockSize, length - start);
            std::vector<std::pair<int, juce::MidiMessage>> block;
            for (; next < input.size() && input[next].time < start + n; ++next)
                block.push_back ({ (int) (input[next].time - start), input[next].message });

            for (const auto& e : h.run (block, n))
            {
                const auto* data = e.message.getRawData();
                out.push_back ({ e.time, std::vector<juce::uint8> (data, data + e.message.getRawDataSize()) });
            }
        }
        return out;
    }

    void expectSameAtEveryBlockSize (const Config& c, const std::vector<int>& blockSizes, juce::int64 length)
    {
        SCOPED_TRACE ("arp " + std::to_string (c.arpMode) + " collision " + std::to_string (c.collision) + " mono "
                      + std::to_string (c.mono) + " time " + std::to_string (c.time) + " seed " + std::to_string (c.seed));
        const auto input = randomStream (c.seed, (int) length / 3);
        const auto reference = render (c, input, 1024, length);

        int noteOns = 0;
        for (const auto& e : reference)
            noteOns += (e.bytes[0] & 0xF0) == 0x90 ? 1 : 0;
        ASSERT_GT (noteOns, (int) input.size() / 2) << "the balls should bounce and play";

        for (int size : blockSizes)
        {
            const auto other = render (c, input, size, length);
            size_t i = 0;
            while (i < reference.size() && i < other.size() && reference[i] == other[i])
                ++i;
            ASSERT_TRUE (i == reference.size() && i == other.size())
                << "block size " << size << " differs at event " << i << " of " << reference.size() << "/" << other.size()
                << "\nexpected:\n" << describe (reference, i) << "got:\n" << describe (other, i);
        }
    }

    // The same input gives the same output, event for event and sample for
    // sample, whatever the block size: all nine arpeggiator modes (the seeded
    // "RND" one included), collisions and mono on and off, slow and fast time.
    TEST (ExactTiming, TheSameOutputAtEveryBlockSize)
    {
        const float times[] = { 0.3f, 1.0f, 2.0f };
        int seed = 11;
        for (int arp = 0; arp <= 8; ++arp)
        {
            const Config c { arp, arp % 2 == 0, arp % 3 == 1, times[arp % 3], seed++ };
            // Blocks of 7 are many blocks: two configurations only, RND one of them.
            if (arp == 2 || arp == 8)
                expectSameAtEveryBlockSize (c, { 7, 64, 333, 4096, 8192 }, 24000);
            else
                expectSameAtEveryBlockSize (c, { 64, 333, 4096, 8192 }, 40000);
            if (HasFatalFailure())
                return;
        }

        // Block size 1 is a block per sample: a few configurations only.
        for (const Config& c : { Config { 8, true, false, 2.0f, 3 }, Config { 5, true, true, 1.0f, 5 } })
        {
            expectSameAtEveryBlockSize (c, { 1 }, 12000);
            if (HasFatalFailure())
                return;
        }
    }

    // At the fastest time, 8192-sample blocks need 42 steps each: none is
    // left out (the block way of stepping stops at 16 a block).
    TEST (ExactTiming, NoStepIsDroppedInLargeBlocks)
    {
        for (int blockSize : { 8192, 512 })
        {
            ProcessorHarness h (48000.0, blockSize);
            h.processor.timing.setNoteTiming (NoteTiming::exact);
            h.setParameter (ParameterIDs::time, 2.0f);
            h.setParameter (ParameterIDs::gravity, 0.0f);
            h.setParameter (ParameterIDs::velocity, 0.0f);
            h.setParameter (ParameterIDs::dynamic, 0.0f);
            h.run ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });

            // With no gravity and no push the ball floats; count world time
            // through a ball thrown sideways instead: one step moves it by
            // speed / 120, so 4 s of blocks must move it 4 * 2 seconds' worth.
            auto* body = h.processor.physics.getWorld()->GetBodyList();
            while (body != nullptr && body->GetType() != b2_dynamicBody)
                body = body->GetNext();
            ASSERT_NE (body, nullptr);
            body->SetLinearVelocity ({ 0.0f, 0.1f });
            const float startY = body->GetPosition().y;

            const int blocks = (int) (4.0 * 48000.0 / blockSize);
            for (int i = 0; i < blocks; ++i)
                h.run();

            const double seconds = (double) blocks * blockSize / 48000.0;
            EXPECT_NEAR (body->GetPosition().y - startY, 0.1 * 2.0 * seconds, 0.002) << "block size " << blockSize;
        }
    }

    // A held key gives its later notes the length it was held, to the sample.
    TEST (ExactTiming, ReleaseLengthCountsFromTheLaunchSample)
    {
        ProcessorHarness h (48000.0, 100);
        h.processor.timing.setNoteTiming (NoteTiming::exact);
        h.freezeBallsInPlace();
        h.run ({ { 37, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
        for (int i = 0; i < 30; ++i)
            h.run();
        h.run ({ { 55, juce::MidiMessage::noteOff (1, 60) } });
        ASSERT_EQ (h.numBalls(), 1);
        EXPECT_EQ (h.ball().releaseSamples, 31 * 100 + 55 - 37);
    }
}

namespace
{
    // A panic empties the field in the block that takes it, even a block with
    // no event and no physics step in it.
    TEST (ExactTiming, APanicClearsTheFieldInAnyBlock)
    {
        for (int blockSize : { 1, 512 })
        {
            ProcessorHarness h (48000.0, 512);
            h.processor.timing.setNoteTiming (NoteTiming::exact);
            h.freezeBallsInPlace();
            h.run ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, { 1, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) } });
            h.run ({}, 3); // just past a step
            h.processor.requestPanic();
            const auto out = h.run ({}, blockSize);

            int allNotesOff = 0;
            for (const auto& e : out)
                allNotesOff += e.message.isAllNotesOff() ? 1 : 0;
            EXPECT_EQ (allNotesOff, 16) << blockSize;
            EXPECT_EQ (noteOffs (out).size(), 2u) << blockSize;
            EXPECT_EQ (h.numBalls(), 0) << blockSize;
            h.runBlocks (4);
            EXPECT_EQ (findHangingNote (h.everything), "") << blockSize;
        }
    }
}
