/*
 * Checks that bounce notes land on tempo grid lines while launch notes keep the times they were
 * played. A table of cases drives one processor harness through blocks of 512 samples. Before each
 * block, a fake play head is set from the case's host function for that block's start. All
 * note-ons are then sorted: those at input times count as launches, and every other one must pass
 * the case's onLine test. A second test forces two bounces before one quarter line. It checks that
 * only the later note sounds on the line and that its note-off follows the held length, counted
 * from the line.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace rebondo::test;

namespace
{
    // What the fake host reports for one block. With hasPpq false the position carries no ppq, and
    // with present false there is no position at all.
    struct HostState
    {
        bool present = true, playing = true, hasPpq = true;
        double ppq = 0.0, bpm = 120.0;
    };

    // A host transport whose state the test sets before every block.
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        HostState state;

        juce::Optional<PositionInfo> getPosition() const override
        {
            // An empty optional stands for a host that gives no transport information. The
            // noHostAppTempo case uses it so the grid must fall back to the app tempo.
            if (! state.present)
                return {};
            PositionInfo info;
            info.setIsPlaying (state.playing);
            info.setBpm (state.bpm);
            if (state.hasPpq)
                info.setPpqPosition (state.ppq);
            return info;
        }
    };

    constexpr int blockSize = 512;
    // The tempoChange case restarts its 140 bpm ppq at 8.0 from this sample, so the host's
    // position stays continuous across the switch.
    constexpr int64_t tempoChangeAt = 500 * blockSize; // 8 quarters at 90 bpm
    // 105472 samples is 13.184 sixteenths at 90 bpm, so each loop restart begins the grid at a
    // phase that does not continue the previous pass.
    constexpr int64_t loopLength = 206 * blockSize;    // 3.296 quarters at 90 bpm

    int64_t ceilDiv (int64_t a, int64_t b) { return (a + b - 1) / b; }

    // Lines of a 1/16 grid at 140 bpm and 48 kHz from sample 0: ceil(k * 36000 / 7).
    bool onSixteenthAt140 (int64_t t)
    {
        // A sixteenth at 140 bpm is 36000/7 samples, about 5142.86, so line k sits on sample
        // ceil(k*36000/7). k is the last line index whose exact time is at or before t, and the
        // test accepts t only if it is that line's sample or the next one's. For example, t=5143
        // gives k=1 and ceilDiv(36000,7)=5143, so it passes; t=5142 gives k=0 and matches neither
        // 0 nor 5143.
        const int64_t k = t * 7 / 36000;
        return t == ceilDiv (k * 36000, 7) || t == ceilDiv ((k + 1) * 36000, 7);
    }

    struct SyncCase
    {
        const char* name;
        NoteTiming timing;
        SyncDivision division;
        // host maps a block's first sample to what the play head reports for that block. onLine
        // says whether an absolute sample is a grid line for this case.
        std::function<HostState (int64_t blockStart)> host;
        std::function<bool (int64_t sample)> onLine;
        // Used only where the case's host gives no tempo.
        double appTempo = 120.0;
    };

    // Lets gtest print a failing case by its name instead of its raw bytes.
    void PrintTo (const SyncCase& c, std::ostream* os) { *os << c.name; }

    class SyncLines : public ::testing::TestWithParam<SyncCase> {};

    // Every bounce note starts exactly on a line of the grid; launch notes
    // start where they were played; nothing is left sounding.
    TEST_P (SyncLines, BounceNotesStartOnGridLinesAndLaunchesAreNotMoved)
    {
        const auto& c = GetParam();
        ProcessorHarness h (48000.0, blockSize);
        TestPlayHead playHead;
        h.processor.setPlayHead (&playHead);
        h.processor.timing.setNoteTiming (c.timing);
        h.processor.timing.setSyncDivision (c.division);
        h.processor.timing.setAppTempo (c.appTempo);
        h.setParameter (ParameterIDs::time, 1.0f);

        // Notes off the grid, spread over the first 5.8 seconds.
        std::set<int64_t> launchTimes;
        std::vector<std::pair<int64_t, juce::MidiMessage>> input;
        for (int i = 0; i < 14; ++i)
        {
            // Note-offs follow after 2000, 17000 or 32000 samples, cycling with i. The note-on
            // times are kept so the check below can tell launches from bounces.
            const int64_t on = 3001 + i * 19937;
            input.push_back ({ on, juce::MidiMessage::noteOn (1, 48 + 3 * i, (juce::uint8) 110) });
            input.push_back ({ on + 2000 + (i % 3) * 15000, juce::MidiMessage::noteOff (1, 48 + 3 * i) });
            launchTimes.insert (on);
        }
        // Note-offs of long notes fall after later note-ons, so the list is sorted by time for the
        // block loop, which reads it front to back.
        std::stable_sort (input.begin(), input.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        size_t next = 0;
        // The loop runs at least 700 blocks, past all input, then keeps going until no ball and no
        // future note is left. The assert caps it at 20000 blocks so a ball that never leaves
        // fails the test instead of hanging it.
        for (int64_t start = 0; start < 700 * blockSize || h.numBalls() > 0 || ! h.processor.getFutureNotes().empty(); start += blockSize)
        {
            ASSERT_LT (start, 20000 * blockSize) << "balls never left";
            // The play head is set before each block, so the processor reads the ppq and tempo for
            // that block's own start.
            playHead.state = c.host (start);
            std::vector<std::pair<int, juce::MidiMessage>> block;
            // Takes every input event before this block's end and turns its time into an offset
            // inside the block.
            for (; next < input.size() && input[next].first < start + blockSize; ++next)
                block.push_back ({ (int) (input[next].first - start), input[next].second });
            h.run (block);
        }

        int bounceNotes = 0;
        std::set<int64_t> launchesHeard;
        for (const auto& e : noteOns (h.everything))
        {
            // Any note-on on a launch sample is counted as a launch, even one from a bounce that
            // lands on the same sample.
            if (launchTimes.count (e.time) != 0)
            {
                launchesHeard.insert (e.time);
                continue;
            }
            ++bounceNotes;
            EXPECT_TRUE (c.onLine (e.time)) << "bounce note at sample " << e.time;
        }

        EXPECT_EQ (launchesHeard, launchTimes);
        // Requires enough bounce notes that the grid check cannot pass with nothing to check.
        EXPECT_GT (bounceNotes, 40);
        EXPECT_EQ (findHangingNote (h.everything), "");
        // Detaches the play head before the local TestPlayHead goes out of scope.
        h.processor.setPlayHead (nullptr);
    }

    HostState playingAt (double bpm, int64_t start, double ppqAtZero = 0.0)
    {
        // ppq grows by bpm/60 quarters per second of 48 kHz samples. For example, at 90 bpm, start
        // 32000 gives 1.0 quarter.
        return { true, true, true, ppqAtZero + (double) start * bpm / (48000.0 * 60.0), bpm };
    }

    const auto at90 = [] (int64_t start) { return playingAt (90.0, start); };
    const auto at140 = [] (int64_t start) { return playingAt (140.0, start); };
    // At 90 bpm a quarter is 32000 samples, so a sixteenth is 8000.
    const auto onSixteenthAt90 = [] (int64_t t) { return t % 8000 == 0; };

    std::vector<SyncCase> syncCases()
    {
        // Several cases set expectations about whose tempo and phase the grid follows. In
        // hostStopped, the stopped host reports ppq 31.7, yet the lines are expected at 140 bpm
        // counted from sample 0. In noHostAppTempo, an eighth at app tempo 100 is 14400 samples.
        // In loop, lines are expected to restart at every wrap.
        return {
        SyncCase { "block90", NoteTiming::block, SyncDivision::sixteenth, at90, onSixteenthAt90 },
        SyncCase { "exact90", NoteTiming::exact, SyncDivision::sixteenth, at90, onSixteenthAt90 },
        SyncCase { "block140", NoteTiming::block, SyncDivision::sixteenth, at140, onSixteenthAt140 },
        SyncCase { "exact140", NoteTiming::exact, SyncDivision::sixteenth, at140, onSixteenthAt140 },
        SyncCase { "tempoChange", NoteTiming::exact, SyncDivision::sixteenth,
                   [] (int64_t s) { return s < tempoChangeAt ? playingAt (90.0, s) : playingAt (140.0, s - tempoChangeAt, 8.0); },
                   [] (int64_t t) { return t < tempoChangeAt ? t % 8000 == 0 : onSixteenthAt140 (t - tempoChangeAt); } },
        SyncCase { "hostStopped", NoteTiming::exact, SyncDivision::sixteenth,
                   [] (int64_t s) { auto h = playingAt (140.0, s, 31.7); h.playing = false; return h; }, onSixteenthAt140 },
        SyncCase { "hostStoppedBlock", NoteTiming::block, SyncDivision::sixteenth,
                   [] (int64_t) { return HostState { true, false, false, 0.0, 140.0 }; }, onSixteenthAt140 },
        SyncCase { "loop", NoteTiming::exact, SyncDivision::sixteenth,
                   [] (int64_t s) { return playingAt (90.0, s % loopLength); },
                   [] (int64_t t) { return (t % loopLength) % 8000 == 0; } },
        SyncCase { "noHostAppTempo", NoteTiming::block, SyncDivision::eighth,
                   [] (int64_t) { return HostState { false }; }, [] (int64_t t) { return t % 14400 == 0; }, 100.0 },
        SyncCase { "triplets", NoteTiming::exact, SyncDivision::eighthTriplet, at90,
                   [] (int64_t t) { const int64_t k = t * 3 / 32000;
                                    // An eighth triplet at 90 bpm is 32000/3 samples. The test
                                    // uses the same two-candidate check as onSixteenthAt140, with
                                    // k = floor(t*3/32000).
                                    return t == ceilDiv (k * 32000, 3) || t == ceilDiv ((k + 1) * 32000, 3); } } };
    }

    // Each instantiation takes its case's name as its suffix, so the names in the table must be
    // unique, valid gtest names.
    std::string caseName (const ::testing::TestParamInfo<SyncCase>& param) { return param.param.name; }

    INSTANTIATE_TEST_SUITE_P (Table, SyncLines, ::testing::ValuesIn (syncCases()), caseName);


    // A ball bouncing twice before the next line plays only its newer note,
    // and the length of a released ball's note counts from the line.
    TEST (SyncTiming, ANewerBounceReplacesTheWaitingNoteAndLengthsCountFromTheLine)
    {
        ProcessorHarness h (48000.0, 512);
        TestPlayHead playHead;
        h.processor.setPlayHead (&playHead);
        playHead.state = playingAt (60.0, 0); // a quarter is 48000 samples
        h.processor.timing.setSyncDivision (SyncDivision::quarter);
        // Steps 0, 5 and 9 over held key 60 give notes 60, 65 and 69. The expected bounce note,
        // 69, is step 2.
        h.processor.setCurrentPattern ("Steps", { 0, 5, 9 });
        h.setParameter (ParameterIDs::arpType, 1.0f);
        h.freezeBallsInPlace();

        h.run ({ { 100, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });

        // The host position is moved to the current clock before each forced bounce, so each
        // bounce is placed against the right point of the quarter grid.
        playHead.state = playingAt (60.0, h.clock);
        auto first = h.forceBounce();  // would play F (step 1)
        playHead.state = playingAt (60.0, h.clock);
        auto second = h.forceBounce(); // replaces it with A (step 2)
        // Neither bounce sounds at once: with quarter sync at 60 bpm, the note waits for the line
        // at sample 48000.
        EXPECT_TRUE (noteOns (first).empty());
        EXPECT_TRUE (noteOns (second).empty());

        // Let go before the line: the ball stays for its waiting note, which
        // then lasts as long as the key was held, counted from the line.
        playHead.state = playingAt (60.0, h.clock);
        h.run ({ { 0, juce::MidiMessage::noteOff (1, 60) } });
        ASSERT_EQ (h.numBalls(), 1);
        // The held length is kept here to predict where the note-off should land after the line.
        const auto release = h.ball().releaseSamples;

        // Runs blocks until one block past the first quarter line.
        while (h.clock < 48000 + 512)
        {
            playHead.state = playingAt (60.0, h.clock);
            h.run();
        }
        const auto ons = noteOns (h.everything);
        // The replaced note 65 never sounds, so only two note-ons are expected.
        ASSERT_EQ (ons.size(), 2u); // the launch and one bounce note
        EXPECT_EQ (ons[1].time, 48000);
        EXPECT_EQ (ons[1].note(), 69);

        while (h.clock < 48000 + release + 2048)
        {
            playHead.state = playingAt (60.0, h.clock);
            h.run();
        }
        int64_t offAt = -1;
        for (const auto& e : noteOffs (h.everything))
            if (e.note() == 69 && e.time > 48000)
                offAt = e.time;
        // BLOCK writes a counted-down note-off at the end of its block.
        EXPECT_GE (offAt, 48000 + release - 1);
        // The note-off may fall one sample early or anywhere up to one block late.
        EXPECT_LT (offAt, 48000 + release + 512);
        h.processor.setPlayHead (nullptr);
    }
}
