/*
 * Maps the timing enums to and from their captions, gives each grid division its length in quarter
 * notes, and reads and writes the timing attributes of a preset or state root. The atomics are
 * read through getters that turn any unknown stored number into the default, so the audio thread
 * always gets a valid enum. Writing is skipped altogether when every setting is at its default.
 */
#include "TimingSettings.h"

namespace Timing
{
    juce::StringArray noteTimingNames() { return { "BLOCK", "EXACT" }; }
    juce::StringArray syncDivisionNames() { return { "Off", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T" }; }

    juce::String toText (NoteTiming t)
    {
        // The index is clamped, so a value cast from outside the enum still gets a caption instead
        // of indexing past the array.
        return noteTimingNames()[juce::jlimit (0, 1, (int) t)];
    }

    juce::String toText (SyncDivision d)
    {
        return syncDivisionNames()[juce::jlimit (0, 6, (int) d)];
    }

    std::optional<NoteTiming> noteTimingFromText (const juce::String& text)
    {
        // The second argument makes the match ignore case, and the found index is the enum value
        // because the captions are listed in enum order.
        const int index = noteTimingNames().indexOf (text.trim(), true);
        if (index < 0)
            return {};
        return (NoteTiming) index;
    }

    std::optional<SyncDivision> syncDivisionFromText (const juce::String& text)
    {
        const int index = syncDivisionNames().indexOf (text.trim(), true);
        if (index < 0)
            return {};
        return (SyncDivision) index;
    }

    double divisionInQuarters (SyncDivision d) noexcept
    {
        switch (d)
        {
            case SyncDivision::quarter:          return 1.0;
            case SyncDivision::eighth:           return 0.5;
            case SyncDivision::sixteenth:        return 0.25;
            case SyncDivision::thirtySecond:     return 0.125;
            // A triplet division fits three lines into the span of two plain ones, so 1/8T is 2 ×
            // 0.5 / 3 = 1/3 of a quarter.
            case SyncDivision::eighthTriplet:    return 1.0 / 3.0;
            case SyncDivision::sixteenthTriplet: return 1.0 / 6.0;
            case SyncDivision::off:
            default:                             return 0.0;
        }
    }

    double clampTempo (double bpm) noexcept
    {
        if (! std::isfinite (bpm))
            return defaultTempo;
        return juce::jlimit (minTempo, maxTempo, bpm);
    }
}

NoteTiming TimingSettings::getNoteTiming() const noexcept
{
    // Any stored number other than exact reads as block.
    return noteTiming.load() == (int) NoteTiming::exact ? NoteTiming::exact : NoteTiming::block;
}

SyncDivision TimingSettings::getSyncDivision() const noexcept
{
    const int d = syncDivision.load();
    // Numbers outside off..sixteenthTriplet read as off, so a bad stored value turns the grid off.
    return d >= 0 && d <= (int) SyncDivision::sixteenthTriplet ? (SyncDivision) d : SyncDivision::off;
}

bool TimingSettings::isDefault() const noexcept
{
    // The tempo is compared exactly, so any tempo other than 120 counts as a change.
    return getNoteTiming() == NoteTiming::block && getSyncDivision() == SyncDivision::off
        && appTempo.load() == Timing::defaultTempo;
}

void TimingSettings::writeAttributes (juce::XmlElement& root) const
{
    if (isDefault())
        return;

    root.setAttribute (timingAttribute, Timing::toText (getNoteTiming()));
    root.setAttribute (syncAttribute, Timing::toText (getSyncDivision()));
    root.setAttribute (tempoAttribute, appTempo.load());
}

void TimingSettings::readAttributes (const juce::XmlElement& root) noexcept
{
    // A missing attribute reads as an empty string, which matches no caption and so falls back to
    // the default.
    setNoteTiming (Timing::noteTimingFromText (root.getStringAttribute (timingAttribute)).value_or (NoteTiming::block));
    setSyncDivision (Timing::syncDivisionFromText (root.getStringAttribute (syncAttribute)).value_or (SyncDivision::off));

    const auto tempoText = root.getStringAttribute (tempoAttribute).trim();
    // Only number-like text is read, and setAppTempo clamps it: "500" becomes 300 and "10" becomes
    // 40.
    if (tempoText.isNotEmpty() && tempoText.containsOnly ("0123456789.+-eE"))
        setAppTempo (tempoText.getDoubleValue());
}
