/*
 * Recolours the editor's branding controls to one accent colour. setSvgButtonImage parses SVG text
 * into a drawable, turns its opaque white into the accent and hands it to a button.
 * updateBrandingButtonColours does that for each icon button in a Targets set, then sets the
 * label, the keyboard's accent, the selector boxes and the keyboard, skipping any null pointer.
 * stylePresetNameButton colours a text button from the accent and picks black or white text by
 * brightness.
 */
#include "BrandingColours.h"

#include "library/XmlFiles.h"

namespace BrandingColours
{
    bool setSvgButtonImage (juce::DrawableButton& button, const juce::String& svgText, juce::Colour accent)
    {
        // If the text does not parse, or does not make a drawable, the button keeps its old image
        // and the call returns false.
        const auto svg = XmlFiles::parseText (svgText);

        if (svg == nullptr)
            return false;

        auto drawable = juce::Drawable::createFromSVG (*svg);

        if (drawable == nullptr)
            return false;

        // Only parts drawn in exactly opaque white take the accent; every other colour in the SVG
        // stays as drawn.
        drawable->replaceColour (juce::Colour (0xffffffff), accent);
        button.setImages (drawable.get());
        button.repaint();
        return true;
    }

    void updateBrandingButtonColours (const Targets& targets, juce::Colour accent)
    {
        // The result is ignored, so an icon whose SVG fails keeps its previous look while the rest
        // are still recoloured.
        for (const auto& [button, svgText] : targets.iconButtons)
            if (button != nullptr)
                setSvgButtonImage (*button, svgText, accent);

        if (targets.brandingLabel != nullptr)
            targets.brandingLabel->setColour (juce::Label::textColourId, accent);

        if (targets.keyboardAccent != nullptr)
            *targets.keyboardAccent = accent;

        for (auto* box : targets.keyboardSelectors)
        {
            if (box == nullptr)
                continue;

            box->setColour (juce::ComboBox::outlineColourId, accent);
            box->setColour (juce::ComboBox::textColourId, accent);
            box->repaint();
        }

        if (targets.keyboard != nullptr)
            targets.keyboard->repaint();
    }

    void stylePresetNameButton (juce::TextButton& button, juce::Colour accent)
    {
        // Above a perceived brightness of 0.45 the text is black, otherwise white, so it stays
        // readable on the accent.
        const auto text = accent.getPerceivedBrightness() > 0.45f ? juce::Colours::black : juce::Colours::white;

        button.setColour (juce::TextButton::buttonColourId, accent.withAlpha ((juce::uint8) 0xf2));
        button.setColour (juce::TextButton::buttonOnColourId, accent.brighter (0.25f));
        button.setColour (juce::TextButton::textColourOffId, text);
        button.setColour (juce::TextButton::textColourOnId, text);
    }
}
