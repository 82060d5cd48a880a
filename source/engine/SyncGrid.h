#pragma once

#include "TimingSettings.h"

#include <cstdint>

// What the host says about its musical time at the start of a block.
struct HostTime
{
    bool playing = false;
    bool hasPpq = false;
    double ppq = 0.0;
    bool hasBpm = false;
    double bpm = 0.0;
};

// The lines of the tempo grid as samples of the running clock. While the
// host plays and gives its position, the lines are those of its musical
// time (ppq and tempo at the block's start). Otherwise a free-running grid
// at the host's tempo, or at the app's tempo when the host gives none; it
// starts when it is first needed and keeps its phase across blocks, tempo
// changes continuing from where the grid stands.
class SyncGrid
{
public:
    void reset() noexcept { freeRunning = false; }

    // Call at every block start while a division is chosen.
    void beginBlock (int64_t blockStart, double sampleRate, SyncDivision, const HostTime&, double appTempo) noexcept;

    // The first line at or after sample t.
    int64_t nextLineAtOrAfter (int64_t t) const noexcept;

    double samplesPerQuarter() const noexcept { return quarter; }

private:
    double ppqAt (int64_t sample) const noexcept { return originPpq + (double) (sample - originSample) / quarter; }
    int64_t sampleOfLine (int64_t line) const noexcept;

    double division = 0.25;   // quarters per line
    double quarter = 24000.0; // samples per quarter note
    int64_t originSample = 0;
    double originPpq = 0.0;

    bool freeRunning = false;
    double freeTempo = 0.0;
    double freeRate = 0.0;
};
