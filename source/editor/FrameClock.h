#pragma once

#include <algorithm>

// Paces the physics view's frames on the display's refreshes: a display may
// refresh at 60, 100 or 144 Hz, and the view needs no more than one frame
// every intervalMs on average. The refresh nearest to a frame's time takes
// it (within half the last gap between refreshes), so a 60 Hz display gets
// every refresh and a faster one a frame within one refresh of its time.
class FrameClock
{
public:
    static constexpr double intervalMs = 16.0;

    // Whether the refresh at nowMs (a steady millisecond clock) draws a frame.
    bool frameDue (double nowMs) noexcept
    {
        const double slack = started ? std::clamp ((nowMs - lastRefreshMs) / 2.0, 0.0, intervalMs / 2.0) : 0.0;
        started = true;
        lastRefreshMs = nowMs;

        if (nowMs < nextMs - slack)
            return false;
        // After a pause the frames go on from now, without catching up.
        nextMs = (nowMs > nextMs + intervalMs ? nowMs : nextMs) + intervalMs;
        return true;
    }

private:
    double nextMs = 0.0, lastRefreshMs = 0.0;
    bool started = false;
};
