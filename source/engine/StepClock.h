#pragma once

#include <cstdint>

// The physics step grid in whole samples of a clock that runs across blocks.
// Step j after the base falls on sample base + ceil((j - phase) * samplesPerStep),
// where a step is 1/120 s of world time and world time runs `timeScale` times
// as fast as the clock. Only the step counter moves between steps, so the step
// samples never depend on where blocks start and never drift. A change of
// timeScale starts a new base at that sample, keeping the part of a step
// already run.
class StepClock
{
public:
    static constexpr double stepsPerSecond = 120.0;
    static constexpr int64_t never = INT64_MAX;

    // Starts the grid at sample `now` with `progress` (0..1) of a step done.
    void reset (double sampleRate, float timeScale, int64_t now, double progress = 0.0) noexcept;

    // Follows a new time scale from sample `now` on (no change: nothing).
    void setTimeScale (float timeScale, int64_t now) noexcept;

    // The sample of the next step; never when time stands still.
    int64_t nextStepSample() const noexcept { return next; }
    // Marks the next step as made.
    void stepDone() noexcept;

    // The share of a step made since the last one, at sample now (0..1).
    double progressAt (int64_t now) const noexcept;

    float getTimeScale() const noexcept { return scale; }
    bool isReady() const noexcept { return rate > 0.0; }

private:
    void computeNext() noexcept;

    double rate = 0.0;
    float scale = 1.0f;
    double samplesPerStep = 0.0;
    int64_t base = 0;
    double phase = 0.0;
    int64_t stepsSinceBase = 0;
    int64_t next = never;
};
