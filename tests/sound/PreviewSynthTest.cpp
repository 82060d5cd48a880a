/*
 * Checks PreviewSynth on its own: exact silence before a note and after its release, held notes
 * that die out without subnormal samples, and pitch across sample rates. It also checks headroom
 * with every voice struck at once, level against velocity and volume, voice stealing, the on/off
 * switch and all-notes-off. SynthRun owns one synth and a running sample clock. Each render call
 * goes on from where the last one stopped, delivers the notes whose absolute time falls in each
 * block, and appends both channels to left and right, so tests can index the output by absolute
 * sample.
 */
#include "sound/PreviewSynth.h"
#include "AudioMeasures.h"

#include <gtest/gtest.h>

namespace
{
    using namespace rebondo::test;

    struct Note
    {
        juce::int64 time; // absolute sample
        juce::MidiMessage message;
    };

    // Renders `notes` through a synth in blocks and returns both channels.
    class SynthRun
    {
    public:
        explicit SynthRun (double rate = 48000.0, int block = 512) : sampleRate (rate), blockSize (block)
        {
            // The synth is switched on and prepared at the run's rate here, so a test can render
            // straight away.
            synth.setEnabled (true);
            synth.prepare (rate);
        }

        // Only notes timed in [clock, clock + numSamples) are delivered. A note timed before the
        // current clock, or after this call's span, is dropped and not kept for a later call.
        void render (const std::vector<Note>& notes, juce::int64 numSamples)
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;

            for (juce::int64 start = 0; start < numSamples; start += blockSize)
            {
                // The last block of a call may be short: 24000 samples in blocks of 512 give 46
                // full blocks and one of 448.
                const int n = (int) std::min<juce::int64> (blockSize, numSamples - start);
                midi.clear();
                for (const auto& note : notes)
                    if (note.time >= clock && note.time < clock + n)
                        midi.addEvent (note.message, (int) (note.time - clock));

                // Wraps the first n samples of the reusable buffer, so a short last block is
                // rendered without allocating.
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
                synth.render (block, midi);
                left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
                right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
                clock += n;
                // Sampled only at block ends, so a voice that starts and stops within one block is
                // not counted.
                mostVoices = std::max (mostVoices, synth.numSoundingVoices());
            }
        }

        // Runs on until every voice has stopped, at most `limitSeconds`.
        void renderUntilSilent (double limitSeconds)
        {
            // The limit is measured from the current clock, not from zero.
            const auto limit = clock + (juce::int64) (limitSeconds * sampleRate);
            while (synth.numSoundingVoices() > 0 && clock < limit)
                render ({}, blockSize);
        }

        std::vector<float> section (juce::int64 from, juce::int64 count) const
        {
            // Reads the left channel only.
            return { left.begin() + from, left.begin() + from + count };
        }

        PreviewSynth synth;
        double sampleRate;
        int blockSize;
        juce::int64 clock = 0;
        int mostVoices = 0;
        std::vector<float> left, right;
    };

    juce::MidiMessage on (int channel, int note, int velocity) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
    juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }

    //==========================================================================
    TEST (PreviewSynth, SilentBeforeTheFirstNoteAndAfterTheReleaseTail)
    {
        SynthRun run;
        // The note starts at sample 1077 and is released 9600 samples (0.2 s) later; 24000 samples
        // cover 0.5 s.
        const juce::int64 start = 1000 + 77, stop = start + 9600;
        run.render ({ { start, on (1, 60, 100) }, { stop, off (1, 60) } }, 24000);

        // Not a single sample before the note; sound from its own sample on
        // (the attack starts at zero, so the first audible one is next).
        EXPECT_EQ (peakOf (run.left.data(), (size_t) start + 1), 0.0f);
        EXPECT_GT (std::abs (run.left[(size_t) start + 2]), 0.0f);
        // The first 0.1 s of the note must be clearly audible.
        EXPECT_GT (peakOf (run.section (start, 4800)), 0.01f);

        // The fade after the note-off ends within a second, then nothing.
        run.renderUntilSilent (5.0);
        EXPECT_EQ (run.synth.numSoundingVoices(), 0);
        // The last voice must end within one second of the note-off.
        EXPECT_LT ((double) run.clock, (double) stop + 1.0 * run.sampleRate);
        const auto tailEnd = run.left.size();
        // Another 0.1 s after the voices stopped must be exactly zero on both channels.
        run.render ({}, 4800);
        EXPECT_EQ (peakOf (run.left.data() + tailEnd, 4800), 0.0f);
        EXPECT_EQ (peakOf (run.right.data() + tailEnd, 4800), 0.0f);
        EXPECT_FALSE (hasSubnormal (run.left));
        EXPECT_FALSE (hasSubnormal (run.right));
    }

    TEST (PreviewSynth, AHeldNoteDiesAwayByItselfWithoutDenormals)
    {
        // Denormals are not flushed here, so any the voice made would show.
        SynthRun run (16000.0, 256);
        // The note is never released. A single 256-sample block delivers it, and the rest runs
        // with no MIDI for up to 30 s.
        run.render ({ { 0, on (3, 72, 127) } }, 256);
        run.renderUntilSilent (30.0);

        EXPECT_EQ (run.synth.numSoundingVoices(), 0) << "a held note must end once it is inaudible";
        EXPECT_FALSE (hasSubnormal (run.left));
        // The final block must be more than 80 dB below the voice's peak level, that is, under a
        // ten-thousandth of it.
        const float tailPeak = peakOf (run.left.data() + run.left.size() - 256, 256);
        EXPECT_LT (tailPeak, PreviewVoice::peakLevel * 1.0e-4f) << "the voice stopped while still audible";
    }

    struct PitchCase
    {
        int note;
        double sampleRate;
    };

    class PreviewPitchTest : public testing::TestWithParam<PitchCase> {};

    TEST_P (PreviewPitchTest, TheStrongestPartialIsTheNotesPitch)
    {
        const auto [note, rate] = GetParam();
        SynthRun run (rate);
        run.render ({ { 0, on (1, note, 100) } }, 8192);

        // Equal temperament from A4 = 440 Hz: note 45 gives 110 Hz, note 60 about 261.6 Hz, and
        // note 101 about 2793.8 Hz.
        const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // The spectrum is taken over the first 8192 samples, starting at the note's first sample.
        const double measured = strongestFrequency (run.section (0, 8192), rate);
        EXPECT_NEAR (centsBetween (measured, expected), 0.0, 3.0) << "measured " << measured << " Hz, expected " << expected;
    }

    INSTANTIATE_TEST_SUITE_P (Notes, PreviewPitchTest, testing::Values (
        PitchCase { 45, 48000.0 }, PitchCase { 60, 48000.0 }, PitchCase { 69, 44100.0 },
        PitchCase { 74, 96000.0 }, PitchCase { 84, 48000.0 }, PitchCase { 101, 44100.0 }));

    //==========================================================================
    TEST (PreviewSynth, ThirtyTwoVoicesAtFullVelocityStayBelowFullScale)
    {
        // The worst case: every voice struck in the same sample, the same
        // two pitches on many channels, so that their partials add in phase.
        std::vector<Note> notes;
        // The first sixteen voices play note 60 and the rest note 72, spread over channels 1 to
        // 16, all at sample 64.
        for (int i = 0; i < PreviewSynth::numVoices; ++i)
            notes.push_back ({ 64, on (1 + i % 16, i < 16 ? 60 : 72, 127) });

        SynthRun run;
        run.render (notes, 9600); // the strike is in the first few milliseconds

        // Every voice was sounding at the same block end.
        EXPECT_EQ (run.mostVoices, PreviewSynth::numVoices);
        const float peak = std::max (peakOf (run.left), peakOf (run.right));
        EXPECT_LE (peak, 1.0f);
        EXPECT_GT (peak, 0.4f) << "the staging leaves far more headroom than 32 voices need";
    }

    TEST (PreviewSynth, VelocityAndVolumeSetTheLevel)
    {
        // Each call builds a fresh run, so no voice or level carries over between the cases.
        auto peakFor = [] (int velocity, float volume)
        {
            SynthRun run;
            run.synth.setVolume (volume);
            run.synth.prepare (run.sampleRate);
            run.render ({ { 0, on (1, 67, velocity) } }, 4800);
            return peakOf (run.left);
        };

        const float loud = peakFor (127, 1.0f);
        EXPECT_LE (loud, PreviewVoice::peakLevel);
        EXPECT_GT (loud, 0.5f * PreviewVoice::peakLevel);
        // A level linear in velocity gives 32 / 127 ≈ 0.252 of the loud peak.
        EXPECT_NEAR (peakFor (32, 1.0f) / loud, 32.0f / 127.0f, 0.01f);
        EXPECT_NEAR (peakFor (127, 0.25f) / loud, 0.25f, 0.01f);
        // Volume zero must give exact silence, not just a very low level.
        EXPECT_EQ (peakFor (127, 0.0f), 0.0f);
    }

    TEST (PreviewSynth, MoreThanThirtyTwoNotesStealVoices)
    {
        // 39 soft held notes, 4 ms apart, then a loud one high above them.
        std::vector<Note> notes;
        // Notes 40 to 78 at velocity 20, 192 samples apart; the loud note 100 comes at sample 39 ×
        // 192 = 7488.
        for (int i = 0; i < 39; ++i)
            notes.push_back ({ i * 192, on (1, 40 + i, 20) });
        notes.push_back ({ 39 * 192, on (1, 100, 127) });

        SynthRun run;
        // 7680 + 4800 = 12480 samples, which leaves 0.1 s after the loud note.
        run.render (notes, 40 * 192 + 4800);

        EXPECT_EQ (run.mostVoices, PreviewSynth::numVoices);
        // The newest note got a voice: its pitch leads the spectrum.
        const double measured = strongestFrequency (run.section (39 * 192, 4096), run.sampleRate);
        // Note 100 is about 2637 Hz; the measured window starts at its note-on.
        const double newest = juce::MidiMessage::getMidiNoteInHertz (100);
        EXPECT_NEAR (centsBetween (measured, newest), 0.0, 5.0) << measured << " Hz";
        EXPECT_LE (std::max (peakOf (run.left), peakOf (run.right)), 1.0f);
    }

    TEST (PreviewSynth, SwitchedOffItIsSilentAndForgetsItsVoices)
    {
        SynthRun run;
        run.render ({ { 0, on (1, 60, 100) }, { 0, on (2, 64, 100) } }, 512);
        // Two notes on different channels at the same sample take two voices.
        ASSERT_EQ (run.synth.numSoundingVoices(), 2);

        run.synth.setEnabled (false);
        // The note-on at sample 600 arrives while the synth is off and must not sound.
        run.render ({ { 600, on (1, 67, 100) } }, 2048);
        // From sample 512 on, all 2048 samples must be exactly zero, with no voice left.
        EXPECT_EQ (peakOf (run.left.data() + 512, 2048), 0.0f);
        EXPECT_EQ (run.synth.numSoundingVoices(), 0);

        // Back on: nothing left over from before.
        run.synth.setEnabled (true);
        // After switching back on, neither the two earlier notes nor the one sent while off comes
        // back.
        run.render ({}, 512);
        EXPECT_EQ (peakOf (run.left.data() + 2560, 512), 0.0f);
    }

    TEST (PreviewSynth, AllNotesOffStopsEverything)
    {
        SynthRun run;
        // All-notes-off goes on each note's own channel at sample 2000; the voices then get up to
        // one second to release.
        run.render ({ { 0, on (5, 60, 100) }, { 0, on (9, 72, 100) }, { 2000, juce::MidiMessage::allNotesOff (5) },
                      { 2000, juce::MidiMessage::allNotesOff (9) } }, 2400);
        run.renderUntilSilent (1.0);
        EXPECT_EQ (run.synth.numSoundingVoices(), 0);
    }
}
