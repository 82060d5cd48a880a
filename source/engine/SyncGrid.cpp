#include "SyncGrid.h"

#include <cmath>

void SyncGrid::beginBlock (int64_t blockStart, double sampleRate, SyncDivision d, const HostTime& host, double appTempo) noexcept
{
    division = Timing::divisionInQuarters (d);
    if (division <= 0.0)
        division = 0.25;

    const bool hostTempo = host.hasBpm && std::isfinite (host.bpm) && host.bpm > 0.0;
    const double bpm = hostTempo ? juce::jlimit (1.0, 1000.0, host.bpm) : Timing::clampTempo (appTempo);
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;

    if (host.playing && host.hasPpq && std::isfinite (host.ppq))
    {
        // The host's own musical time; a jump (a loop, a relocation) simply
        // gives other lines from this block on.
        quarter = rate * 60.0 / bpm;
        originSample = blockStart;
        originPpq = host.ppq;
        freeRunning = false;
        return;
    }

    if (! freeRunning || rate != freeRate)
    {
        quarter = rate * 60.0 / bpm;
        originSample = blockStart;
        originPpq = 0.0;
        freeRunning = true;
        freeTempo = bpm;
        freeRate = rate;
        return;
    }

    if (bpm != freeTempo)
    {
        // Carry on from where the grid stands, at the new tempo.
        originPpq = ppqAt (blockStart);
        originSample = blockStart;
        quarter = rate * 60.0 / bpm;
        freeTempo = bpm;
    }
}

int64_t SyncGrid::sampleOfLine (int64_t line) const noexcept
{
    // A line falls on the first whole sample at or after its exact time; the
    // small tolerance keeps lines that are whole samples on themselves.
    const double exact = ((double) line * division - originPpq) * quarter;
    return originSample + (int64_t) std::ceil (exact - 1.0e-6);
}

int64_t SyncGrid::nextLineAtOrAfter (int64_t t) const noexcept
{
    auto line = (int64_t) std::floor (ppqAt (t) / division - 1.0e-9);
    while (sampleOfLine (line) < t)
        ++line;
    return sampleOfLine (line);
}
