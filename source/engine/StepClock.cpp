#include "StepClock.h"

#include <algorithm>
#include <cmath>

void StepClock::reset (double sampleRate, float timeScale, int64_t now, double progress) noexcept
{
    rate = sampleRate;
    scale = timeScale;
    samplesPerStep = (rate > 0.0 && timeScale > 0.0f && std::isfinite (timeScale))
                         ? rate / (stepsPerSecond * (double) timeScale)
                         : 0.0;
    base = now;
    phase = std::isfinite (progress) ? std::clamp (progress, 0.0, 0.999999) : 0.0;
    stepsSinceBase = 0;
    computeNext();
}

void StepClock::setTimeScale (float timeScale, int64_t now) noexcept
{
    if (timeScale == scale)
        return;

    reset (rate, timeScale, now, progressAt (now));
}

double StepClock::progressAt (int64_t now) const noexcept
{
    if (samplesPerStep <= 0.0)
        return phase;

    // Steps of world time since the base, minus the whole steps made.
    const double done = (double) (now - base) / samplesPerStep + phase - (double) stepsSinceBase;
    return std::clamp (done, 0.0, 0.999999);
}

void StepClock::stepDone() noexcept
{
    ++stepsSinceBase;
    computeNext();
}

void StepClock::computeNext() noexcept
{
    if (samplesPerStep <= 0.0)
    {
        next = never;
        return;
    }

    // Whole-sample step times stay whole: rate over steps per second is
    // divided last, and a rounding crumb never pushes a step a sample late.
    const double stepsDone = (double) (stepsSinceBase + 1) - phase;
    const double offset = std::ceil (stepsDone * rate / (stepsPerSecond * (double) scale) - 1.0e-7);
    next = base + std::max<int64_t> (0, (int64_t) offset);
}
