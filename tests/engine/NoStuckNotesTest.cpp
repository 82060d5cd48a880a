/*
 * Drives the processor with random MIDI streams through the test harness and checks that nothing
 * is left sounding: once all keys are released and the balls have left the world, no note may
 * hang, no ball or future note may remain, and every output event must lie inside its block.
 * playRandomStream sets up one processor from a StreamConfig and a seed, plays blocks of random
 * note-ons, note-offs, controller and pitch-wheel messages, then releases the held keys and
 * drains. The two tests sweep arpeggiator modes, mono, collision, split side, channel masks, note
 * timing and sync division, each stream reproducible from its seed.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <set>

using namespace rebondo::test;

namespace
{
    struct StreamConfig
    {
        int arpMode;
        bool mono, collision;
        int split; // 0 both, 1 left only, 2 right only
        // Passed unchanged to setAllowedMidiChannelMask.
        int channelMask;
        NoteTiming timing = NoteTiming::block;
        SyncDivision sync = SyncDivision::off;
    };

    // Text for SCOPED_TRACE, so a failure names the seed and every setting needed to replay that
    // stream.
    std::string describe (const StreamConfig& c, int seed)
    {
        return "seed " + std::to_string (seed) + " arp " + std::to_string (c.arpMode) + " mono " + std::to_string (c.mono)
             + " collision " + std::to_string (c.collision) + " split " + std::to_string (c.split)
             + " mask " + std::to_string (c.channelMask) + " timing " + Timing::toText (c.timing).toStdString()
             + " sync " + Timing::toText (c.sync).toStdString();
    }

    // Random MIDI through processBlock: every note started must be stopped
    // once the keys are up and the balls are gone, and every event must lie
    // inside its block.
    void playRandomStream (const StreamConfig& config, int seed, int blocks = 400)
    {
        const auto context = describe (config, seed);
        SCOPED_TRACE (context);

        // One generator draws both the settings and the events, so a seed fixes the whole stream;
        // the processor gets the same seed for its own randomness.
        juce::Random random (seed);
        ProcessorHarness h (48000.0, 512);
        auto& p = h.processor;
        p.setRandomSeed (seed);
        p.timing.setNoteTiming (config.timing);
        p.timing.setSyncDivision (config.sync);
        // Tempo steps through 60..200 BPM by seed: seed 5 gives 60 + 20 * 5 = 160.
        p.timing.setAppTempo (60.0 + 20.0 * (seed % 8));

        h.setParameter (ParameterIDs::arpType, (float) config.arpMode);
        h.setParameter (ParameterIDs::mono, config.mono ? 1.0f : 0.0f);
        h.setParameter (ParameterIDs::collision, config.collision ? 1.0f : 0.0f);
        // The remaining settings come from the stream's generator: bounce count 0..8, launch
        // position and decay within their ranges, mod 0..5.
        h.setParameter (ParameterIDs::decayAfterRelease, random.nextBool() ? 1.0f : 0.0f);
        h.setParameter (ParameterIDs::maxBounces, (float) random.nextInt (9));
        h.setParameter (ParameterIDs::launchPos, random.nextFloat());
        h.setParameter (ParameterIDs::decay, 0.5f + 0.5f * random.nextFloat());
        h.setParameter (ParameterIDs::mod, (float) random.nextInt (6));
        // split 0 keeps both sides, 1 only the left, 2 only the right.
        p.splitLeft = config.split != 2;
        p.splitRight = config.split != 1;
        p.setAllowedMidiChannelMask (config.channelMask);
        // The pattern includes negative steps and one far below the rest, so unusual steps are
        // exercised as well.
        p.setCurrentPattern ("Random", { 0, 4, -99, 7, 12, -5 });

        // Keys still held, by channel and note, so all of them can be released before draining.
        std::set<std::pair<int, int>> keysDown;
        auto checkBlock = [&] (const std::vector<OutputEvent>& out, int n)
        {
            for (const auto& e : out)
            {
                // An ASSERT in a lambda returns only from the lambda, so each call site checks
                // HasFatalFailure afterwards to stop the stream.
                ASSERT_GE (e.position, 0);
                ASSERT_LT (e.position, n);
            }
        };

        for (int b = 0; b < blocks; ++b)
        {
            // Now and then a block of no samples, as VST3 hosts send to flush
            // parameters: its notes count, and it may place nothing.
            const int n = random.nextInt (25) == 0 ? 0 : 1 + random.nextInt (2048);
            std::vector<std::pair<int, juce::MidiMessage>> input;
            const int events = random.nextInt (5);
            for (int i = 0; i < events; ++i)
            {
                // In an empty block every event sits at 0; otherwise anywhere inside the block.
                const int pos = n > 0 ? random.nextInt (n) : 0;
                const int channel = 1 + random.nextInt (3);
                // Three channels and eight notes (58..65), so repeated and overlapping keys are
                // common.
                const int note = 58 + random.nextInt (8);
                // Seven outcomes: two of seven are note-ons, then a note-off, a zero-velocity
                // note-on, CC 1, the pitch wheel and CC 64.
                switch (random.nextInt (7))
                {
                    case 0:
                    case 1:
                        input.push_back ({ pos, juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127))) });
                        keysDown.insert ({ channel, note });
                        break;
                    case 2:
                        input.push_back ({ pos, juce::MidiMessage::noteOff (channel, note) });
                        keysDown.erase ({ channel, note });
                        break;
                    case 3:
                        // A note-on with velocity 0 counts as a release under MIDI, so the key
                        // leaves keysDown.
                        input.push_back ({ pos, juce::MidiMessage::noteOn (channel, note, (juce::uint8) 0) });
                        keysDown.erase ({ channel, note });
                        break;
                    case 4:
                        input.push_back ({ pos, juce::MidiMessage::controllerEvent (channel, 1, random.nextInt (128)) });
                        break;
                    case 5:
                        input.push_back ({ pos, juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)) });
                        break;
                    default:
                        input.push_back ({ pos, juce::MidiMessage::controllerEvent (channel, 64, random.nextInt (128)) });
                        break;
                }
            }

            checkBlock (h.run (input, n), n);
            // Stops this stream at its first out-of-block event rather than flooding the log.
            if (testing::Test::HasFatalFailure())
                return;

            // About one block in 100 re-prepares the processor at 44.1 or 48 kHz while balls and
            // notes are in flight.
            if (random.nextInt (100) == 0)
                h.prepare (random.nextBool() ? 44100.0 : 48000.0, 512); // hosts do this mid-stream
        }

        // Keys up, and the wheel-driven settings back to something that lets
        // balls leave the world in reasonable time.
        std::vector<std::pair<int, juce::MidiMessage>> releases;
        // Every held key is released at sample 0 of a single 512-sample block.
        for (auto [channel, note] : keysDown)
            releases.push_back ({ 0, juce::MidiMessage::noteOff (channel, note) });
        checkBlock (h.run (releases, 512), 512);
        h.setParameter (ParameterIDs::mod, 0.0f);
        h.setParameter (ParameterIDs::gravity, 9.8f);
        h.setParameter (ParameterIDs::time, 1.0f);
        h.setParameter (ParameterIDs::decay, 0.84f);

        // Drains in 512-sample blocks until no ball, pending note-off or future note remains,
        // giving up after 20000 blocks (about 213 seconds at 48 kHz); the checks below then report
        // whatever is left.
        for (int b = 0; b < 20000 && (h.numBalls() > 0 || ! p.scheduler.pendingNoteOffs.empty() || ! p.getFutureNotes().empty()); ++b)
        {
            checkBlock (h.run ({}, 512), 512);
            if (testing::Test::HasFatalFailure())
                return;
        }

        EXPECT_EQ (h.numBalls(), 0);
        EXPECT_TRUE (p.getFutureNotes().empty());
        // An empty description from findHangingNote over everything the harness has output means
        // no hanging note was found.
        EXPECT_EQ (findHangingNote (h.everything), "");
    }

    TEST (NoStuckNotes, EveryTimingAndSyncCombination)
    {
        // Masks cycle with the seed; split and mono also come from seed % 3, so those choices move
        // together.
        const int masks[] = { 0xFFFF, 0x0014, 0x0001 };
        int seed = 100;
        // Both timings times every sync division from off up to sixteenthTriplet, each a 100-block
        // stream with its own seed counting up from 100.
        for (auto timing : { NoteTiming::block, NoteTiming::exact })
            for (int sync = 0; sync <= (int) SyncDivision::sixteenthTriplet; ++sync)
            {
                // Arp mode comes from the seed: seed 100 gives 500 % 9 = 5, and that stream is not
                // mono (100 % 3 = 1), has collisions (even seed), split 1 and mask 0x0014.
                const int arp = (seed * 5) % 9;
                StreamConfig config { arp, seed % 3 == 0, seed % 2 == 0, seed % 3, masks[seed % 3], timing, (SyncDivision) sync };
                playRandomStream (config, seed++, 100);
                if (HasFatalFailure())
                    return;
            }
    }

    TEST (NoStuckNotes, RandomStreamsLeaveNothingSounding)
    {
        // 0x8000 sets only the top bit of the mask.
        const int masks[] = { 0xFFFF, 0x0014, 0x0001, 0x8000 };
        int seed = 1;
        // 9 arp modes times 4 variants: 36 streams of 400 blocks, seeds 1 to 36.
        for (int arp = 0; arp <= 8; ++arp)
            for (int variant = 0; variant < 4; ++variant)
            {
                // Bit 0 of variant turns mono on, bit 1 collisions; split and mask rotate with arp
                // + variant, so arp 2 variant 3 is mono with collisions, split 2 (right only) and
                // mask 0x0014.
                const StreamConfig config { arp, (variant & 1) != 0, (variant & 2) != 0, (arp + variant) % 3, masks[(arp + variant) % 4] };
                playRandomStream (config, seed++);
                if (HasFatalFailure())
                    return;
            }
    }
}
