// The physics view's frames follow the display's refreshes at one frame per
// 16 ms on average, whatever the display's rate, and never in bursts.
#include "editor/FrameClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    // The times of the frames drawn over two seconds of refreshes at hz.
    std::vector<double> framesAt (double hz, double startMs = 1000.0)
    {
        FrameClock clock;
        std::vector<double> frames;
        for (double t = startMs; t < startMs + 2000.0; t += 1000.0 / hz)
            if (clock.frameDue (t))
                frames.push_back (t);
        return frames;
    }
}

TEST (FrameClockTest, EveryRefreshOfASlowDisplayAndOneFramePerIntervalOfAFastOne)
{
    // A fast display's frames each come within one refresh of their time:
    // no gap is shorter than the interval less a refresh, nor longer than
    // the interval and a refresh.
    for (const double hz : { 30.0, 60.0, 100.0, 144.0, 240.0 })
    {
        const double refreshMs = 1000.0 / hz, interval = FrameClock::intervalMs;
        const auto frames = framesAt (hz);
        const double expectedPerSecond = std::min (hz, 1000.0 / interval);
        EXPECT_NEAR ((double) frames.size() / 2.0, expectedPerSecond, 1.0) << hz << " Hz";

        for (size_t i = 1; i < frames.size(); ++i)
        {
            const double gap = frames[i] - frames[i - 1];
            if (refreshMs >= interval)
                EXPECT_NEAR (gap, refreshMs, 0.01) << hz << " Hz, frame " << i;
            else
            {
                EXPECT_GE (gap, interval - refreshMs - 0.01) << hz << " Hz, frame " << i;
                EXPECT_LE (gap, interval + refreshMs + 0.01) << hz << " Hz, frame " << i;
            }
        }
    }
}

TEST (FrameClockTest, AfterAPauseFramesResumeAtTheNormalPace)
{
    // Refreshes stop for a second (window hidden, machine busy): the next
    // refresh draws, and no catching up follows.
    FrameClock clock;
    EXPECT_TRUE (clock.frameDue (0.0));
    EXPECT_TRUE (clock.frameDue (1000.0));
    EXPECT_FALSE (clock.frameDue (1005.0));
    EXPECT_TRUE (clock.frameDue (1016.0));
    EXPECT_FALSE (clock.frameDue (1020.0));
}
