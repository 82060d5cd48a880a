// The editor's paint at 800 x 600 into a software image, with 64 balls in
// the snapshot: a full paint, and the timer's frame (refresh, then a repaint
// of only the changed area, as the window does it) with the balls moving,
// reported in milliseconds per frame. BM_EditorFrame's "pixels" counter is
// the repainted area per frame, "vsFullPaint" its time over that of a full
// paint of the same editor in the same run.
#include "editor/PluginEditor.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
    void fillSnapshot (CaromelAudioProcessor& processor, int numBalls)
    {
        juce::Random random (42);
        const juce::SpinLock::ScopedLockType lock (processor.snapshotLock);
        processor.ballSnapshots.clear();

        for (int i = 0; i < numBalls; ++i)
        {
            BallSnapshot ball;
            ball.x = 0.5f + random.nextFloat() * 5.4f;
            ball.y = 0.5f + random.nextFloat() * 10.0f;
            ball.radius = PhysicsWorld::ballRadius;
            ball.lastNote = 36 + random.nextInt (48);
            ball.noteVelocity = (float) random.nextInt (128);
            processor.ballSnapshots.push_back (ball);
        }
    }

    // Balls heaped in the funnel as the keyboard keeps them, each moving a few
    // pixels a frame.
    void moveSnapshot (CaromelAudioProcessor& processor, int numBalls, int frame)
    {
        juce::Random random (7);
        const juce::SpinLock::ScopedLockType lock (processor.snapshotLock);
        processor.ballSnapshots.clear();

        for (int i = 0; i < numBalls; ++i)
        {
            BallSnapshot ball;
            const float phase = random.nextFloat() * juce::MathConstants<float>::twoPi;
            const float speed = 0.02f + 0.04f * random.nextFloat();
            const float cx = 2.0f + 2.4f * random.nextFloat(), cy = 1.0f + 5.0f * random.nextFloat();
            ball.x = cx + 0.8f * std::sin (phase + speed * (float) frame);
            ball.y = cy + 0.8f * std::cos (phase + speed * (float) frame);
            ball.radius = PhysicsWorld::ballRadius;
            ball.lastNote = 36 + random.nextInt (48);
            // Velocities drop at bounces, so opacities change now and then.
            ball.noteVelocity = (float) (20 + (i * 37 + frame / 15) % 108);
            processor.ballSnapshots.push_back (ball);
        }
    }

    // range(0): balls in the snapshot; range(1): 1 to draw the children too.
    void BM_EditorPaint (benchmark::State& state)
    {
        const bool withChildren = state.range (1) != 0;
        const juce::ScopedJuceInitialiser_GUI gui;
        CaromelAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        fillSnapshot (processor, (int) state.range (0));

        auto editor = std::make_unique<CaromelAudioProcessorEditor> (processor);
        editor->refreshPhysicsView(); // takes the snapshot, as a timer tick does
        juce::Image image (juce::Image::ARGB, 800, 600, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            {
                juce::Graphics g (image);
                if (withChildren)
                    editor->paintEntireComponent (g, false);
                else
                    editor->paint (g);
            }
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
            benchmark::DoNotOptimize (image.getPixelAt (400, 300));
        }

        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // One timer tick with the balls moving: the refresh and the repaint of
    // the area it reports, children included, into a cleared image.
    void BM_EditorFrame (benchmark::State& state)
    {
        const int numBalls = (int) state.range (0);
        CaromelAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        moveSnapshot (processor, numBalls, 0);

        auto editor = std::make_unique<CaromelAudioProcessorEditor> (processor);
        editor->refreshPhysicsView();
        juce::Image image (juce::Image::ARGB, 800, 600, true, juce::SoftwareImageType());
        int frame = 0;
        double pixels = 0.0, seconds = 0.0;

        // A full paint of the same editor, children included, for the ratio.
        constexpr int fullPaints = 20;
        const auto fullStart = std::chrono::steady_clock::now();
        for (int i = 0; i < fullPaints; ++i)
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
        const double fullPaintSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - fullStart).count() / fullPaints;

        for (auto _ : state)
        {
            moveSnapshot (processor, numBalls, ++frame);
            const auto start = std::chrono::steady_clock::now();
            const auto changed = editor->refreshPhysicsView();
            for (const auto& r : changed)
            {
                image.clear (r);
                pixels += r.getWidth() * r.getHeight();
            }
            {
                juce::Graphics g (image);
                g.reduceClipRegion (changed);
                editor->paintEntireComponent (g, false);
            }
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
            seconds += std::chrono::duration<double> (end - start).count();
            benchmark::DoNotOptimize (image.getPixelAt (400, 300));
        }
        const auto frames = (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        state.counters["pixels"] = benchmark::Counter (pixels / frames);
        state.counters["vsFullPaint"] = benchmark::Counter (seconds / frames / fullPaintSeconds);

        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

BENCHMARK (BM_EditorFrame)
    ->ArgNames ({ "balls" })->Arg (64)->Arg (16)
    ->UseManualTime()->Unit (benchmark::kMillisecond);

BENCHMARK (BM_EditorPaint)
    ->ArgNames ({ "balls", "children" })
    ->Args ({ 64, 0 })->Args ({ 64, 1 })->Args ({ 0, 0 })
    ->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return runBenchmarksInTemporaryHome (argc, argv);
}
