/*
 * Unit tests for three timing pieces. StepClock places steps at 120 per second, scaled by a time
 * factor. SyncGrid places lines from the host's ppq and tempo, or from the app tempo.
 * TimingSettings maps the settings to and from text and XML attributes. Each test feeds exact
 * sample positions and compares whole-sample results, so any rounding drift shows as a failure.
 */
#include "engine/StepClock.h"
#include "engine/SyncGrid.h"
#include "engine/TimingSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Step k of an unbroken grid falls on ceil(k * rate / (120 * scale)).
    int64_t expectedStep (int64_t k, double rate, double scale)
    {
        // At 48 kHz and scale 1 a step is 400 samples, so step k falls at 400k. Computing each
        // step from k alone sets the reference that the clock must not drift from.
        return (int64_t) std::ceil ((double) k * rate / (120.0 * scale));
    }

    struct StepCase { double rate; float scale; };

    class StepClockGrid : public ::testing::TestWithParam<StepCase> {};

    TEST_P (StepClockGrid, StepsFallOnTheirOwnSamplesForThousandsOfSteps)
    {
        const auto c = GetParam();
        StepClock clock;
        clock.reset (c.rate, c.scale, 0);

        for (int64_t k = 1; k <= 20000; ++k)
        {
            // Comparing with the closed form for 20000 steps catches error that would build up
            // from adding rounded step lengths.
            ASSERT_EQ (clock.nextStepSample(), expectedStep (k, c.rate, (double) c.scale)) << "step " << k;
            clock.stepDone();
        }
    }

    INSTANTIATE_TEST_SUITE_P (Table, StepClockGrid, ::testing::Values (
        StepCase { 48000.0, 1.0f }, StepCase { 48000.0, 0.3f }, StepCase { 44100.0, 2.0f },
        StepCase { 44100.0, 1.27f }, StepCase { 8000.0, 2.0f }, StepCase { 384000.0, 0.1f }));

    TEST (StepClock, ATimeChangeKeepsThePartOfAStepAlreadyRun)
    {
        // 400 samples a step at scale 1; half way to the first step the
        // world runs twice as fast, so the rest of it takes 100 samples.
        StepClock clock;
        clock.reset (48000.0, 1.0f, 1000);
        // 48000/120 is 400 samples, counted from the reset sample 1000.
        ASSERT_EQ (clock.nextStepSample(), 1400);

        clock.setTimeScale (2.0f, 1200);
        EXPECT_EQ (clock.nextStepSample(), 1300);
        clock.stepDone();
        // After the change, steps are 200 samples apart, counted from 1300.
        EXPECT_EQ (clock.nextStepSample(), 1500);

        clock.setTimeScale (2.0f, 1400); // no change, no new base
        EXPECT_EQ (clock.nextStepSample(), 1500);
    }

    TEST (StepClock, NoSampleRateMeansNoSteps)
    {
        StepClock clock;
        clock.reset (0.0, 1.0f, 0);
        // With rate 0 no step length can be computed, and the clock reports the never sentinel.
        EXPECT_EQ (clock.nextStepSample(), StepClock::never);
    }

    //==========================================================================
    int64_t ceilDiv (int64_t a, int64_t b) { return (a + b - 1) / b; }

    TEST (SyncGrid, LinesOfAPlayingHostAreWholeSamplesAt90And140Bpm)
    {
        // 90 bpm at 48 kHz: a sixteenth is 8000 samples. 140 bpm: 36000/7.
        SyncGrid grid;
        HostTime host { true, true, 0.0, true, 90.0 };
        grid.beginBlock (0, 48000.0, SyncDivision::sixteenth, host, 120.0);
        EXPECT_EQ (grid.nextLineAtOrAfter (0), 0);
        EXPECT_EQ (grid.nextLineAtOrAfter (1), 8000);
        EXPECT_EQ (grid.nextLineAtOrAfter (8000), 8000);

        // A later block of the same song: the host's ppq at its start.
        host = { true, true, 512000.0 / 32000.0, true, 90.0 };
        grid.beginBlock (512000, 48000.0, SyncDivision::sixteenth, host, 120.0);
        EXPECT_EQ (grid.nextLineAtOrAfter (512001), 520000);

        for (int64_t k : { 1, 6, 7, 8, 700, 7001 })
        {
            const int64_t exact = ceilDiv (k * 36000, 7);
            // The block starts 300 samples before line k and gives the matching ppq, so the line
            // must be rounded to the same sample that ceilDiv gives. For example, k=7 lands
            // exactly on 36000.
            host = { true, true, (double) (exact - 300) * 140.0 / (48000.0 * 60.0), true, 140.0 };
            grid.beginBlock (exact - 300, 48000.0, SyncDivision::sixteenth, host, 120.0);
            EXPECT_EQ (grid.nextLineAtOrAfter (exact - 10), exact) << k;
            EXPECT_EQ (grid.nextLineAtOrAfter (exact), exact) << k;
        }
    }

    TEST (SyncGrid, TripletsAndAJumpOfTheHostsPosition)
    {
        SyncGrid grid;
        // 1/8T at 120 bpm and 48 kHz: 8000 samples.
        grid.beginBlock (0, 48000.0, SyncDivision::eighthTriplet, { true, true, 0.0, true, 120.0 }, 120.0);
        // At 120 bpm a quarter is 24000 samples, and a third of it is 8000.
        EXPECT_EQ (grid.nextLineAtOrAfter (7999), 8000);

        // The host loops back to ppq 0 at sample 100000: lines start there.
        grid.beginBlock (100000, 48000.0, SyncDivision::eighthTriplet, { true, true, 0.0, true, 120.0 }, 120.0);
        // 100000 is not a multiple of 8000, so lines here can only come from the host's jump back
        // to ppq 0.
        EXPECT_EQ (grid.nextLineAtOrAfter (100000), 100000);
        EXPECT_EQ (grid.nextLineAtOrAfter (100001), 108000);
    }

    TEST (SyncGrid, AStoppedHostGivesAFreeGridAtItsTempoElseTheAppsTempo)
    {
        SyncGrid grid;
        const HostTime stopped { false, true, 37.25, true, 90.0 };
        grid.beginBlock (1000, 48000.0, SyncDivision::quarter, stopped, 120.0);
        // The ppq of 37.25 is ignored. At 90 bpm a quarter is 32000 samples, counted from the
        // first block's start at 1000.
        EXPECT_EQ (grid.nextLineAtOrAfter (1001), 33000); // from the first block, 32000 a quarter

        // Blocks later, the same grid, whatever their size.
        grid.beginBlock (20000, 48000.0, SyncDivision::quarter, stopped, 120.0);
        // 1000 plus 2 times 32000 is 65000, so the later block keeps the first block's origin.
        EXPECT_EQ (grid.nextLineAtOrAfter (40000), 65000);

        // The tempo changes at 65000: the grid goes on from there at 120 bpm.
        grid.beginBlock (65000, 48000.0, SyncDivision::quarter, { false, false, 0.0, true, 120.0 }, 60.0);
        // The host's 120 bpm wins over the app's 60. Lines run every 24000 samples from 65000,
        // giving 89000.
        EXPECT_EQ (grid.nextLineAtOrAfter (65001), 89000);

        SyncGrid noHost;
        noHost.beginBlock (0, 48000.0, SyncDivision::quarter, {}, 60.0);
        // With no host, the app tempo of 60 gives 48000 samples a quarter from sample 0.
        EXPECT_EQ (noHost.nextLineAtOrAfter (1), 48000);
    }

    //==========================================================================
    TEST (TimingSettings, TextFormsRoundTripAndUnknownTextIsRefused)
    {
        for (auto t : { NoteTiming::block, NoteTiming::exact })
            EXPECT_EQ (Timing::noteTimingFromText (Timing::toText (t)), t);
        // Checks that each of the seven divisions from 0 to 6 survives the trip to text and back.
        for (int d = 0; d <= 6; ++d)
            EXPECT_EQ (Timing::syncDivisionFromText (Timing::toText ((SyncDivision) d)), (SyncDivision) d);

        // Text is read without regard to case.
        EXPECT_EQ (Timing::noteTimingFromText ("exact"), NoteTiming::exact);
        EXPECT_EQ (Timing::syncDivisionFromText ("1/16t"), SyncDivision::sixteenthTriplet);
        EXPECT_FALSE (Timing::noteTimingFromText ("late").has_value());
        EXPECT_FALSE (Timing::syncDivisionFromText ("1/3").has_value());
        // Tempos are clamped to 40 through 300, and NaN falls back to 120.
        EXPECT_EQ (Timing::clampTempo (10.0), 40.0);
        EXPECT_EQ (Timing::clampTempo (1000.0), 300.0);
        EXPECT_EQ (Timing::clampTempo (std::nan ("")), 120.0);
    }

    TEST (TimingSettings, AttributesAreWrittenOnlyAwayFromTheDefaults)
    {
        TimingSettings settings;
        juce::XmlElement root ("PARAMETERS");
        settings.writeAttributes (root);
        // Default settings leave the element with no attributes.
        EXPECT_EQ (root.getNumAttributes(), 0);

        settings.setSyncDivision (SyncDivision::eighthTriplet);
        settings.writeAttributes (root);
        EXPECT_EQ (root.getStringAttribute ("timing"), "BLOCK");
        EXPECT_EQ (root.getStringAttribute ("sync"), "1/8T");
        // Once any setting differs from its default, all three are written, including the default
        // timing and tempo.
        EXPECT_EQ (root.getDoubleAttribute ("tempo"), 120.0);
    }

    struct AttributeCase { const char* xml; NoteTiming timing; SyncDivision sync; double tempo; };

    class TimingAttributes : public ::testing::TestWithParam<AttributeCase> {};

    TEST_P (TimingAttributes, ReadBackOrFallBackToBlockAndOff)
    {
        const auto c = GetParam();
        TimingSettings settings;
        // The settings start away from the defaults, so a fallback to block and off, and a tempo
        // left alone, can both be seen.
        settings.setNoteTiming (NoteTiming::exact);
        settings.setSyncDivision (SyncDivision::quarter);
        settings.setAppTempo (99.0);

        const auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr);
        settings.readAttributes (*xml);
        EXPECT_EQ (settings.getNoteTiming(), c.timing);
        EXPECT_EQ (settings.getSyncDivision(), c.sync);
        EXPECT_EQ (settings.appTempo.load(), c.tempo);
    }

    INSTANTIATE_TEST_SUITE_P (Table, TimingAttributes, ::testing::Values (
        AttributeCase { "<PARAMETERS timing=\"EXACT\" sync=\"1/32\" tempo=\"141.5\"/>", NoteTiming::exact, SyncDivision::thirtySecond, 141.5 },
        AttributeCase { "<PARAMETERS/>", NoteTiming::block, SyncDivision::off, 99.0 },
        AttributeCase { "<PARAMETERS timing=\"FAST\" sync=\"1/5\" tempo=\"lots\"/>", NoteTiming::block, SyncDivision::off, 99.0 },
        AttributeCase { "<PARAMETERS timing=\"exact\" tempo=\"5000\"/>", NoteTiming::exact, SyncDivision::off, 300.0 }));
}
