// processBlock cost with a steady number of balls in flight, as a share of
// the block's real-time budget at 48 kHz and as a multiple of the physics
// alone (the same funnel and ball count stepped by Box2D for the same
// simulated time), plus the spread of block times under bursts of chords.
// Times are the thread's CPU time, so that other processes on a busy machine
// do not show up as slow blocks.

#include "engine/PluginProcessor.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
    // Timing cases: 0 BLOCK, 1 EXACT, 2 EXACT with 1/16 sync, 3 BLOCK with 1/16 sync.
    void setTimingCase (CaromelAudioProcessor& processor, int timingCase)
    {
        processor.timing.setNoteTiming (timingCase == 1 || timingCase == 2 ? NoteTiming::exact : NoteTiming::block);
        processor.timing.setSyncDivision (timingCase >= 2 ? SyncDivision::sixteenth : SyncDivision::off);
    }

    constexpr double sampleRate = 48000.0;

    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    double secondsSince (double start)
    {
        return threadSeconds() - start;
    }

    // What one reading of the clock costs, taken off the per-block times
    // below, which would otherwise count it once per block.
    double clockOverhead()
    {
        static const double overhead = []
        {
            constexpr int reads = 20000;
            const double start = threadSeconds();
            for (int i = 0; i < reads; ++i)
                benchmark::DoNotOptimize (threadSeconds());
            return (threadSeconds() - start) / reads;
        }();
        return overhead;
    }

    void setParameter (CaromelAudioProcessor& processor, const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void prepare (CaromelAudioProcessor& processor, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.setRandomSeed (1);
    }

    // A block's time as a share of the real time it stands for.
    double percentOfBudget (double secondsPerBlock, int blockSize)
    {
        return secondsPerBlock / (blockSize / sampleRate) * 100.0;
    }

    // The floor under processBlock: a world built by the same code with the
    // processor's walls, gravity, restitution, launch settings and collision
    // masks, kept at the same number of balls, stepped by Box2D alone. Only
    // the stepping is timed; launching and removing balls is not.
    class PhysicsAlone
    {
    public:
        PhysicsAlone (const CaromelAudioProcessor& processor, int ballsToKeep, int samplesPerBlock)
            : ballsInFlight (ballsToKeep), blockSize (samplesPerBlock), timeScale (processor.timeScale.load())
        {
            world.create (-9.81f);
            world.warmUp (CaromelAudioProcessor::ballPoolSize);
            world.updateFunnelGeometry (processor.topWidth.load(), processor.bottomWidth.load());
            world.setGravity (processor.parameters.getRawParameterValue (ParameterIDs::gravity)->load());

            const bool collisions = processor.collisionEnabled.load();
            launch.launchPos = processor.parameters.getRawParameterValue (ParameterIDs::launchPos)->load();
            launch.launchStrength = processor.launchStrength.load();
            launch.dynamicLaunch = processor.dynamicLaunch.load() != 0;
            launch.restitution = processor.ballRestitution.load();
            launch.categoryBits = processor.ballCategoryBits.load();
            launch.maskBits = (uint16_t) (processor.wallCategoryBits.load() | (collisions ? processor.ballCategoryBits.load() : 0));

            // Balls leave as the processor's do when their notes never end:
            // when they fall out of the world.
            alwaysSounding.noteSounding = true;
            bodies.reserve ((size_t) CaromelAudioProcessor::ballPoolSize);
        }

        void run (juce::int64 numBlocks)
        {
            for (juce::int64 block = 0; block < numBlocks; ++block)
            {
                const int missing = ballsInFlight - (int) bodies.size();
                for (int i = 0; i < std::min (missing, 8); ++i)
                {
                    launch.velocity = 40 + random.nextInt (80);
                    bodies.push_back (world.launchBall (launch));
                    ++launches;
                }

                const auto start = threadSeconds();
                world.advance (blockSize, sampleRate, timeScale);
                stepping += std::max (0.0, secondsSince (start) - clockOverhead());
                ballSum += (double) bodies.size();
                ++blocks;

                for (auto it = bodies.begin(); it != bodies.end();)
                {
                    if (PhysicsWorld::shouldRemove (**it, alwaysSounding))
                    {
                        world.destroyBody (*it);
                        it = bodies.erase (it);
                    }
                    else
                    {
                        ++it;
                    }
                }
            }
        }

        double secondsPerBlock() const { return stepping / (double) std::max<juce::int64> (1, blocks); }
        double meanBalls() const { return ballSum / (double) std::max<juce::int64> (1, blocks); }
        double launchesPerBlock() const { return (double) launches / (double) std::max<juce::int64> (1, blocks); }

    private:
        const int ballsInFlight, blockSize;
        const float timeScale;
        PhysicsWorld world;
        PhysicsWorld::LaunchSettings launch;
        BallUserData alwaysSounding;
        std::vector<b2Body*> bodies;
        juce::Random random { 2 };
        double stepping = 0.0, ballSum = 0.0;
        juce::int64 launches = 0, blocks = 0;
    };

    void processBlockWithBalls (benchmark::State& state)
    {
        const int ballsInFlight = (int) state.range (0);
        const int blockSize = (int) state.range (1);
        const int timingCase = (int) state.range (2);

        CaromelAudioProcessor processor;
        setTimingCase (processor, timingCase);
        prepare (processor, blockSize);
        setParameter (processor, ParameterIDs::decay, 1.0f);     // balls live until they fall out
        setParameter (processor, ParameterIDs::dynamic, 1.0f);   // and spread out
        setParameter (processor, ParameterIDs::launchPos, 0.3f);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        juce::Random random (2);
        int launched = 0;
        double ballSum = 0.0;

        // The two take turns, a chunk of blocks each, so that both see the
        // same machine: a busy spell cannot fall on one of them only.
        PhysicsAlone physicsAlone (processor, ballsInFlight, blockSize);
        constexpr int chunk = 512;
        int inChunk = 0;
        double processing = 0.0;
        auto chunkStart = threadSeconds();

        for (auto _ : state)
        {
            midi.clear();
            // Top the field up to the wanted number of balls, a few per block.
            const int missing = ballsInFlight - (int) processor.balls.size();
            for (int i = 0; i < std::min (missing, 8); ++i, ++launched)
                midi.addEvent (juce::MidiMessage::noteOn (1 + launched % 16, 36 + launched % 60, (juce::uint8) (40 + random.nextInt (80))), i);

            processor.processBlock (audio, midi);
            ballSum += (double) processor.balls.size();
            benchmark::DoNotOptimize (midi.getNumEvents());

            if (++inChunk == chunk)
            {
                processing += secondsSince (chunkStart);
                state.PauseTiming();
                physicsAlone.run (chunk);
                state.ResumeTiming();
                inChunk = 0;
                chunkStart = threadSeconds();
            }
        }
        processing += secondsSince (chunkStart);
        physicsAlone.run (inChunk);

        const auto blocks = (double) std::max<juce::int64> (1, state.iterations());
        state.counters["budget_%"] = percentOfBudget (processing / blocks, blockSize);
        state.counters["vs_physics"] = processing / blocks / std::max (1e-12, physicsAlone.secondsPerBlock());
        state.counters["balls"] = ballSum / blocks;
        state.counters["physics_balls"] = physicsAlone.meanBalls();
        state.counters["launches"] = (double) launched / blocks;
        state.counters["physics_launches"] = physicsAlone.launchesPerBlock();
    }

    // Bursts: chords of 16 launched at once at a random position in the
    // block, released together, collisions on, balls dying in groups (at the
    // bounce limit, as their velocity decays, and at an occasional panic).
    // Every block is timed; the spread says whether some blocks cost far more
    // than the mean.
    //
    // The world steps every 1/120 s of simulated time, so at 128 samples and
    // the default time scale only about one block in six makes a step, and
    // that block carries the whole step. The mean over all blocks is thus
    // far below a stepping block even when every step costs the same:
    // step_floor is the max/mean that perfectly even steps would give, and
    // the _vs_step counters compare with the mean stepping block instead.
    struct BurstRun
    {
        std::vector<double> blockSeconds;
        std::vector<bool> stepped;
        std::vector<int> balls;
    };

    // One pass of the burst sequence through a fresh processor. The sequence
    // is seeded, so every pass makes the same blocks with the same work.
    BurstRun runBursts (int numBlocks, int blockSize)
    {
        // A chord every 6144 samples (128 ms), held for half of that, and a
        // panic every 640000 samples, whatever the block size.
        const int blocksBetweenChords = 6144 / blockSize;
        const int blocksHeld = blocksBetweenChords / 2;
        const int blocksBetweenPanics = 640000 / blockSize;

        CaromelAudioProcessor processor;
        prepare (processor, blockSize);
        setParameter (processor, ParameterIDs::collision, 1.0f);
        setParameter (processor, ParameterIDs::dynamic, 1.0f);
        setParameter (processor, ParameterIDs::launchPos, 0.3f);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        juce::Random random (3);
        BurstRun run { std::vector<double> ((size_t) numBlocks), std::vector<bool> ((size_t) numBlocks),
                       std::vector<int> ((size_t) numBlocks) };
        int chordRoot = 36;

        for (int block = 0; block < numBlocks; ++block)
        {
            midi.clear();
            const int phase = block % blocksBetweenChords;
            if (phase == 0)
            {
                chordRoot = 30 + random.nextInt (40);
                const int position = random.nextInt (blockSize);
                for (int i = 0; i < 16; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + i, chordRoot + i * 3, (juce::uint8) (60 + random.nextInt (67))), position);
            }
            else if (phase == blocksHeld)
            {
                for (int i = 0; i < 16; ++i)
                    midi.addEvent (juce::MidiMessage::noteOff (1 + i, chordRoot + i * 3), random.nextInt (blockSize));
            }

            if (block % blocksBetweenPanics == blocksBetweenPanics - 1)
                processor.requestPanic();

            const auto stepsBefore = processor.physics.getStepCount();
            const auto start = threadSeconds();
            processor.processBlock (audio, midi);
            run.blockSeconds[(size_t) block] = std::max (0.0, secondsSince (start) - clockOverhead());
            run.stepped[(size_t) block] = processor.physics.getStepCount() != stepsBefore;
            run.balls[(size_t) block] = (int) processor.balls.size();
            benchmark::DoNotOptimize (midi.getNumEvents());
        }
        return run;
    }

    // Each block's time is its least over three passes: a block that was
    // slow because the machine was busy (another process, an interrupt, a
    // virtual CPU held back by its host) is slow in one pass only, while a
    // block whose own work is heavy is heavy in every pass.
    void processBlockBursts (benchmark::State& state)
    {
        constexpr int passes = 3;
        const int numBlocks = (int) state.range (0);
        const int blockSize = (int) state.range (1);
        std::vector<double> blockSeconds;
        std::vector<bool> blockStepped;
        std::vector<int> balls;

        for (auto _ : state)
        {
            for (int pass = 0; pass < passes; ++pass)
            {
                auto run = runBursts (numBlocks, blockSize);
                if (pass == 0)
                {
                    blockSeconds = run.blockSeconds;
                    blockStepped = run.stepped;
                    balls = run.balls;
                    continue;
                }

                if (run.stepped != blockStepped || run.balls != balls)
                {
                    state.SkipWithError ("the burst sequence did not repeat itself");
                    return;
                }
                for (size_t i = 0; i < blockSeconds.size(); ++i)
                    blockSeconds[i] = std::min (blockSeconds[i], run.blockSeconds[i]);
            }
        }

        const auto peakBalls = (size_t) *std::max_element (balls.begin(), balls.end());
        double total = 0.0, steppingTotal = 0.0;
        int stepping = 0;
        for (size_t i = 0; i < blockSeconds.size(); ++i)
        {
            total += blockSeconds[i];
            if (blockStepped[i])
            {
                steppingTotal += blockSeconds[i];
                ++stepping;
            }
        }
        const double mean = total / (double) numBlocks;
        const double steppingMean = steppingTotal / (double) std::max (1, stepping);
        const double slowest = *std::max_element (blockSeconds.begin(), blockSeconds.end());
        auto sorted = blockSeconds;
        const auto p999Index = (size_t) ((double) (numBlocks - 1) * 0.999);
        std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) p999Index, sorted.end());

        state.counters["mean_us"] = mean * 1e6;
        state.counters["p99.9_us"] = sorted[p999Index] * 1e6;
        state.counters["max_us"] = slowest * 1e6;
        state.counters["max_vs_mean"] = slowest / mean;
        state.counters["p99.9_vs_mean"] = sorted[p999Index] / mean;
        state.counters["budget_%"] = percentOfBudget (mean, blockSize);
        state.counters["peak_balls"] = (double) peakBalls;
        state.counters["stepping_%"] = 100.0 * stepping / (double) numBlocks;
        state.counters["step_mean_us"] = steppingMean * 1e6;
        state.counters["step_floor"] = steppingMean / mean;
        state.counters["max_vs_step"] = slowest / steppingMean;
        state.counters["p99.9_vs_step"] = sorted[p999Index] / steppingMean;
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

BENCHMARK (processBlockBursts)
    ->Args ({ 100000, 128 })
    ->Args ({ 100000, 512 })
    ->ArgNames ({ "blocks", "block" })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return runBenchmarksInTemporaryHome (argc, argv);
}
