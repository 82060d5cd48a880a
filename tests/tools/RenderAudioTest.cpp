/*
 * Checks the audio side of the render tool. It covers the WAV it writes, how that file agrees with
 * the notes and with the printed summary, repeatable bytes for one seed, and no file after a
 * failure. It also covers the --audio argument rules and decibel formatting. The RenderAudio
 * fixture writes a two-chord MIDI file into a fresh temporary folder. Its render method runs the
 * command line in-process with that file first, as the input, and can hand back the summary
 * written to standard output. readWav and noteOnSeconds read the results back for comparison.
 */
#include "AudioFileWriter.h"
#include "Renderer.h"

#include "sound/AudioMeasures.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace rebondo::render;

namespace
{
    // Two chords, at 0.5 s and at 1.5 s, held a quarter of a second (120 bpm,
    // 480 ticks to the quarter: 960 ticks a second).
    juce::MidiFile twoChords()
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        juce::MidiMessageSequence track;
        // At 960 ticks a second, 480 and 1440 ticks are 0.5 s and 1.5 s, and 240 ticks is the
        // quarter second each note is held.
        for (double start : { 480.0, 1440.0 })
            for (int note : { 60, 64, 67 })
            {
                track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (start));
                track.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (start + 240.0));
            }
        // Links each note-off to its note-on before the sequence is added to the file.
        track.updateMatchedPairs();
        file.addTrack (track);
        return file;
    }

    struct WavContents
    {
        double sampleRate = 0.0;
        int channels = 0;
        unsigned int bits = 0;
        std::vector<float> left, right;
    };

    WavContents readWav (const juce::File& file)
    {
        WavContents result;
        juce::WavAudioFormat wav;
        // The reader takes over the stream, and the stream is deleted if opening fails.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        // A file that cannot be opened as WAV gives a default WavContents: zero rate, zero
        // channels and no samples.
        if (reader == nullptr)
            return result;
        result.sampleRate = reader->sampleRate;
        result.channels = (int) reader->numChannels;
        result.bits = reader->bitsPerSample;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Reads the whole file into one buffer.
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        result.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        result.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples());
        return result;
    }

    double summaryValue (const std::string& summary, const std::string& label)
    {
        const auto at = summary.find (label);
        // Parses the number right after the label, so "Audio peak: -3.2 dBFS" gives -3.2. A
        // missing label gives -999, far from any real value, so the comparison fails and prints
        // the summary.
        return at == std::string::npos ? -999.0 : std::atof (summary.c_str() + at + label.size());
    }

    class RenderAudio : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // createTempFile only names a file that does not exist yet; that name is then used as
            // the folder.
            folder = juce::File::createTempFile ("render-audio-test");
            ASSERT_TRUE (folder.createDirectory());
            input = folder.getChildFile ("in.mid");
            juce::FileOutputStream out (input);
            // Format 1 keeps the tracks separate.
            ASSERT_TRUE (out.openedOk() && twoChords().writeTo (out, 1));
        }

        void TearDown() override { folder.deleteRecursively(); }

        int render (juce::StringArray args, std::string* summary = nullptr)
        {
            // The input always goes first, so callers pass only options.
            args.insert (0, input.getFullPathName());
            std::ostringstream out;
            const int status = runCommandLine (args, out);
            if (summary != nullptr)
                *summary = out.str();
            return status;
        }

        juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

        juce::File folder, input;
    };

    std::vector<double> noteOnSeconds (const juce::File& midiFile)
    {
        juce::MidiFile midi;
        juce::FileInputStream in (midiFile);
        EXPECT_TRUE (midi.readFrom (in, false));
        midi.convertTimestampTicksToSeconds();
        std::vector<double> times;
        // Reads note-ons from the file's second track, in seconds converted with the file's own
        // tempo events.
        for (const auto* holder : *midi.getTrack (1))
            if (holder->message.isNoteOn())
                times.push_back (holder->message.getTimeStamp());
        return times;
    }
}

TEST_F (RenderAudio, TheWavHoldsTheNotesSoundAndSilenceAroundIt)
{
    // Low rates and a short tail keep it quick; the tail's panic also
    // shows that stopped notes fade out rather than stop dead.
    for (const double rate : { 16000.0, 22050.0 })
    {
        // Labels every failure below with the sample rate of this pass.
        SCOPED_TRACE (rate);
        std::string summary;
        ASSERT_EQ (render ({ "-o", path ("out.mid"), "--audio", path ("out.wav"), "--seed", "1",
                             "--sample-rate", juce::String (rate), "--tail", "0.5" }, &summary), exitOk);

        const auto wav = readWav (folder.getChildFile ("out.wav"));
        ASSERT_EQ (wav.channels, 2);
        // The file must be 24-bit stereo at the requested rate.
        EXPECT_EQ (wav.bits, 24u);
        EXPECT_EQ (wav.sampleRate, rate);

        // As long as the render, which runs on past the last note-off only
        // while the sound fades.
        const double seconds = (double) wav.left.size() / rate;
        // The length must be within 6 ms of the duration the summary reports.
        EXPECT_NEAR (seconds, summaryValue (summary, "Rendered duration:"), 0.006) << summary;

        // Nothing before the first chord; sound just after every note-on.
        const auto starts = noteOnSeconds (folder.getChildFile ("out.mid"));
        // The input has six note-ons, so more than six shows that the bounce notes came out too.
        ASSERT_GT (starts.size(), 6u);
        EXPECT_NEAR (starts.front(), 0.5, 0.001);
        // At 16000 Hz this is the first 8000 samples, and every one must be exactly zero.
        EXPECT_EQ (rebondo::test::peakOf (wav.left.data(), (size_t) (0.5 * rate)), 0.0f);
        for (double t : starts)
        {
            // A window of 1000 samples starting 2 ms after each note-on, 62.5 ms at 16000 Hz, must
            // rise above 0.001.
            const auto from = (size_t) ((t + 0.002) * rate);
            ASSERT_LT (from + 1000, wav.left.size());
            EXPECT_GT (rebondo::test::peakOf (wav.left.data() + from, 1000), 0.001f) << "no sound at " << t << " s";
        }

        // The file ends once the last release has faded: its last 10 ms are
        // below -100 dBFS.
        const size_t last = (size_t) (0.01 * rate);
        // At 16000 Hz the last 10 ms are 160 samples, and 1e-5 is -100 dBFS.
        EXPECT_LT (rebondo::test::peakOf (wav.left.data() + wav.left.size() - last, last), 1.0e-5f);
        EXPECT_LT (rebondo::test::peakOf (wav.right.data() + wav.right.size() - last, last), 1.0e-5f);

        // The summary's levels are the file's.
        const float peak = std::max (rebondo::test::peakOf (wav.left), rebondo::test::peakOf (wav.right));
        EXPECT_LE (peak, 1.0f);
        // The peak in dBFS is 20 log10 of the largest sample, so 0.5 gives about -6.02; the
        // summary must match within 0.06 dB.
        EXPECT_NEAR (summaryValue (summary, "Audio peak:"), 20.0 * std::log10 (peak), 0.06) << summary;
        std::vector<float> both (wav.left);
        both.insert (both.end(), wav.right.begin(), wav.right.end());
        // The RMS is taken over both channels pooled into one sequence.
        EXPECT_NEAR (summaryValue (summary, "Audio RMS:"), 20.0 * std::log10 (rebondo::test::rmsOf (both)), 0.06) << summary;
    }
}

TEST_F (RenderAudio, SameInputOptionsAndSeedGiveTheSameBytesWithoutAMidiFile)
{
    // Renders with no -o, so only the WAV is written.
    auto renderBytes = [this] (const char* name, const char* seed)
    {
        EXPECT_EQ (render ({ "--audio", path (name), "--seed", seed, "--block", "100", "--sample-rate", "16000", "--tail", "0.5" }), exitOk);
        juce::MemoryBlock bytes;
        EXPECT_TRUE (folder.getChildFile (name).loadFileAsData (bytes));
        return bytes;
    };

    const auto a = renderBytes ("a.wav", "5");
    // At 16000 Hz, 24-bit stereo is 16000 × 3 × 2 = 96000 bytes a second, so 192000 bytes is two
    // seconds.
    EXPECT_GT (a.getSize(), 16000u * 6 * 2); // two seconds or more
    EXPECT_EQ (a, renderBytes ("b.wav", "5"));

    // Only the WAV files: no MIDI file, no leftovers.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST_F (RenderAudio, AFailedRenderLeavesNoAudioFile)
{
    // The first target is a file in a folder that does not exist, and the next is the temporary
    // folder itself.
    EXPECT_EQ (render ({ "--audio", path ("missing/out.wav") }), exitFailure);
    EXPECT_EQ (render ({ "--audio", folder.getFullPathName() }), exitFailure);
    // The MIDI side fails after the sound was made: neither file appears.
    EXPECT_EQ (render ({ "--audio", path ("out.wav"), "-o", folder.getFullPathName(), "--sample-rate", "8000", "--tail", "0" }), exitFailure);
    // Counting folders too, only in.mid may be left.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "only the input";
}

TEST (RenderAudioArguments, AudioAloneIsEnoughButNeverOntoTheInputOrTheMidiFile)
{
    juce::String error;
    EXPECT_TRUE (parseArguments ({ "in.mid", "--audio", "out.wav" }, error).has_value()) << error;
    // Both "--audio value" and "--audio=value" are accepted, with or without -o.
    EXPECT_TRUE (parseArguments ({ "in.mid", "--audio=out.wav", "-o", "out.mid" }, error).has_value()) << error;

    EXPECT_FALSE (parseArguments ({ "in.mid", "--audio", "in.mid" }, error).has_value());
    EXPECT_TRUE (error.contains ("must not be the input")) << error;
    EXPECT_FALSE (parseArguments ({ "in.mid", "--audio", "x.mid", "-o", "x.mid" }, error).has_value());
    EXPECT_TRUE (error.contains ("different files")) << error;
    EXPECT_FALSE (parseArguments ({ "in.mid", "--audio" }, error).has_value());
    EXPECT_TRUE (error.contains ("--audio needs a value")) << error;
}

TEST (RenderAudioLevels, DecibelsOfFullScaleAndSilence)
{
    EXPECT_EQ (formatDecibels (1.0), "0.0 dBFS");
    // 20 log10 0.5 ≈ -6.02, printed with one decimal; zero prints as -inf.
    EXPECT_EQ (formatDecibels (0.5), "-6.0 dBFS");
    EXPECT_EQ (formatDecibels (0.0), "-inf dBFS");
}
