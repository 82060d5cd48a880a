#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using rebondo::test::ProcessorHarness;

namespace
{
    // What the view should be shown after a block: every body in the world
    // as it is now, in list order.
    std::vector<BallSnapshot> expectedSnapshot (CaromelAudioProcessor& p)
    {
        std::vector<BallSnapshot> expected;
        for (auto* body = p.physics.getWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
            if (body->GetType() == b2_dynamicBody)
                expected.push_back (PhysicsWorld::snapshotOf (*body));
        return expected;
    }

    std::string mismatch (const std::vector<BallSnapshot>& shown, const std::vector<BallSnapshot>& expected)
    {
        if (shown.size() != expected.size())
            return "shows " + std::to_string (shown.size()) + " balls of " + std::to_string (expected.size());

        for (size_t i = 0; i < shown.size(); ++i)
        {
            const auto& a = shown[i];
            const auto& b = expected[i];
            if (a.x != b.x || a.y != b.y || a.radius != b.radius || a.noteVelocity != b.noteVelocity
                || a.lastNote != b.lastNote || a.lastBounce != b.lastBounce)
                return "ball " + std::to_string (i) + " shows note " + std::to_string (a.lastNote) + " at velocity "
                     + std::to_string (a.noteVelocity) + ", is note " + std::to_string (b.lastNote) + " at velocity "
                     + std::to_string (b.noteVelocity);
        }
        return {};
    }

    struct SnapshotCase
    {
        const char* what;
        NoteTiming timing;
        SyncDivision sync;
        bool collision;
    };

    // Blocks that neither step the world nor play a bounce keep the last
    // snapshot; whatever changes what the view draws (a launch, a step, a
    // bounce, a note waiting for its grid line, a removal, a panic) must
    // still reach it by the end of its block.
    TEST (BallSnapshot, AfterEveryBlockTheViewIsShownTheWorldAsItIs)
    {
        const SnapshotCase cases[] = {
            { "block", NoteTiming::block, SyncDivision::off, true },
            { "exact", NoteTiming::exact, SyncDivision::off, false },
            { "block on a 1/16 grid", NoteTiming::block, SyncDivision::sixteenth, true },
            { "exact on a 1/8 grid", NoteTiming::exact, SyncDivision::eighth, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            ProcessorHarness h (48000.0, 64);
            auto& p = h.processor;
            p.setRandomSeed (7);
            p.timing.setNoteTiming (c.timing);
            p.timing.setSyncDivision (c.sync);
            h.setParameter (ParameterIDs::collision, c.collision ? 1.0f : 0.0f);
            h.setParameter (ParameterIDs::maxBounces, 3.0f);

            juce::Random random (11);
            int snapshotsChecked = 0;
            for (int block = 0; block < 1500; ++block)
            {
                const int numSamples = 1 + random.nextInt (96);
                std::vector<std::pair<int, juce::MidiMessage>> input;
                if (block % 40 == 0)
                    for (int i = 0; i < 4; ++i)
                        input.push_back ({ random.nextInt (numSamples), juce::MidiMessage::noteOn (1, 50 + 3 * i, (juce::uint8) (30 + random.nextInt (97))) });
                if (block % 40 == 20)
                    for (int i = 0; i < 4; ++i)
                        input.push_back ({ random.nextInt (numSamples), juce::MidiMessage::noteOff (1, 50 + 3 * i) });
                if (block % 500 == 499)
                    p.requestPanic();

                h.run (input, numSamples);

                const auto problem = mismatch (p.ballSnapshots, expectedSnapshot (p));
                ASSERT_EQ (problem, "") << "after block " << block;
                snapshotsChecked += p.ballSnapshots.empty() ? 0 : 1;
            }
            EXPECT_GT (snapshotsChecked, 500); // balls were in flight for most of the run
        }
    }
}
