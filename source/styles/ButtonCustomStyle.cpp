/*
 * Draws text buttons in the accent colour: a rounded background fill with an outline, both
 * stronger when the button is toggled on, and centred text that turns black when on. Outline paths
 * are kept in a small ring keyed by rectangle, and the font is cached by button height, so
 * repeated paints at the same sizes reuse them.
 */
#include "ButtonCustomStyle.h"

juce::Colour ButtonCustomStyle::fillColourFor (juce::Colour accent, bool on, bool highlighted, bool down)
{
    // The accent's own alpha is discarded, then hover brightens and press darkens it; only the
    // final alpha depends on the toggle, 191 when on and 31 when off.
    auto fill = accent.withAlpha ((juce::uint8) 255);
    if (highlighted)
        fill = fill.brighter (0.12f);
    if (down)
        fill = fill.darker (0.15f);
    return fill.withAlpha ((juce::uint8) (on ? 191 : 31));
}

void ButtonCustomStyle::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto accent = accentColour.get();
    const bool on = button.getToggleState();
    // Inset by half a pixel so a 1-pixel stroke lands on pixel centres; jmax stops a zero-sized
    // button from producing a negative size.
    const juce::Rectangle<float> rect (0.5f, 0.5f,
                                       juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                       juce::jmax (0.0f, (float) button.getHeight() - 1.0f));

    // What fillRoundedRectangle and drawRoundedRectangle draw, from a kept outline.
    const auto& outline = outlineFor (rect);
    g.setColour (fillColourFor (accent, on, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillPath (outline);

    if (on)
    {
        g.setColour (accent.brighter (0.45f));
        g.strokePath (outline, juce::PathStrokeType (1.5f));
    }
    else
    {
        g.setColour (accent.withAlpha ((juce::uint8) 115));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }
}

const juce::Path& ButtonCustomStyle::outlineFor (juce::Rectangle<float> rect)
{
    // The returned reference stays valid only until its slot is overwritten, after outlines.size()
    // further new rectangles, so callers use it at once.
    for (const auto& kept : outlines)
        if (kept.rect == rect && ! kept.path.isEmpty())
            return kept.path;

    auto& slot = outlines[nextOutline];
    // Slots are reused round-robin, the oldest first.
    nextOutline = (nextOutline + 1) % outlines.size();
    slot.rect = rect;
    slot.path.clear();
    slot.path.addRoundedRectangle (rect, 3.0f);
    return slot.path;
}

void ButtonCustomStyle::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    // One cache is shared by all buttons, so the font is rebuilt only when a button of a different
    // height is drawn.
    if (buttonFontHeight != button.getHeight())
    {
        buttonFont = getTextButtonFont (button, button.getHeight());
        buttonFontHeight = button.getHeight();
    }
    g.setFont (buttonFont);

    auto colour = button.getToggleState() ? juce::Colours::black
                                          : accentColour.get().withAlpha ((juce::uint8) 191);
    // Disabled text keeps 40% of its alpha and pressed text 75%; disabled wins over pressed.
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.4f);
    else if (shouldDrawButtonAsDown)
        colour = colour.withMultipliedAlpha (0.75f);

    g.setColour (colour);
    // Drawn on one line only; drawFittedText squeezes or shortens text that does not fit.
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1);
}
