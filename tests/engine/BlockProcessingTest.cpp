/*
 * Tests how the processor handles each block of MIDI, driven through ProcessorHarness. This covers
 * ball launches with their quantised note and preceding note-off, channel rotation, pass-through
 * of other messages, mono clearing, zero-sample blocks, release lengths, decay, the split gate,
 * bounce limits, arpeggio patterns, pattern input, mod wheel routing, parameters reaching the
 * engine, and panic. Most tests use FrozenBalls, where balls stay where they were launched and
 * bounce only through forceBounce, so the output of each bounce can be compared exactly. Note and
 * bytes reduce the output to comparable values, and findHangingNote over the harness's full
 * history is expected to find no note left sounding.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace rebondo::test;

namespace
{
    // Short helpers for building test input; the velocity is cast to juce::uint8 as noteOn takes
    // it.
    juce::MidiMessage on (int channel, int note, int velocity) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
    juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }

    // A note event reduced to four comparable fields, where the velocity marker separates a
    // note-on from a note-off at the same position.
    struct Note
    {
        int position, channel, note, velocity; // velocity -1 for a note-off
        bool operator== (const Note& o) const { return position == o.position && channel == o.channel && note == o.note && velocity == o.velocity; }
    };

    // This is how gtest prints a Note in failure messages, for example "on@100 ch1 n60 v90".
    std::ostream& operator<< (std::ostream& os, const Note& n)
    {
        return os << (n.velocity < 0 ? "off" : "on") << "@" << n.position << " ch" << n.channel << " n" << n.note << " v" << n.velocity;
    }

    // Keeps note-ons and note-offs in output order and drops all other messages from the
    // comparison.
    std::vector<Note> notes (const std::vector<OutputEvent>& events)
    {
        std::vector<Note> out;
        for (const auto& e : events)
            if (e.isNoteOn() || e.isNoteOff())
                out.push_back ({ e.position, e.channel(), e.note(), e.isNoteOn() ? e.message.getVelocity() : -1 });
        return out;
    }

    // Collects note-on velocities in order; a silent bounce adds none.
    std::vector<int> velocitiesOf (const std::vector<OutputEvent>& events)
    {
        std::vector<int> v;
        for (const auto& e : noteOns (events))
            v.push_back (e.message.getVelocity());
        return v;
    }

    // Balls hang where they are launched; bounces happen only when forced.
    class FrozenBalls : public testing::Test
    {
    protected:
        // Freezing happens in the constructor, before any block is run, so no ball moves on its
        // own.
        FrozenBalls() { h.freezeBallsInPlace(); }

        // Steps are semitone offsets; the pattern cases below use -99 as a rest.
        void setPattern (std::vector<int> steps) { h.processor.setCurrentPattern ("Test", steps); }

        // Forces count bounces and returns the bounce notes, one vector per bounce.
        std::vector<std::vector<OutputEvent>> bounces (int count)
        {
            // Each forced bounce's output is kept separately, so callers can tell a silent bounce
            // from a sounding one.
            std::vector<std::vector<OutputEvent>> out;
            for (int i = 0; i < count; ++i)
                out.push_back (h.forceBounce());
            return out;
        }

        ProcessorHarness h;
    };

    TEST_F (FrozenBalls, LaunchSoundsTheQuantisedNoteAtItsPositionAfterANoteOff)
    {
        // Key 61 sounds the quantised 60, with a note-off for that note one sample earlier, at 99.
        const auto out = h.run ({ { 100, on (1, 61, 90) } });
        EXPECT_EQ (notes (out), (std::vector<Note> { { 99, 1, 60, -1 }, { 100, 1, 60, 90 } }));

        ASSERT_EQ (h.numBalls(), 1);
        const auto& ball = h.ball();
        EXPECT_TRUE (ball.keyHeld);
        EXPECT_EQ (ball.inputChannel, 1);
        EXPECT_EQ (ball.inputNote, 61);
        EXPECT_EQ (ball.baseNote, 60);
        // The first note a ball plays takes the ball's own ID.
        EXPECT_EQ (ball.currentNoteId, ball.ballId);
        EXPECT_EQ (ball.noteCount, 1);
        EXPECT_FLOAT_EQ (ball.noteVelocity, 90.0f);

        // At position 0 the preceding note-off cannot go one sample earlier, so both events land
        // at 0. The second ball uses output channel 2.
        const auto atZero = h.run ({ { 0, on (1, 64, 80) } });
        EXPECT_EQ (notes (atZero), (std::vector<Note> { { 0, 2, 64, -1 }, { 0, 2, 64, 80 } }));
    }

    TEST_F (FrozenBalls, BallsRotateOverTheAllowedChannels)
    {
        // Mask bits are zero-based channel indices, so bits 2 and 4 mean channels 3 and 5, used in
        // turn.
        h.processor.setAllowedMidiChannelMask ((1 << 2) | (1 << 4));
        std::vector<int> channels;
        for (int i = 0; i < 4; ++i)
            for (const auto& e : noteOns (h.run ({ { 0, on (1, 60 + i, 100) } })))
                channels.push_back (e.channel());
        EXPECT_EQ (channels, (std::vector<int> { 3, 5, 3, 5 }));
    }

    TEST_F (FrozenBalls, OtherMessagesPassThroughAtTheirPositionsAndNotesDoNot)
    {
        const auto out = h.run ({ { 10, juce::MidiMessage::pitchWheel (2, 9000) },
                                  { 20, juce::MidiMessage::channelPressureChange (3, 40) },
                                  { 30, juce::MidiMessage::controllerEvent (4, 7, 99) },
                                  { 40, juce::MidiMessage::aftertouchChange (5, 60, 20) },
                                  { 50, on (1, 60, 100) } });
        std::vector<std::pair<int, juce::uint8>> passed;
        for (const auto& e : out)
            if (! e.isNoteOn() && ! e.isNoteOff())
                passed.push_back ({ e.position, e.message.getRawData()[0] });
        // In each status byte, the high nibble is the message type and the low nibble the
        // zero-based channel; for example, pitch wheel on channel 2 is 0xE1.
        EXPECT_EQ (passed, (std::vector<std::pair<int, juce::uint8>> { { 10, 0xE1 }, { 20, 0xD2 }, { 30, 0xB3 }, { 40, 0xA4 } }));
        EXPECT_EQ (notes (out).size(), 2u); // the launch note and its preceding note-off only
    }

    TEST_F (FrozenBalls, VelocityOneDiesInItsOwnBlockWithTheNoteOffAfterTheNoteOn)
    {
        // At velocity 1 the ball dies in its own block, and its note-off follows the note-on at
        // the same position.
        const auto out = h.run ({ { 100, on (1, 60, 1) } });
        EXPECT_EQ (notes (out), (std::vector<Note> { { 99, 1, 60, -1 }, { 100, 1, 60, 1 }, { 100, 1, 60, -1 } }));
        EXPECT_EQ (h.numBalls(), 0);
        EXPECT_EQ (findHangingNote (h.everything), "");
    }

    TEST_F (FrozenBalls, SecondNoteOnTheSameKeyTakesTheKeySlot)
    {
        h.run ({ { 0, on (1, 60, 100) } });
        // The same key launches a second ball. On release only one ball loses its key, and the
        // note-off goes out on channel 2.
        h.run ({ { 0, on (1, 60, 100) } });
        ASSERT_EQ (h.numBalls(), 2);
        const auto out = h.run ({ { 5, off (1, 60) } });

        int held = 0;
        for (auto* ball : h.processor.balls)
            held += ball->keyHeld ? 1 : 0;
        EXPECT_EQ (held, 1);
        EXPECT_EQ (notes (out), (std::vector<Note> { { 5, 2, 60, -1 } })); // the second ball's launch note
    }

    TEST_F (FrozenBalls, MonoClearsTheFieldAtTheNewNotesPosition)
    {
        h.setParameter (ParameterIDs::mono, 1.0f);
        h.run ({ { 0, on (1, 60, 100) } });
        const auto second = h.run ({ { 0, on (1, 64, 100) } });
        // The new note clears the field with two note-offs for the old ball's note at the new
        // position. The new launch then comes on channel 2.
        EXPECT_EQ (notes (second), (std::vector<Note> { { 0, 1, 60, -1 }, { 0, 1, 60, -1 }, { 0, 2, 64, -1 }, { 0, 2, 64, 100 } }));
        // 62 goes out on channel 3, and 65 clears it within the same block, going out on channel
        // 4.
        h.run ({ { 0, on (1, 62, 100) }, { 100, on (1, 65, 100) } }); // two in one block: the second clears the first
        EXPECT_EQ (h.numBalls(), 1);
        const auto out = h.run ({ { 200, on (1, 67, 100) } });

        // 67 on channel 5 has its preceding note-off at 199. At 200, 65 gets its two clearing
        // note-offs, then the launch.
        EXPECT_EQ (notes (out), (std::vector<Note> { { 199, 5, 67, -1 }, { 200, 4, 65, -1 }, { 200, 4, 65, -1 }, { 200, 5, 67, 100 } }));
        EXPECT_EQ (h.numBalls(), 1);
        EXPECT_EQ (h.ball().inputNote, 67);
    }

    // Position and the three bytes of every message of a block.
    std::vector<std::pair<int, std::vector<int>>> bytes (const std::vector<OutputEvent>& events)
    {
        // All raw bytes are kept, not only note fields, so the channel nibble of each status byte
        // is checked as well.
        std::vector<std::pair<int, std::vector<int>>> out;
        for (const auto& e : events)
        {
            const auto* raw = e.message.getRawData();
            out.push_back ({ e.position, std::vector<int> (raw, raw + e.message.getRawDataSize()) });
        }
        return out;
    }

    TEST_F (FrozenBalls, MonoClearStopsEachActiveNoteAndTheSoundingNoteAgain)
    {
        h.setParameter (ParameterIDs::mono, 1.0f);
        h.setParameter (ParameterIDs::arpType, 1.0f); // UP
        setPattern ({ 0, 4 });

        // Ball A on channel 1: C4 launched, then E4 at its bounce (the launch
        // note stops there), so only E4 is active and it is the sounding note.
        h.run ({ { 0, on (1, 60, 100) } });
        // As in the pattern tests, a forced bounce note starts at position 8, and the note it
        // replaces stops at 7.
        ASSERT_EQ (bytes (h.forceBounce()), (std::vector<std::pair<int, std::vector<int>>> {
                      { 0, { 0x80, 60, 0 } }, { 7, { 0x80, 64, 0 } }, { 8, { 0x90, 64, 84 } } }));

        // Ball B on channel 2, released: its launch note stops and nothing of
        // it sounds any more, so the clear sends it nothing.
        h.setParameter (ParameterIDs::mono, 0.0f);
        h.run ({ { 0, on (1, 62, 90) }, { 20, off (1, 62) } });
        h.setParameter (ParameterIDs::mono, 1.0f);

        // A new key at 50: E4 gets a note-off for being active and another
        // for being the sounding note, then G4 starts on channel 3.
        EXPECT_EQ (bytes (h.run ({ { 50, on (1, 67, 100) } })), (std::vector<std::pair<int, std::vector<int>>> {
                      { 49, { 0x82, 67, 0 } }, { 50, { 0x80, 64, 0 } }, { 50, { 0x80, 64, 0 } }, { 50, { 0x92, 67, 100 } } }));
        // Only the new ball is left; B, released and silent, was removed without a message.
        EXPECT_EQ (h.numBalls(), 1);
    }

    TEST_F (FrozenBalls, AKeyHeldAcrossPrepareToPlayStillReleasesItsBall)
    {
        h.run ({ { 0, on (1, 60, 100) }, { 0, on (2, 62, 100) } });
        ASSERT_EQ (h.numBalls(), 2);

        // Preparing again with a new rate and block size keeps the key state of balls in flight.
        h.prepare (44100.0, 256); // a new buffer size, or re-activation

        // Each key release still finds its own ball, and the other ball stays held.
        EXPECT_EQ (notes (h.run ({ { 10, off (1, 60) } })), (std::vector<Note> { { 10, 1, 60, -1 } }));
        ASSERT_EQ (h.numBalls(), 1);
        EXPECT_TRUE (h.ball().keyHeld);

        h.prepare (48000.0, 512);
        EXPECT_EQ (notes (h.run ({ { 20, off (2, 62) } })), (std::vector<Note> { { 20, 2, 62, -1 } }));
        EXPECT_EQ (h.numBalls(), 0);
    }

    TEST_F (FrozenBalls, NotesInABlockWithoutSamplesCountAndSoundInTheNextBlock)
    {
        h.run ({ { 0, on (1, 60, 100) } });

        // A release in a block of 0 samples (a VST3 parameter flush) places
        // nothing but releases the ball; its note-off leads the next block.
        EXPECT_TRUE (h.run ({ { 0, off (1, 60) } }, 0).empty());
        // After a zero-sample block the ball is released, but its launch note has not been stopped
        // yet.
        ASSERT_EQ (h.numBalls(), 1);
        EXPECT_FALSE (h.ball().keyHeld);
        // The pending note-off leads at 0, and then the new launch comes on channel 2 with its
        // preceding note-off at 29.
        EXPECT_EQ (notes (h.run ({ { 30, on (1, 64, 80) } })),
                   (std::vector<Note> { { 0, 1, 60, -1 }, { 29, 2, 64, -1 }, { 30, 2, 64, 80 } }));

        // A key pressed and let go in one such block: launched and released in
        // that order, sounding at the start of the next block.
        EXPECT_TRUE (h.run ({ { 0, on (1, 65, 70) }, { 0, off (1, 65) } }, 0).empty());
        ASSERT_EQ (h.numBalls(), 2); // the first ball, let go and silent, has left
        EXPECT_EQ (h.ball (1).inputNote, 65);
        EXPECT_FALSE (h.ball (1).keyHeld);
        // All three events of the ball land at 0 on channel 3: the preceding note-off, the
        // note-on, and the note-off for its release.
        EXPECT_EQ (notes (h.run()), (std::vector<Note> { { 0, 3, 65, -1 }, { 0, 3, 65, 70 }, { 0, 3, 65, -1 } }));

        // In mono the cleared balls leave at once, as at the end of any block.
        h.setParameter (ParameterIDs::mono, 1.0f);
        // In mono, a launch in a zero-sample block clears the other balls at once.
        EXPECT_TRUE (h.run ({ { 0, on (1, 67, 100) } }, 0).empty());
        EXPECT_EQ (h.numBalls(), 1);
        EXPECT_TRUE (h.ball().keyHeld);
        // First come the cleared ball's two note-offs on channel 2, then the launch on channel 4,
        // then its release at 40.
        EXPECT_EQ (notes (h.run ({ { 40, off (1, 67) } })),
                   (std::vector<Note> { { 0, 2, 64, -1 }, { 0, 2, 64, -1 }, { 0, 4, 67, -1 }, { 0, 4, 67, 100 }, { 40, 4, 67, -1 } }));
        EXPECT_EQ (findHangingNote (h.everything), "");
    }

    TEST_F (FrozenBalls, ReleaseStopsTheLaunchNoteAndGivesLaterNotesTheHeldLength)
    {
        setPattern ({ 0, 4, 7 });
        h.setParameter (ParameterIDs::arpType, 1.0f); // UP
        h.run ({ { 0, on (1, 60, 100) } });
        h.forceBounce(); // E, held: no note-off scheduled
        h.runBlocks (3);
        const int held = h.ball().heldSamples;
        // Five blocks of 512, including the launch block, count as time held.
        EXPECT_EQ (held, 5 * 512);

        const auto release = h.run ({ { 300, off (1, 60) } });
        EXPECT_TRUE (notes (release).empty()) << describe (release); // the launch note was stopped at the bounce already
        EXPECT_FALSE (h.ball().keyHeld);
        // The held time is copied into releaseSamples, which sets how long the later bounce note
        // rings.
        EXPECT_EQ (h.ball().releaseSamples, held);
        ASSERT_EQ (h.processor.scheduler.pendingNoteOffs.size(), 1u);

        // The bounce note rings for as long as the key was held.
        juce::int64 offTime = -1;
        for (int i = 0; i < 10 && offTime < 0; ++i)
            for (const auto& e : noteOffs (h.run()))
                offTime = e.time;
        // Released in block 6; the countdown starts in that block, so the note-off
        // falls due in block 10 and is written at its last sample.
        EXPECT_EQ (offTime, 512 * 11 - 1);
    }

    TEST_F (FrozenBalls, ReleaseAfterAShortPressLastsAtLeast25Milliseconds)
    {
        setPattern ({ 0, 4 });
        h.run ({ { 0, on (1, 60, 100) } }, 64);
        // The flag is set directly, with no forced bounce.
        for (auto* b : h.processor.balls)
            b->bounced = true;
        h.run ({}, 64);
        const auto releaseStart = h.clock;
        h.run ({ { 10, off (1, 60) } }, 64);
        ASSERT_EQ (h.numBalls(), 1); // its bounce note still sounds
        // 25 ms is 1200 samples at 48 kHz.
        EXPECT_EQ (h.ball().releaseSamples, 1200);

        juce::int64 offTime = -1;
        for (int i = 0; i < 40 && offTime < 0; ++i)
            for (const auto& e : noteOffs (h.run ({}, 64)))
                offTime = e.time;
        // 1200 / 64 = 18.75 blocks, so the note-off is due in the 19th block after the release
        // block starts.
        EXPECT_EQ (offTime, releaseStart + 19 * 64 - 1); // 1200 samples, rounded up to the block
    }

    TEST_F (FrozenBalls, DecayHalvesVelocityUntilTheBallDies)
    {
        h.setParameter (ParameterIDs::decay, 0.5f);
        setPattern ({ 0 });
        h.run ({ { 0, on (1, 60, 100) } });

        std::vector<int> velocities;
        for (const auto& b : bounces (6))
            for (int v : velocitiesOf (b))
                velocities.push_back (v);
        // Halving 100 gives 50, 25, 12.5 taken as 12, 6 and 3. The sixth bounce sounds nothing,
        // and the ball is gone.
        EXPECT_EQ (velocities, (std::vector<int> { 50, 25, 12, 6, 3 }));
        EXPECT_EQ (h.numBalls(), 0);
        EXPECT_EQ (findHangingNote (h.everything), "");
    }

    TEST_F (FrozenBalls, DecayAfterReleaseHoldsVelocityWhileTheKeyIsDown)
    {
        h.setParameter (ParameterIDs::decay, 0.5f);
        h.setParameter (ParameterIDs::decayAfterRelease, 1.0f);
        setPattern ({ 0 });
        h.run ({ { 0, on (1, 60, 100) } });

        std::vector<int> velocities;
        for (const auto& b : bounces (3))
            for (int v : velocitiesOf (b))
                velocities.push_back (v);
        h.run ({ { 0, off (1, 60) } });
        for (const auto& b : bounces (2))
            for (int v : velocitiesOf (b))
                velocities.push_back (v);
        // The velocity stays at 100 for the three bounces while the key is down, and halving
        // starts only after the release.
        EXPECT_EQ (velocities, (std::vector<int> { 100, 100, 100, 50, 25 }));
    }

    // The two split flags, and the 1-based numbers of the bounces expected to sound.
    struct SplitCase
    {
        bool left, right;
        std::vector<int> soundingBounces;
    };

    TEST_F (FrozenBalls, SplitGateChoosesWhichBouncesSound)
    {
        // Both flags on or both off let every bounce sound. Right alone sounds the odd bounces,
        // left alone the even ones.
        const SplitCase cases[] = { { true, true, { 1, 2, 3, 4 } }, { false, true, { 1, 3 } },
                                    { true, false, { 2, 4 } }, { false, false, { 1, 2, 3, 4 } } };
        setPattern ({ 0, 2 });
        // A decay of 1 keeps the velocity constant, so the four bounces are not ended by decay.
        h.setParameter (ParameterIDs::decay, 1.0f);

        for (const auto& c : cases)
        {
            h.processor.splitLeft = c.left;
            h.processor.splitRight = c.right;
            h.run ({ { 0, on (1, 60, 100) } });

            std::vector<int> sounding;
            for (int u = 1; u <= 4; ++u)
                if (! noteOns (h.forceBounce()).empty())
                    sounding.push_back (u);
            EXPECT_EQ (sounding, c.soundingBounces) << c.left << c.right;
            EXPECT_TRUE (h.ball().noteSounding); // a silent bounce leaves the note ringing

            // Release, panic and one more block clear the ball before the next case reuses the
            // harness.
            h.run ({ { 0, off (1, 60) } });
            h.processor.requestPanic();
            h.run();
        }
    }

    TEST_F (FrozenBalls, BounceLimitTwoSoundsOnceThenEndsTheBall)
    {
        // At this lowest setting, the first bounce sounds and is marked last; the second only
        // stops the note and removes the ball.
        h.setParameter (ParameterIDs::maxBounces, 0.0f);
        h.run ({ { 0, on (1, 60, 100) } });

        const auto first = h.forceBounce();
        EXPECT_EQ (noteOns (first).size(), 1u);
        EXPECT_TRUE (h.ball().lastBounce);

        const auto second = h.forceBounce();
        EXPECT_TRUE (noteOns (second).empty());
        EXPECT_EQ (noteOffs (second).size(), 1u);
        EXPECT_EQ (h.numBalls(), 0);
    }

    // arpMode is the value given to the arpType parameter, and steps are semitones above the
    // launch note.
    struct PatternCase
    {
        const char* what;
        int arpMode;
        std::vector<int> steps;
        std::vector<int> expectedNotes; // bounce notes above launch note 60, chromatic set; 0 = silent
    };

    class BounceNotes : public FrozenBalls, public testing::WithParamInterface<PatternCase> {};

    TEST_P (BounceNotes, FollowThePatternForTheMode)
    {
        const auto& c = GetParam();
        // Setting all twelve bits allows every pitch class, so bounce notes come out exactly as
        // the pattern gives them.
        h.processor.setNoteMask (0xFFF);
        h.setParameter (ParameterIDs::decay, 1.0f);
        h.setParameter (ParameterIDs::arpType, (float) c.arpMode);
        setPattern (c.steps);
        h.run ({ { 0, on (1, 60, 100) } });

        std::vector<int> played;
        for (const auto& b : bounces ((int) c.expectedNotes.size()))
        {
            const auto ons = noteOns (b);
            played.push_back (ons.empty() ? 0 : ons.front().note());
            if (! ons.empty())
            {
                // Each sounding bounce note starts at position 8 of the forced-bounce block.
                EXPECT_EQ (ons.front().position, 8);
            }
        }
        EXPECT_EQ (played, c.expectedNotes) << c.what;
    }

    std::string patternCaseName (const testing::TestParamInfo<PatternCase>& caseInfo)
    {
        // Only letters and digits are kept, as gtest parameter names require; "UP 0,4,7" becomes
        // "UP047".
        auto name = juce::String (caseInfo.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        return name.toStdString();
    }

    // UP plays the steps and then returns to the launch pitch. UP UP adds an octave on each pass
    // (64, 67, 72 ... 91) before returning to 60, and DN DN mirrors this downward.
    INSTANTIATE_TEST_SUITE_P (Modes, BounceNotes, testing::Values (
        PatternCase { "UP 0,4,7", 1, { 0, 4, 7 }, { 64, 67, 60, 64 } },
        PatternCase { "DOWN 0,4,7", 2, { 0, 4, 7 }, { 57, 53, 60, 57 } },
        PatternCase { "UP UP 0,4,7", 5, { 0, 4, 7 }, { 64, 67, 72, 76, 79, 84, 88, 91, 60, 64 } },
        PatternCase { "DN DN 0,4,7", 6, { 0, 4, 7 }, { 57, 53, 48, 45, 41, 36, 33, 29, 60 } },
        PatternCase { "rest", 1, { 0, -99, 4 }, { 0, 64, 60, 0 } },
        // The last sounding step goes on the launch pitch.
        PatternCase { "DOWN with a trailing rest", 2, { 0, 4, -99 }, { 60, 56, 0 } },
        PatternCase { "none", 0, { 5, 7 }, { 65, 65 } },
        PatternCase { "one step UP-DN", 3, { 7 }, { 67, 67, 67 } }), patternCaseName);

    TEST_F (FrozenBalls, PatternInputSendsNotesToTheEditorAndSilencesBounces)
    {
        h.run ({ { 0, on (1, 60, 100) } });
        std::vector<int> entered;
        // The callback is installed after the launch, so it only sees notes that arrive while
        // pattern input is on.
        h.processor.onPatternInputNote = [&entered] (int note) { entered.push_back (note); };
        h.processor.patternInputEnabled = true;

        // With pattern input on, a key launches nothing and is echoed unchanged on its own channel
        // together with its note-off.
        const auto out = h.run ({ { 30, on (2, 67, 90) }, { 40, off (2, 67) } });
        EXPECT_EQ (h.numBalls(), 1); // nothing launched
        EXPECT_EQ (notes (out), (std::vector<Note> { { 30, 2, 67, 90 }, { 40, 2, 67, -1 } }));

        const auto bounce = h.forceBounce();
        // The bounce sounds nothing; only the launch note stops.
        EXPECT_TRUE (noteOns (bounce).empty());
        EXPECT_EQ (noteOffs (bounce).size(), 1u); // the launch note stops

        // The callback is delivered from the message loop, so the loop runs for 50 ms before the
        // check.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (entered, (std::vector<int> { 67 }));
    }

    TEST_F (FrozenBalls, PatternInputCallbackIsNotCalledAfterItIsCleared)
    {
        int calls = 0;
        h.processor.onPatternInputNote = [&calls] (int) { ++calls; };
        h.processor.patternInputEnabled = true;
        h.run ({ { 0, on (1, 60, 100) } });
        // Clearing the callback before the loop runs means the queued call finds no callback to
        // call.
        h.processor.onPatternInputNote = nullptr; // the editor went away with the call pending
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (calls, 0);
    }

    TEST (ModWheel, WallModesMoveTheEngineWidthsOnly)
    {
        ProcessorHarness h;
        h.setParameter (ParameterIDs::mod, 1.0f);
        // Full mod wheel widens the engine's top wall to 7.2, while the parameter stays at 5.
        h.run ({ { 0, juce::MidiMessage::controllerEvent (1, 1, 127) } });
        EXPECT_NEAR (h.processor.topWidth.load(), 7.2f, 1e-5);
        EXPECT_NEAR (h.processor.parameters.getRawParameterValue ("top_width")->load(), 5.0f, 1e-5);
        // The physics world picks up the new width on the next block.
        h.run();
        EXPECT_NEAR (h.processor.physics.topLeftX, 3.2f - 3.6f, 1e-5);

        h.run ({ { 0, juce::MidiMessage::controllerEvent (5, 1, 0) } });
        // Mod wheel at 0 gives the lower limit of 0.5; the message comes on channel 5.
        EXPECT_NEAR (h.processor.topWidth.load(), 0.5f, 1e-5);

        // Wall Bottom moves both walls together.
        h.setParameter (ParameterIDs::mod, 2.0f);
        h.processor.topWidth = 5.0f;
        h.processor.bottomWidth = 1.2f;
        h.run ({ { 0, juce::MidiMessage::controllerEvent (1, 1, 30) } });
        // 30 × 8.5 / 127 + 0.5 ≈ 2.508; the 3.8 gap between the walls (5 − 1.2) is kept.
        const float target = 30.0f * 8.5f / 127.0f + 0.5f;
        EXPECT_NEAR (h.processor.bottomWidth.load(), target, 1e-5);
        EXPECT_NEAR (h.processor.topWidth.load() - h.processor.bottomWidth.load(), 3.8f, 1e-5);

        h.run ({ { 0, juce::MidiMessage::controllerEvent (1, 1, 127) } });
        // With the top wall capped at 7.2 and the gap kept, the bottom wall stops at 3.4.
        EXPECT_NEAR (h.processor.topWidth.load(), 7.2f, 1e-5); // the wider wall stops at the limit
        EXPECT_NEAR (h.processor.topWidth.load() - h.processor.bottomWidth.load(), 3.8f, 1e-5);
    }

    TEST (ModWheel, ParameterModesSetTheParameterAndTheEngineFollows)
    {
        ProcessorHarness h;
        h.setParameter (ParameterIDs::mod, 4.0f); // Decay
        h.run ({ { 0, juce::MidiMessage::controllerEvent (1, 1, 127) } });
        // The mod wheel at 127 sets the decay parameter to 1, and decayFactor follows it.
        EXPECT_NEAR (h.processor.parameters.getRawParameterValue ("decay")->load(), 1.0f, 1e-5);
        EXPECT_NEAR (h.processor.decayFactor.load(), 1.0f, 1e-5);

        h.setParameter (ParameterIDs::mod, 0.0f);
        // Once the mode is changed away from Decay, the wheel no longer moves decay.
        h.run ({ { 0, juce::MidiMessage::controllerEvent (1, 1, 0) } });
        EXPECT_NEAR (h.processor.decayFactor.load(), 1.0f, 1e-5);
    }

    TEST (EngineFollowsParameters, EveryEngineParameterReachesItsSettingWithoutAnEditor)
    {
        ProcessorHarness h;
        h.setParameter (ParameterIDs::topWidth, 6.0f);
        h.setParameter (ParameterIDs::bottomWidth, 2.0f);
        h.setParameter (ParameterIDs::bounce, 0.6f);
        h.setParameter (ParameterIDs::velocity, 50.0f);
        h.setParameter (ParameterIDs::decay, 0.3f);
        h.setParameter (ParameterIDs::time, 1.5f);
        h.setParameter (ParameterIDs::gravity, 20.0f);
        h.setParameter (ParameterIDs::collision, 1.0f);
        h.setParameter (ParameterIDs::dynamic, 1.0f);
        h.setParameter (ParameterIDs::mono, 1.0f);
        h.setParameter (ParameterIDs::panic, 1.0f);
        h.run ({ { 0, on (1, 60, 100) } });

        auto& p = h.processor;
        EXPECT_NEAR (p.topWidth.load(), 6.0f, 1e-4);
        EXPECT_NEAR (p.bottomWidth.load(), 2.0f, 1e-4);
        EXPECT_NEAR (p.ballRestitution.load(), 0.6, 1e-4);
        EXPECT_NEAR (p.launchStrength.load(), 50.0f, 1e-3);
        EXPECT_NEAR (p.decayFactor.load(), 0.3f, 1e-4);
        EXPECT_NEAR (p.timeScale.load(), 1.5f, 1e-4);
        EXPECT_TRUE (p.collisionEnabled.load());
        EXPECT_EQ (p.dynamicLaunch.load(), 1);
        EXPECT_TRUE (p.monoMode.load());
        EXPECT_TRUE (p.panicMode.load());

        auto* world = p.physics.getWorld();
        // A gravity parameter of 20 becomes a world gravity of −20 on the y axis.
        EXPECT_NEAR (world->GetGravity().y, -20.0f, 1e-3);
        EXPECT_TRUE (p.physics.leftWall->GetFixtureList()->IsSensor());
        EXPECT_NEAR (p.physics.topLeftX, 0.2f, 1e-4);

        // Restitution of existing balls follows too.
        h.setParameter (ParameterIDs::bounce, 0.9f);
        // One block after the change, the balls already in flight have the new restitution.
        h.run();
        for (auto* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
        {
            if (b->GetType() == b2_dynamicBody)
            {
                EXPECT_NEAR (b->GetFixtureList()->GetRestitution(), 0.9f, 1e-5);
            }
        }
    }

    TEST (EngineFollowsParameters, ConstructionCopiesTheParameterValues)
    {
        // A fresh processor that has not been prepared already holds the engine values copied from
        // the parameters.
        CaromelAudioProcessor p;
        EXPECT_NEAR (p.ballRestitution.load(), p.parameters.getRawParameterValue ("bounce")->load(), 1e-6);
        EXPECT_NEAR (p.decayFactor.load(), p.parameters.getRawParameterValue ("decay")->load(), 1e-6);
        EXPECT_NEAR (p.launchStrength.load(), p.parameters.getRawParameterValue ("velocity")->load(), 1e-6);
        EXPECT_NEAR (p.timeScale.load(), p.parameters.getRawParameterValue ("time")->load(), 1e-6);
        EXPECT_NEAR (p.topWidth.load(), p.parameters.getRawParameterValue ("top_width")->load(), 1e-6);
    }

    TEST (Panic, StopsEveryNoteClearsTheFieldAndSendsAllNotesOff)
    {
        ProcessorHarness h;
        h.freezeBallsInPlace();
        h.run ({ { 0, on (1, 60, 100) }, { 1, on (1, 64, 100) } });
        h.processor.requestPanic();
        // The panic requested above is carried out in this next block.
        const auto out = h.run();

        int allNotesOff = 0;
        for (const auto& e : out)
            allNotesOff += e.message.isAllNotesOff() ? 1 : 0;
        // There is one All Notes Off per MIDI channel, plus a note-off for each of the two
        // sounding launch notes.
        EXPECT_EQ (allNotesOff, 16);
        EXPECT_EQ (noteOffs (out).size(), 2u);
        EXPECT_EQ (h.numBalls(), 0);
        EXPECT_EQ (findHangingNote (h.everything), "");
    }
}
