/*
 * Implements the rebondo-render command. parseArguments() turns the arguments into Options, and
 * readInputFile() with prepareInput() flattens a MIDI file into sample-stamped events plus its
 * tempo events. runProcessor() then feeds those events block by block into a
 * CaromelAudioProcessor, while a SongPlayHead reports position from a TempoMap. buildOutputFile()
 * maps the collected output back to ticks through the same TempoMap, and writeMidiFile() and
 * AudioFileWriter move results into place through temporary files. runCommandLine() drives this
 * order, reports errors through a juce::String& out-parameter and turns them into exit codes in
 * fail().
 */
#include "Renderer.h"

#include "AudioFileWriter.h"
#include "PresetBridge.h"
#include "engine/Diagnostics.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#ifndef REBONDO_RENDER_VERSION
 #define REBONDO_RENDER_VERSION "1.0.0"
#endif

namespace rebondo::render
{
    namespace
    {
        // Accepted ranges for --sample-rate, --block and --tail (in seconds); the error texts in
        // parseArguments() repeat the same numbers, so both must change together.
        constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;
        constexpr int minBlockSize = 1, maxBlockSize = 65536;
        constexpr double maxTailLimit = 3600.0;

        // Accepts the whole trimmed text as one finite double or nothing: '48000 ' passes, while
        // '48k' stops strtod early and fails the end check. Out-of-range values set errno, which
        // is cleared first because strtod only sets it on error.
        std::optional<double> parseNumber (const juce::String& text)
        {
            const auto s = text.trim();
            if (s.isEmpty())
                return {};
            const char* begin = s.toRawUTF8();
            char* end = nullptr;
            errno = 0;
            const double value = std::strtod (begin, &end);
            if (end == begin || *end != '\0' || errno != 0 || ! std::isfinite (value))
                return {};
            return value;
        }

        // Same checks as parseNumber(), but for base-10 whole numbers only, so '12.5' fails at the
        // dot and values beyond long long set errno.
        std::optional<juce::int64> parseInteger (const juce::String& text)
        {
            const auto s = text.trim();
            if (s.isEmpty())
                return {};
            const char* begin = s.toRawUTF8();
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll (begin, &end, 10);
            if (end == begin || *end != '\0' || errno != 0)
                return {};
            return (juce::int64) value;
        }

        // This test filters every meta event, end of track included, out of the playable input.
        bool isMetaOrEnd (const juce::MidiMessage& m) { return m.isMetaEvent(); }

        // These meta events are copied into InputSong::tempoEvents and later into the output
        // file's first track; of them, only the tempo events shape the TempoMap.
        bool isTempoMapEvent (const juce::MidiMessage& m)
        {
            return m.isTempoMetaEvent() || m.isTimeSignatureMetaEvent() || m.isKeySignatureMetaEvent();
        }

        bool isNoteOn (const juce::MidiMessage& m) { return m.isNoteOn(); } // velocity above 0
    }

    //==========================================================================
    juce::String versionText()
    {
        return juce::String ("rebondo-render ") + REBONDO_RENDER_VERSION;
    }

    juce::String usageText()
    {
        return juce::String()
            + "Usage: rebondo-render INPUT.mid [-o OUTPUT.mid] [--audio OUTPUT.wav] [options]\n"
            + "\n"
            + "Plays a MIDI file through Rebondo, block by block as a plug-in host would,\n"
            + "and writes the notes it generates to a new MIDI file, the sound of them\n"
            + "(Rebondo's preview sound) to a WAV file, or both.\n"
            + "\n"
            + "Options:\n"
            + "  -o, --output FILE     the MIDI file to write\n"
            + "  --audio FILE          the WAV file to write (24-bit stereo, at the sample\n"
            + "                        rate below); at least one of -o and --audio is needed\n"
            + "  --preset NAME|FILE    a preset from the preset folder, or a preset file\n"
            + "  --pattern NAME        a pattern from the pattern library (user.patterns)\n"
            + "  --sample-rate HZ      sample rate, 8000 to 384000 (default 48000)\n"
            + "  --block SAMPLES       block size, 1 to 65536 (default 512)\n"
            + "  --seed N              seed for the RND arpeggiator; the same seed gives\n"
            + "                        the same output bytes (default: random)\n"
            + "  --tail SECONDS        longest time rendered after the input ends while\n"
            + "                        balls are still moving, 0 to 3600 (default 60)\n"
            + "  --timing block|exact  note timing (default: the preset's, else block)\n"
            + "  --sync off|1/4|1/8|1/16|1/32|1/8T|1/16T\n"
            + "                        bounce notes wait for this grid of the file's\n"
            + "                        tempo (default: the preset's, else off)\n"
            + "  --bpm N               play the file at this tempo, 20 to 999, in place\n"
            + "                        of its tempo map (default: the file's, else 120)\n"
            + "  -h, --help            show this text\n"
            + "  --version             show the version\n"
            + "\n"
            + "Presets are looked up in " + presetFolder().getFullPathName() + "\n";
    }

    // Walks args once, and when an option repeats the last one wins. Only '--' options accept the
    // '--name=value' form; for the rest, the value is the next argument. An unknown option stops
    // parsing. Anything else, a lone '-' included, is taken as the input path, resolved against
    // the working directory. Returns nothing and fills error on the first problem.
    std::optional<Options> parseArguments (const juce::StringArray& args, juce::String& error)
    {
        Options options;
        bool haveInput = false, haveOutput = false, haveAudio = false;

        for (int i = 0; i < args.size(); ++i)
        {
            juce::String arg = args[i];
            juce::String value;
            bool inlineValue = false;

            if (arg.startsWith ("--") && arg.containsChar ('='))
            {
                value = arg.fromFirstOccurrenceOf ("=", false, false);
                arg = arg.upToFirstOccurrenceOf ("=", false, false);
                inlineValue = true;
            }

            // Consumes the next argument as the value and advances i past it, unless the value
            // came inline; for example, '-o' as the last argument fails here.
            auto takeValue = [&] () -> bool
            {
                if (inlineValue)
                    return true;
                if (i + 1 >= args.size())
                {
                    error = arg + " needs a value";
                    return false;
                }
                value = args[++i];
                return true;
            };

            if (arg == "-h" || arg == "--help")          { options.showHelp = true; }
            else if (arg == "--version")                 { options.showVersion = true; }
            else if (arg == "-o" || arg == "--output")
            {
                if (! takeValue()) return {};
                if (value.isEmpty()) { error = arg + " needs a file name"; return {}; }
                options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                haveOutput = true;
            }
            else if (arg == "--audio")
            {
                if (! takeValue()) return {};
                if (value.isEmpty()) { error = arg + " needs a file name"; return {}; }
                options.audio = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                haveAudio = true;
            }
            else if (arg == "--preset")
            {
                if (! takeValue()) return {};
                if (value.trim().isEmpty()) { error = "--preset needs a preset name or file"; return {}; }
                options.preset = value;
            }
            else if (arg == "--pattern")
            {
                if (! takeValue()) return {};
                if (value.trim().isEmpty()) { error = "--pattern needs a pattern name"; return {}; }
                options.pattern = value;
            }
            else if (arg == "--sample-rate")
            {
                if (! takeValue()) return {};
                const auto rate = parseNumber (value);
                if (! rate || *rate < minSampleRate || *rate > maxSampleRate)
                {
                    error = "--sample-rate needs a number from 8000 to 384000, got '" + value + "'";
                    return {};
                }
                options.sampleRate = *rate;
            }
            else if (arg == "--block")
            {
                if (! takeValue()) return {};
                const auto size = parseInteger (value);
                if (! size || *size < minBlockSize || *size > maxBlockSize)
                {
                    error = "--block needs a whole number from 1 to 65536, got '" + value + "'";
                    return {};
                }
                options.blockSize = (int) *size;
            }
            else if (arg == "--seed")
            {
                if (! takeValue()) return {};
                const auto seed = parseInteger (value);
                if (! seed)
                {
                    error = "--seed needs a whole number, got '" + value + "'";
                    return {};
                }
                options.seed = *seed;
            }
            else if (arg == "--tail")
            {
                if (! takeValue()) return {};
                const auto tail = parseNumber (value);
                if (! tail || *tail < 0.0 || *tail > maxTailLimit)
                {
                    error = "--tail needs a number of seconds from 0 to 3600, got '" + value + "'";
                    return {};
                }
                options.maxTailSeconds = *tail;
            }
            else if (arg == "--timing")
            {
                if (! takeValue()) return {};
                options.timing = Timing::noteTimingFromText (value);
                if (! options.timing)
                {
                    error = "--timing needs block or exact, got '" + value + "'";
                    return {};
                }
            }
            else if (arg == "--sync")
            {
                if (! takeValue()) return {};
                options.sync = Timing::syncDivisionFromText (value);
                if (! options.sync)
                {
                    error = "--sync needs off, 1/4, 1/8, 1/16, 1/32, 1/8T or 1/16T, got '" + value + "'";
                    return {};
                }
            }
            else if (arg == "--bpm")
            {
                if (! takeValue()) return {};
                const auto bpm = parseNumber (value);
                if (! bpm || *bpm < 20.0 || *bpm > 999.0)
                {
                    error = "--bpm needs a tempo from 20 to 999, got '" + value + "'";
                    return {};
                }
                options.bpm = *bpm;
            }
            else if (arg.startsWith ("-") && arg != "-")
            {
                error = "unknown option '" + arg + "'";
                return {};
            }
            else
            {
                if (haveInput)
                {
                    error = "only one input file can be given (got '" + options.input.getFullPathName() + "' and '" + arg + "')";
                    return {};
                }
                options.input = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
                haveInput = true;
            }
        }

        // Help and version skip the input and output checks, so '--help' alone succeeds.
        if (options.showHelp || options.showVersion)
            return options;

        if (! haveInput)
        {
            error = "no input MIDI file given";
            return {};
        }
        if (! haveOutput && ! haveAudio)
        {
            error = "no output file given (use -o OUTPUT.mid, --audio OUTPUT.wav or both)";
            return {};
        }
        // Compared as juce::File objects, since every path was resolved against the working
        // directory.
        if ((haveOutput && options.output == options.input) || (haveAudio && options.audio == options.input))
        {
            error = "the output file must not be the input file";
            return {};
        }
        if (haveOutput && haveAudio && options.output == options.audio)
        {
            error = "the MIDI and the audio output must be different files";
            return {};
        }
        return options;
    }

    //==========================================================================
    TempoMap::TempoMap (const juce::MidiMessageSequence& tempoEventsInTicks, short timeFormat)
    {
        // A negative format is SMPTE: the high byte holds minus the frames per second and the low
        // byte the ticks per frame. For example, -25 and 40 give 1000 ticks per second, so one
        // segment at 0.001 s per tick covers the file. ticksPerQuarter is not assigned on this
        // path.
        if (timeFormat < 0)
        {
            // SMPTE: a fixed number of ticks per second.
            const double ticksPerSecond = (double) (-(timeFormat >> 8)) * (double) (timeFormat & 0xff);
            // jmax keeps a zero byte from making the tick length infinite.
            segments.push_back ({ 0.0, 0.0, 1.0 / juce::jmax (1.0, ticksPerSecond) });
            return;
        }

        // The low 15 bits give ticks per quarter; the value is at least 1, so the division below
        // stays finite.
        ticksPerQuarter = (double) juce::jmax (1, timeFormat & 0x7fff);
        const double tickLength = 1.0 / ticksPerQuarter;
        segments.push_back ({ 0.0, 0.0, 0.5 * tickLength }); // 120 bpm until the first tempo

        // Sorted input is expected: each new segment starts where the previous tempo reaches the
        // new tick, and an event at or before the last segment's tick only replaces that segment's
        // rate.
        for (const auto* holder : tempoEventsInTicks)
        {
            const auto& m = holder->message;
            if (! m.isTempoMetaEvent())
                continue;

            const double tick = juce::jmax (0.0, m.getTimeStamp());
            // getTempoSecondsPerQuarterNote() gives seconds per quarter, so at 480 ticks per
            // quarter and 500000 µs per quarter a tick lasts 0.5/480 s.
            const double secondsPerTick = tickLength * m.getTempoSecondsPerQuarterNote();
            auto& last = segments.back();

            if (tick <= last.tick)
            {
                last.secondsPerTick = secondsPerTick; // the last tempo at a tick wins
                continue;
            }

            // Start times accumulate: at 480 ticks per quarter and the initial 120 bpm, a tempo at
            // tick 960 starts at 960 × 0.5/480 = 1.0 s.
            const double seconds = last.seconds + (tick - last.tick) * last.secondsPerTick;
            segments.push_back ({ tick, seconds, secondsPerTick });
        }
    }

    // Scans linearly for the last segment starting at or before the given time. The constructor
    // always pushes a first segment at 0 s, so earlier times, negative ones included, fall back to
    // it.
    const TempoMap::Segment& TempoMap::segmentAt (double seconds) const noexcept
    {
        auto segment = segments.begin();
        for (auto it = segments.begin(); it != segments.end() && it->seconds <= seconds; ++it)
            segment = it;
        return *segment;
    }

    double TempoMap::secondsToTicks (double seconds) const noexcept
    {
        const auto& segment = segmentAt (seconds);
        // A zero rate would divide by zero, so the segment's start tick is returned instead.
        if (segment.secondsPerTick <= 0.0)
            return segment.tick;
        // Inverts the segment's linear map: at 480 ticks per quarter and 120 bpm, 1.5 s gives 1.5
        // / (0.5/480) = 1440 ticks.
        return segment.tick + (seconds - segment.seconds) / segment.secondsPerTick;
    }

    std::optional<double> TempoMap::secondsToQuarters (double seconds) const noexcept
    {
        // Returns nothing unless ticksPerQuarter is above zero; the SMPTE path of the constructor
        // never sets it.
        if (ticksPerQuarter <= 0.0)
            return {};
        return secondsToTicks (seconds) / ticksPerQuarter;
    }

    std::optional<double> TempoMap::bpmAt (double seconds) const noexcept
    {
        const auto& segment = segmentAt (seconds);
        if (ticksPerQuarter <= 0.0 || segment.secondsPerTick <= 0.0)
            return {};
        // Sixty over the seconds per quarter: 0.5/480 s per tick at 480 ticks per quarter gives 60
        // / 0.5 = 120 bpm.
        return 60.0 / (segment.secondsPerTick * ticksPerQuarter);
    }

    //==========================================================================
    namespace
    {
        // The same file with every tempo event replaced by one tempo at tick 0.
        juce::MidiFile withOneTempo (const juce::MidiFile& file, double bpm)
        {
            juce::MidiFile result;
            // Only tick-per-quarter files come here, so the low 15 bits are the resolution.
            result.setTicksPerQuarterNote (juce::jmax (1, file.getTimeFormat() & 0x7fff));

            for (int t = 0; t < file.getNumTracks(); ++t)
            {
                juce::MidiMessageSequence track;
                if (t == 0)
                {
                    // A tempo meta event holds microseconds per quarter, e.g. 120 bpm gives
                    // 500000.
                    auto tempo = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm));
                    tempo.setTimeStamp (0.0);
                    track.addEvent (tempo);
                }
                // Tempo events are dropped from every track, so the new one at tick 0 is the only
                // tempo left.
                for (const auto* holder : *file.getTrack (t))
                    if (! holder->message.isTempoMetaEvent())
                        track.addEvent (holder->message);
                // Relinks note-ons with their note-offs in the copied sequence.
                track.updateMatchedPairs();
                result.addTrack (track);
            }
            return result;
        }
    }

    // Builds the InputSong from a parsed file. Tempo-map events keep their tick timestamps for
    // TempoMap and the output file. Every other non-meta event is converted to seconds and then to
    // a sample index at sampleRate, e.g. 0.5 s at 48000 Hz becomes sample 24000. Note-ons are
    // counted as input notes.
    InputSong prepareInput (const juce::MidiFile& originalFile, double sampleRate, std::optional<double> bpm)
    {
        // SMPTE files keep their own clock; a tempo only matters to quarter notes.
        const bool replaceTempo = bpm.has_value() && originalFile.getTimeFormat() > 0;
        // Either branch yields a copy, so originalFile is left unchanged.
        const auto fileInTicks = replaceTempo ? withOneTempo (originalFile, *bpm) : originalFile;

        InputSong song;
        song.timeFormat = fileInTicks.getTimeFormat();

        for (int t = 0; t < fileInTicks.getNumTracks(); ++t)
            for (const auto* holder : *fileInTicks.getTrack (t))
                if (isTempoMapEvent (holder->message))
                    song.tempoEvents.addEvent (holder->message);
        // Tracks are gathered one after another, so this sort puts the tempo events in tick order,
        // as TempoMap expects.
        song.tempoEvents.sort();

        // The conversion follows the tempo events inside the file, so it must run on fileInTicks,
        // after any tempo replacement.
        juce::MidiFile inSeconds (fileInTicks);
        inSeconds.convertTimestampTicksToSeconds();

        for (int t = 0; t < inSeconds.getNumTracks(); ++t)
        {
            for (const auto* holder : *inSeconds.getTrack (t))
            {
                const auto& m = holder->message;
                if (isMetaOrEnd (m))
                    continue;

                // Negative times clamp to 0, and rounding goes to the nearest sample.
                const auto sample = (juce::int64) std::llround (juce::jmax (0.0, m.getTimeStamp()) * sampleRate);
                song.events.push_back ({ sample, m });
                if (isNoteOn (m))
                    ++song.noteCount;
            }
        }

        // Tracks are concatenated in order, so equal times keep track order.
        std::stable_sort (song.events.begin(), song.events.end(),
                          [] (const TimedEvent& a, const TimedEvent& b) { return a.sample < b.sample; });

        // The end is the last timestamp of any track, but never earlier than one sample past the
        // last playable event.
        song.endSample = (juce::int64) std::llround (juce::jmax (0.0, inSeconds.getLastTimestamp()) * sampleRate);
        if (! song.events.empty())
            song.endSample = juce::jmax (song.endSample, song.events.back().sample + 1);
        return song;
    }

    // Checks the path, then opens and parses it with juce::MidiFile and hands the result to
    // prepareInput(); each failure returns nothing, with a message naming the file.
    std::optional<InputSong> readInputFile (const juce::File& file, double sampleRate, juce::String& error,
                                            std::optional<double> bpm)
    {
        if (file.isDirectory())
        {
            error = "the input is a folder, not a MIDI file: " + file.getFullPathName();
            return {};
        }
        if (! file.existsAsFile())
        {
            error = "input file not found: " + file.getFullPathName();
            return {};
        }

        juce::FileInputStream stream (file);
        if (! stream.openedOk())
        {
            error = "cannot read the input file: " + file.getFullPathName() + " (" + stream.getStatus().getErrorMessage() + ")";
            return {};
        }

        juce::MidiFile midiFile;
        if (! midiFile.readFrom (stream, false))
        {
            error = "not a MIDI file: " + file.getFullPathName();
            return {};
        }

        return prepareInput (midiFile, sampleRate, bpm);
    }

    //==========================================================================
    namespace
    {
        // Idle means no balls, no future notes and no live pending note-off; cancelled entries are
        // ignored, and an empty list counts as idle.
        bool engineIsIdle (const CaromelAudioProcessor& processor)
        {
            if (! processor.balls.empty() || ! processor.getFutureNotes().empty())
                return false;
            return std::all_of (processor.scheduler.pendingNoteOffs.begin(), processor.scheduler.pendingNoteOffs.end(),
                                [] (const PendingNoteOff& p) { return p.cancelled; });
        }
    }

    namespace
    {
        // A host's transport playing the song from its start, following its
        // tempo map; it never stops, so the tail runs on in the last tempo.
        class SongPlayHead : public juce::AudioPlayHead
        {
        public:
            // Holds a reference to the map, so the TempoMap must outlive the play head.
            SongPlayHead (const TempoMap& map, double rate) : tempoMap (map), sampleRate (rate) {}

            void setSample (juce::int64 s) noexcept { sample = s; }

            // Recomputed on each call from the sample set before the block. BPM and PPQ stay unset
            // when the map reports no quarters, as on the SMPTE path.
            juce::Optional<PositionInfo> getPosition() const override
            {
                const double seconds = (double) sample / sampleRate;
                PositionInfo info;
                info.setIsPlaying (true);
                info.setTimeInSamples (sample);
                info.setTimeInSeconds (seconds);
                if (const auto bpm = tempoMap.bpmAt (seconds))
                    info.setBpm (*bpm);
                if (const auto quarters = tempoMap.secondsToQuarters (seconds))
                    info.setPpqPosition (*quarters);
                return info;
            }

        private:
            const TempoMap& tempoMap;
            double sampleRate;
            juce::int64 sample = 0;
        };
    }

    // Renders input through processor the way a host would. It prepares the processor at the given
    // rate and block size, then for each block adds the due input events at their offsets, sets
    // the play head and calls processBlock(). It passes the audio to audioOut and records the MIDI
    // the processor left in the buffer with absolute sample times. It keeps going after the input
    // ends until the engine is idle, or until the tail limit forces a panic followed by one last
    // block.
    RunResult runProcessor (CaromelAudioProcessor& processor, const std::vector<TimedEvent>& input,
                            juce::int64 inputEndSample, const RunSettings& settings, const ProgressCallback& progress,
                            const AudioCallback& audioOut)
    {
        RunResult result;
        const int blockSize = juce::jmax (1, settings.blockSize);
        const auto started = std::chrono::steady_clock::now();

        std::optional<SongPlayHead> playHead;
        if (settings.tempoMap != nullptr)
            playHead.emplace (*settings.tempoMap, settings.sampleRate);
        // The play head lives only in this function, which is why it is detached again before
        // returning.
        processor.setPlayHead (playHead ? &*playHead : nullptr);

        processor.setRateAndBufferSizeDetails (settings.sampleRate, blockSize);
        // The preview sound is rendered only when a caller takes the audio.
        processor.previewSound.setEnabled (audioOut != nullptr);
        processor.prepareToPlay (settings.sampleRate, blockSize);

        // At least one channel, so a processor without outputs still gets a buffer.
        juce::AudioBuffer<float> audio (juce::jmax (1, processor.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        // Reserves byte capacity up front so adding events in the loop rarely has to grow the
        // buffer.
        midi.ensureSize (4096);
        result.output.reserve (input.size() * 8 + 256);

        // The end always covers the last input event, even when the caller's end is earlier.
        if (! input.empty())
            inputEndSample = juce::jmax (inputEndSample, input.back().sample + 1);
        // For example, 60 s at 48000 Hz allows 2880000 samples after the input end.
        const auto tailLimit = (juce::int64) std::llround (settings.maxTailSeconds * settings.sampleRate);

        size_t next = 0;
        juce::int64 position = 0;
        bool panicSent = false;
        const auto longestFade = (juce::int64) std::llround (2.0 * settings.sampleRate);
        juce::int64 idleSince = -1;

        for (;;)
        {
            midi.clear();
            const auto blockEnd = position + blockSize;
            // Events due before blockEnd go in with offsets from the block start; this relies on
            // input being sorted by sample, as prepareInput() leaves it.
            for (; next < input.size() && input[next].sample < blockEnd; ++next)
            {
                const auto& event = input[next];
                midi.addEvent (event.message, (int) (event.sample - position));
                // A note-on counts as a launched ball only while pattern input is off.
                if (event.message.isNoteOn() && ! processor.patternInputEnabled.load())
                    ++result.ballsLaunched;
            }

            if (playHead)
                playHead->setSample (position);
            // processBlock() reads the input from midi and leaves its own output there, which the
            // loop below collects.
            processor.processBlock (audio, midi);

            if (audioOut)
                audioOut (audio);

            for (const auto metadata : midi)
                result.output.push_back ({ position + metadata.samplePosition, metadata.getMessage() });

            position = blockEnd;

            if (progress)
                progress (position, inputEndSample);

            // No stop test runs while input events remain or the input end is not yet reached.
            if (next < input.size() || position < inputEndSample)
                continue;

            if (engineIsIdle (processor))
            {
                // Only the preview sound's last releases still ring.
                idleSince = idleSince < 0 ? position : idleSince;
                // Without audio the render stops at the first idle block. With audio it waits
                // until no voice sounds, or until 2 s of samples have passed since idleSince, e.g.
                // 96000 at 48000 Hz.
                if (! audioOut || processor.previewSound.numSoundingVoices() == 0 || position - idleSince >= longestFade)
                    break;
                continue;
            }

            // With --tail 0 this fires on the first block after the input. The panic takes effect
            // in the next processBlock(), and the loop then ends at this check.
            if (position - inputEndSample >= tailLimit)
            {
                if (panicSent)
                    break;
                // Out of time: stop every ball and note in the next block.
                processor.requestPanic();
                panicSent = true;
                result.tailLimitReached = true;
            }
        }

        processor.setPlayHead (nullptr);
        result.renderedSamples = position;
        result.endSample = position;
        // In exact timing the reported end is the input end or one past the last output event, not
        // the block-rounded position. For example, with a block of 512, an input end of 1000 and
        // the last output at 900, the end is 1000 while 1024 samples were rendered. After a forced
        // stop, the rendered position is kept.
        if (processor.timing.getNoteTiming() == NoteTiming::exact && ! result.tailLimitReached)
            result.endSample = juce::jmax (inputEndSample, result.output.empty() ? 0 : result.output.back().sample + 1);
        result.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        return result;
    }

    //==========================================================================
    juce::MidiFile buildOutputFile (const InputSong& song, const RunResult& run, double sampleRate)
    {
        // Converts run.output back into a MIDI file in the input's time format. Track 0 holds the
        // input's tempo-map events, and track 1 holds the generated events at ticks from the same
        // TempoMap, ending with an end-of-track at run.endSample.
        juce::MidiFile file;
        // The SMPTE frame rate and ticks per frame are passed back unchanged from the two bytes of
        // the format.
        if (song.timeFormat < 0)
            file.setSmpteTimeFormat (-(song.timeFormat >> 8), song.timeFormat & 0xff);
        else
            file.setTicksPerQuarterNote (juce::jmax (1, (int) song.timeFormat));

        file.addTrack (song.tempoEvents);

        const TempoMap tempoMap (song.tempoEvents, song.timeFormat);
        juce::MidiMessageSequence track;

        // Ticks are coarser than samples: a note-off that would share the
        // tick of its own note-on moves one tick later (and everything after
        // it keeps its order), so that no note reads back with zero length.
        std::array<std::array<juce::int64, 128>, 16> onTick {};
        for (auto& channel : onTick)
            channel.fill (-1);
        // Tick of the last written event; once a note-off has been pushed later, rounding could
        // put a following event on an earlier tick, and this floor keeps ticks from going
        // backwards.
        juce::int64 floorTick = 0;

        for (const auto& event : run.output)
        {
            const double seconds = (double) event.sample / sampleRate;
            auto tick = juce::jmax (floorTick, (juce::int64) std::llround (tempoMap.secondsToTicks (seconds)));
            const auto& m = event.message;

            if (m.isNoteOnOrOff())
            {
                // Note-on and note-off channels are 1 to 16, so the index runs from 0 to 15.
                auto& sounding = onTick[(size_t) (m.getChannel() - 1)][(size_t) (m.getNoteNumber() & 0x7f)];
                if (m.isNoteOn())
                {
                    // A repeated note-on for the same key overwrites the stored tick.
                    sounding = tick;
                }
                else
                {
                    // For example, a note-on at tick 100 whose off rounds to 100 moves the off to
                    // 101, and floorTick then holds every following event at 101 or later.
                    if (sounding >= 0 && tick <= sounding)
                        tick = sounding + 1;
                    sounding = -1;
                }
            }

            floorTick = tick;
            auto copy = m;
            copy.setTimeStamp ((double) tick);
            track.addEvent (copy);
        }

        // The end marker never comes before the last event.
        const auto endTick = juce::jmax (floorTick, (juce::int64) std::llround (tempoMap.secondsToTicks ((double) run.endSample / sampleRate)));
        auto end = juce::MidiMessage::endOfTrack();
        end.setTimeStamp ((double) endTick);
        track.addEvent (end);

        file.addTrack (track);
        return file;
    }

    // Writes the file into a TemporaryFile beside target and only then overwrites target, so on
    // any failure the temporary file is dropped and target is not replaced.
    bool writeMidiFile (const juce::MidiFile& file, const juce::File& target, juce::String& error)
    {
        if (! target.getParentDirectory().isDirectory())
        {
            error = "the output folder does not exist: " + target.getParentDirectory().getFullPathName();
            return false;
        }
        if (target.isDirectory())
        {
            error = "the output is a folder: " + target.getFullPathName();
            return false;
        }

        juce::TemporaryFile temporary (target);
        {
            juce::FileOutputStream stream (temporary.getFile());
            if (! stream.openedOk())
            {
                error = "cannot write the output file: " + target.getFullPathName() + " (" + stream.getStatus().getErrorMessage() + ")";
                return false;
            }
            // A type 1 file, which keeps the tempo track and the note track apart.
            if (! file.writeTo (stream, 1) || ! stream.getStatus().wasOk())
            {
                error = "writing the output file failed: " + target.getFullPathName();
                return false;
            }
            // flush() can fail after writeTo() succeeded, so the status is checked again.
            stream.flush();
            if (! stream.getStatus().wasOk())
            {
                error = "writing the output file failed: " + target.getFullPathName();
                return false;
            }
        }

        if (! temporary.overwriteTargetFileWithTemporary())
        {
            error = "cannot replace the output file: " + target.getFullPathName();
            return false;
        }
        return true;
    }

    //==========================================================================
    Summary summarise (const InputSong& song, const RunResult& run, double sampleRate)
    {
        // Counts note-ons and replays note-on, note-off and all-notes-off messages through a
        // per-channel key table to find the most keys sounding at once.
        Summary summary;
        summary.inputNotes = song.noteCount;
        summary.ballsLaunched = run.ballsLaunched;
        summary.renderedSeconds = (double) run.renderedSamples / sampleRate;
        // Rendered time over wall time, e.g. 10 s rendered in 0.5 s is 20x; the value is 0 when
        // the clock measured no time.
        summary.speed = run.wallSeconds > 0.0 ? summary.renderedSeconds / run.wallSeconds : 0.0;

        std::array<std::array<bool, 128>, 16> sounding {};
        int count = 0;

        for (const auto& event : run.output)
        {
            const auto& m = event.message;
            // Messages without a channel, such as sysex, report channel 0 and are skipped.
            if (m.getChannel() < 1)
                continue;
            auto& channel = sounding[(size_t) (m.getChannel() - 1)];

            if (m.isNoteOn())
            {
                ++summary.outputNotes;
                // A retrigger of a key already sounding counts as an output note but not as
                // another sounding note.
                if (! channel[(size_t) m.getNoteNumber()])
                {
                    channel[(size_t) m.getNoteNumber()] = true;
                    summary.peakSoundingNotes = juce::jmax (summary.peakSoundingNotes, ++count);
                }
            }
            else if (m.isNoteOff())
            {
                // A note-off for a key that is not sounding changes nothing, so count matches the
                // keys actually marked.
                if (channel[(size_t) m.getNoteNumber()])
                {
                    channel[(size_t) m.getNoteNumber()] = false;
                    --count;
                }
            }
            else if (m.isAllNotesOff() || m.isAllSoundOff())
            {
                // Clears only this message's channel.
                for (auto& key : channel)
                    if (key) { key = false; --count; }
            }
        }

        return summary;
    }

    juce::String formatSummary (const Summary& s)
    {
        // Labels are padded to 21 characters so the values line up; the longest label, 'Peak
        // sounding notes:', has 20.
        auto line = [] (const char* label, const juce::String& value)
        {
            return juce::String (label).paddedRight (' ', 21) + value + "\n";
        };
        return line ("Input notes:", juce::String (s.inputNotes))
             + line ("Balls launched:", juce::String (s.ballsLaunched))
             + line ("Output notes:", juce::String (s.outputNotes))
             + line ("Peak sounding notes:", juce::String (s.peakSoundingNotes))
             + line ("Rendered duration:", juce::String (s.renderedSeconds, 2) + " s")
             + (s.hasAudio ? line ("Audio peak:", formatDecibels (s.audioPeak))
                             + line ("Audio RMS:", formatDecibels (s.audioRms)) : juce::String())
             + line ("Render speed:", juce::String (s.speed, 1) + "x real time");
    }

    //==========================================================================
    namespace
    {
        // A bar on standard error, only on a terminal and only once the
        // render has taken a second.
        class ProgressBar
        {
        public:
            // Enabled only when standard error is a terminal, so redirected output gets no bar.
            ProgressBar() : enabled (isatty (STDERR_FILENO) != 0), started (std::chrono::steady_clock::now()) {}

            ~ProgressBar()
            {
                // Ends the bar's line so later output starts on a fresh line.
                if (drawn)
                    std::cerr << '\n' << std::flush;
            }

            void update (juce::int64 done, juce::int64 inputSamples, double sampleRate)
            {
                if (! enabled)
                    return;
                const auto now = std::chrono::steady_clock::now();
                // The first draw waits a second after construction, and later draws come at least
                // 100 ms apart; lastDraw starts at the clock's epoch, so it never holds back the
                // first.
                if (now - started < std::chrono::seconds (1) || now - lastDraw < std::chrono::milliseconds (100))
                    return;
                lastDraw = now;
                drawn = true;

                constexpr int width = 40;
                // The carriage return goes back to the line start, so each draw overwrites the
                // previous one.
                juce::String line ("\r[");
                // During the input the bar shows the fraction of input samples done: 24000 of
                // 96000 fills 10 of 40 cells and reads 25%. After the input, the bar is full and
                // shows the seconds of tail.
                if (done < inputSamples && inputSamples > 0)
                {
                    const double fraction = (double) done / (double) inputSamples;
                    const int filled = (int) (fraction * width);
                    line << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled)
                         << "] " << juce::String (juce::roundToInt (fraction * 100.0)) << "%   ";
                }
                else
                {
                    line << juce::String::repeatedString ("#", width) << "] tail "
                         << juce::String ((double) (done - inputSamples) / sampleRate, 1) << " s   ";
                }
                std::cerr << line.toStdString() << std::flush;
            }

        private:
            bool enabled, drawn = false;
            std::chrono::steady_clock::time_point started, lastDraw;
        };

        // Writes the error as a diagnostic line and returns status, adding a pointer to --help
        // only for usage errors.
        int fail (const juce::String& message, int status)
        {
            writeDiagnosticLine ("rebondo-render: error: " + message);
            if (status == exitUsage)
                writeDiagnosticLine ("Try 'rebondo-render --help'.");
            return status;
        }
    }

    // Runs the whole command and returns an exit status; help, version and summary text go to out,
    // and errors go through writeDiagnosticLine().
    int runCommandLine (const juce::StringArray& args, std::ostream& out)
    {
        juce::String error;
        const auto options = parseArguments (args, error);
        if (! options)
            return fail (error, exitUsage);

        if (options->showHelp)
        {
            out << usageText().toStdString() << std::flush;
            return exitOk;
        }
        if (options->showVersion)
        {
            out << versionText().toStdString() << '\n' << std::flush;
            return exitOk;
        }

        // An output that was not given is still the default juce::File, which is how each output
        // is told to be wanted or not.
        const bool wantMidi = options->output != juce::File();
        const bool wantAudio = options->audio != juce::File();

        // The folders are checked before the input is read and rendered, so a bad path fails
        // early.
        if (wantMidi && ! options->output.getParentDirectory().isDirectory())
            return fail ("the output folder does not exist: " + options->output.getParentDirectory().getFullPathName(), exitFailure);
        if (wantAudio && ! options->audio.getParentDirectory().isDirectory())
            return fail ("the audio folder does not exist: " + options->audio.getParentDirectory().getFullPathName(), exitFailure);

        auto song = readInputFile (options->input, options->sampleRate, error, options->bpm);
        if (! song)
            return fail (error, exitFailure);

        // Constructed as a host would, so the preset folder is set up as the
        // plug-in sets it up.
        CaromelAudioProcessor processor;

        if (options->preset.isNotEmpty())
        {
            const auto presetFile = resolvePresetFile (options->preset);
            // resolvePresetFile() returns a default juce::File when nothing matches.
            if (presetFile == juce::File())
                return fail ("unknown preset '" + options->preset + "': no such file, and no such preset in "
                             + presetFolder().getFullPathName(), exitFailure);
            if (! applyPresetFile (processor, presetFile, error))
                return fail (error, exitFailure);
        }

        if (options->pattern.isNotEmpty())
        {
            const auto* pattern = processor.patternManager.findPatternByName (options->pattern);
            if (pattern == nullptr)
                return fail ("unknown pattern '" + options->pattern + "' (library: "
                             + presetFolder().getChildFile ("user.patterns").getFullPathName() + ")", exitFailure);
            processor.setCurrentPattern (pattern->name, pattern->steps);
        }

        // Without --seed a fresh random seed is used, so separate runs can differ.
        processor.setRandomSeed (options->seed ? *options->seed : juce::Random::getSystemRandom().nextInt64());
        if (options->timing)
            processor.timing.setNoteTiming (*options->timing);
        if (options->sync)
            processor.timing.setSyncDivision (*options->sync);
        if (options->bpm)
            processor.timing.setAppTempo (*options->bpm); // the grid of a file without quarter notes

        // settings keeps a pointer to tempoMap, which stays alive until runProcessor() returns.
        const TempoMap tempoMap (song->tempoEvents, song->timeFormat);
        RunSettings settings;
        settings.tempoMap = &tempoMap;
        settings.sampleRate = options->sampleRate;
        settings.blockSize = options->blockSize;
        settings.maxTailSeconds = options->maxTailSeconds;

        AudioFileWriter audioFile;
        // Opened before the render, so a bad audio path fails before the work and each block can
        // be written as it is rendered.
        if (wantAudio && ! audioFile.open (options->audio, options->sampleRate, error))
            return fail (error, exitFailure);

        RunResult run;
        {
            // The bar lives in this block, so its closing newline is printed before the messages
            // below.
            ProgressBar bar;
            AudioCallback toFile;
            if (wantAudio)
                toFile = [&audioFile] (const juce::AudioBuffer<float>& block) { audioFile.write (block); };
            // The progress callback receives the input end as its second value, which the bar uses
            // to switch to its tail display.
            run = runProcessor (processor, song->events, song->endSample, settings,
                                [&bar, rate = options->sampleRate] (juce::int64 done, juce::int64 inputSamples)
                                { bar.update (done, inputSamples, rate); },
                                toFile);
        }

        if (run.tailLimitReached)
            writeDiagnosticLine ("rebondo-render: balls were still moving after the "
                                 + juce::String (options->maxTailSeconds, 1) + " s tail; they were stopped");

        // Both files complete before either is put in place.
        if (wantAudio && ! audioFile.finish (error))
            return fail (error, exitFailure);
        // The MIDI file goes into place while the audio still sits in its temporary file; a MIDI
        // failure returns before the audio commit, so the WAV target is not replaced.
        if (wantMidi && ! writeMidiFile (buildOutputFile (*song, run, options->sampleRate), options->output, error))
            return fail (error, exitFailure);
        if (wantAudio && ! audioFile.commit (error))
            return fail (error, exitFailure);

        // Levels come from the writer after commit; they were gathered while the blocks were
        // written.
        auto summary = summarise (*song, run, options->sampleRate);
        if (wantAudio)
        {
            const auto levels = audioFile.levels();
            summary.hasAudio = true;
            summary.audioPeak = levels.peak;
            summary.audioRms = levels.rms;
        }
        out << formatSummary (summary).toStdString() << std::flush;
        return exitOk;
    }
}
