#pragma once

#include <juce_core/juce_core.h>

// The editor is laid out at 800 x 600 and drawn at a scale from 0.75 to 2
// (600 x 450 to 1600 x 1200, always 4:3). The processor keeps the last scale
// for the next editor and for the host's state; these are its rules.
namespace EditorScale
{
    inline constexpr int baseWidth = 800;
    inline constexpr int baseHeight = 600;
    inline constexpr float minimum = 0.75f;
    inline constexpr float maximum = 2.0f;

    // Where it is remembered: an attribute of the host state's root element,
    // and a key of the standalone app's settings file.
    inline constexpr const char* stateAttribute = "editor_scale";
    inline constexpr const char* settingsKey = "editorScale";

    // Within the limits; anything that is not a finite number gives 1.
    float limited (float scale) noexcept;

    // The scale a stored text means: empty, garbage or not finite gives 1,
    // a number outside the limits the nearest limit.
    float fromText (const juce::String& text);
    juce::String toText (float scale);

    // The scale at which the 800 x 600 layout fills a window of this size
    // (the smaller of the two ratios), within the limits.
    float forSize (int width, int height) noexcept;
}
