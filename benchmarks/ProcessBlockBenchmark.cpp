// processBlock cost with a steady number of balls in flight, as a share of
// the block's real-time budget at 48 kHz.

#include "engine/PluginProcessor.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    // Timing cases: 0 BLOCK, 1 EXACT, 2 EXACT with 1/16 sync, 3 BLOCK with 1/16 sync.
    void setTimingCase (CaromelAudioProcessor& processor, int timingCase)
    {
        processor.timing.setNoteTiming (timingCase == 1 || timingCase == 2 ? NoteTiming::exact : NoteTiming::block);
        processor.timing.setSyncDivision (timingCase >= 2 ? SyncDivision::sixteenth : SyncDivision::off);
    }

    void processBlockWithBalls (benchmark::State& state)
    {
        const int ballsInFlight = (int) state.range (0);
        const int blockSize = (int) state.range (1);
        const int timingCase = (int) state.range (2);
        constexpr double sampleRate = 48000.0;

        CaromelAudioProcessor processor;
        setTimingCase (processor, timingCase);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.setRandomSeed (1);
        auto setParameter = [&] (const char* id, float value)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        };
        setParameter (ParameterIDs::decay, 1.0f);     // balls live until they fall out
        setParameter (ParameterIDs::dynamic, 1.0f);   // and spread out
        setParameter (ParameterIDs::launchPos, 0.3f);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        juce::Random random (2);
        int launched = 0;

        for (auto _ : state)
        {
            midi.clear();
            // Top the field up to the wanted number of balls, a few per block.
            const int missing = ballsInFlight - (int) processor.balls.size();
            for (int i = 0; i < std::min (missing, 8); ++i, ++launched)
                midi.addEvent (juce::MidiMessage::noteOn (1 + launched % 16, 36 + launched % 60, (juce::uint8) (40 + random.nextInt (80))), i);

            processor.processBlock (audio, midi);
            benchmark::DoNotOptimize (midi.getNumEvents());
        }

        const double blockSeconds = blockSize / sampleRate;
        state.counters["budget_%"] = benchmark::Counter (blockSeconds / 100.0,
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["balls"] = (double) processor.balls.size();
    }
}

BENCHMARK (processBlockWithBalls)
    ->ArgsProduct ({ { 1, 16, 64, 256 }, { 128, 512 }, { 0 } })
    ->ArgNames ({ "balls", "block", "timing" })
    ->Unit (benchmark::kMicrosecond);

// Exact timing and tempo sync against the block way (timing 0), with the
// same number of physics steps: timing 1 EXACT, 2 EXACT + 1/16 sync,
// 3 BLOCK + 1/16 sync.
BENCHMARK (processBlockWithBalls)
    ->ArgsProduct ({ { 64, 256 }, { 512 }, { 1, 2, 3 } })
    ->ArgNames ({ "balls", "block", "timing" })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return runBenchmarksInTemporaryHome (argc, argv);
}
