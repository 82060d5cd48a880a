#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// How bounce notes are placed in time.
enum class NoteTiming : int
{
    block = 0, // one physics pass per block, bounce notes at the block's start + 8
    exact = 1  // every step at its own sample, the same output at every block size
};

// The grid bounce notes wait for; off plays them as they come.
enum class SyncDivision : int
{
    off = 0, quarter, eighth, sixteenth, thirtySecond, eighthTriplet, sixteenthTriplet
};

namespace Timing
{
    inline constexpr double minTempo = 40.0, maxTempo = 300.0, defaultTempo = 120.0;

    // Captions, also the text form in presets and host state.
    juce::StringArray noteTimingNames();   // "BLOCK", "EXACT"
    juce::StringArray syncDivisionNames(); // "Off", "1/4", ... "1/16T"

    juce::String toText (NoteTiming);
    juce::String toText (SyncDivision);
    // Unknown text gives nothing (case is ignored).
    std::optional<NoteTiming> noteTimingFromText (const juce::String&);
    std::optional<SyncDivision> syncDivisionFromText (const juce::String&);

    // Length of one grid step in quarter notes; 0 for off.
    double divisionInQuarters (SyncDivision) noexcept;

    double clampTempo (double bpm) noexcept;
}

// The timing settings: written on the message thread (settings panel, state,
// presets), read by the audio thread once per block.
struct TimingSettings
{
    std::atomic<int> noteTiming { (int) NoteTiming::block };
    std::atomic<int> syncDivision { (int) SyncDivision::off };
    // The tempo of the grid when the host gives none (the standalone app).
    std::atomic<double> appTempo { Timing::defaultTempo };

    NoteTiming getNoteTiming() const noexcept;
    SyncDivision getSyncDivision() const noexcept;
    void setNoteTiming (NoteTiming t) noexcept { noteTiming = (int) t; }
    void setSyncDivision (SyncDivision d) noexcept { syncDivision = (int) d; }
    void setAppTempo (double bpm) noexcept { appTempo = Timing::clampTempo (bpm); }

    bool isDefault() const noexcept;

    // Attributes "timing", "sync" and "tempo" of a preset or state root.
    // Written only when something differs from BLOCK, Off and 120 bpm, so
    // that files saved with the defaults stay as they always were.
    void writeAttributes (juce::XmlElement& root) const;
    // Absent or unknown timing and sync load as BLOCK and Off; an absent or
    // unreadable tempo leaves the tempo as it is.
    void readAttributes (const juce::XmlElement& root) noexcept;

    static constexpr const char* timingAttribute = "timing";
    static constexpr const char* syncAttribute = "sync";
    static constexpr const char* tempoAttribute = "tempo";
};
