/*
 * Keeps the editor scale within 0.75 to 2: stored text is parsed strictly, and window sizes map to
 * the smaller of the two ratios, so every path ends inside the limits.
 */
#include "EditorScale.h"

#include <charconv>
#include <cmath>
#include <string>

namespace EditorScale
{
    float limited (float scale) noexcept
    {
        if (! std::isfinite (scale))
            return 1.0f;
        return juce::jlimit (minimum, maximum, scale);
    }

    float fromText (const juce::String& text)
    {
        // The whole text must be one number, read whatever the locale.
        const auto utf8 = text.trim().toStdString();
        const char* first = utf8.c_str();
        const char* last = first + utf8.size();

        double value = 0.0;
        // from_chars ignores the locale, so "1,5" stops at the comma, end != last rejects it, and
        // the result is 1.
        const auto [end, error] = std::from_chars (first, last, value);
        if (first == last || error != std::errc() || end != last || ! std::isfinite (value))
            return 1.0f;

        return (float) juce::jlimit ((double) minimum, (double) maximum, value);
    }

    juce::String toText (float scale)
    {
        return juce::String (limited (scale));
    }

    float forSize (int width, int height) noexcept
    {
        // For example, 1000 x 600 gives min(1.25, 1.0) = 1.0, so the layout fills the height
        // without passing either edge.
        return limited (juce::jmin ((float) width / (float) baseWidth, (float) height / (float) baseHeight));
    }
}
