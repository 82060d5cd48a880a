/*
 * Shows the .xml presets of a folder as coloured buttons in a scrolling grid, passing Load,
 * Rename, Delete and Close actions to callbacks set by the owner. refreshPresetList reads each
 * file's ui_colour and sorts by colour text, then name; rebuildPresetButtons turns the sorted list
 * into buttons, with a divider wherever the colour changes, and layoutGrid places them in rows. A
 * selected name set by clicks and a current name set by the owner are tracked apart; the highlight
 * follows the selection when there is one. Double-clicking a button, like Load, asks the owner to
 * load and then close.
 */
#include "PresetBrowserComponent.h"
#include "BrowserHeader.h"
#include "XmlFiles.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Used when a preset has no readable colour, and for the browser's border.
    const juce::Colour fallbackColour { 0xff20b2aa };

    constexpr int margin = 12;
    constexpr int buttonHeight = 36;
    // One pixel more than buttonHeight, leaving a 1 px gap between rows.
    constexpr int rowPitch = 37;
    constexpr int columnGap = 8;
    constexpr int dividerHeight = 2;
    // Width kept free for the vertical scroll bar so it does not cover the buttons.
    constexpr int scrollBarRoom = 18;
}

//==============================================================================
PresetButton::PresetButton (const juce::String& name)
    : juce::Button (name)
{
    setButtonText (name);
}

juce::Colour PresetButton::textColourFor (juce::Colour background)
{
    const auto r = background.getFloatRed();
    const auto g = background.getFloatGreen();
    const auto b = background.getFloatBlue();
    // Weighted perceived brightness: pure yellow gives sqrt(0.241 + 0.691) ≈ 0.97 and gets black
    // text, while pure blue gives sqrt(0.068) ≈ 0.26 and gets white text.
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness > 0.45f ? juce::Colours::black : juce::Colours::white;
}

void PresetButton::paintSwatch (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour swatchColour,
                                bool current, const juce::String& text, juce::Colour textColour)
{
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    // The current swatch gets a light outer ring and a dark inner ring in the 7.5 px margin, so
    // the marker shows against both light and dark swatches.
    if (current)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xf2));
        g.drawRoundedRectangle (1.5f, 1.5f, w - 3.0f, h - 3.0f, 9.0f, 3.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd9));
        g.drawRoundedRectangle (4.5f, 4.5f, w - 9.0f, h - 9.0f, 7.0f, 2.0f);
    }

    g.setColour (swatchColour.withAlpha ((juce::uint8) 0xf7));
    g.fillRoundedRectangle (7.5f, 7.5f, w - 15.0f, h - 15.0f, 7.0f);

    g.setColour (textColour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The text box sits inside the swatch and its size is clamped at zero so tiny buttons get no
    // negative sizes; drawFittedText keeps the name to one line.
    g.drawFittedText (text, 14, 10,
                      std::max (0, juce::roundToInt (w - 15.0f) - 12),
                      std::max (0, juce::roundToInt (h - 15.0f) - 4),
                      juce::Justification::centred, 1);
}

void PresetButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Hover and press states are ignored; only isCurrent changes the look.
    paintSwatch (g, getLocalBounds().toFloat(), colour, isCurrent, getButtonText(), textColourFor (colour));
}

void PresetButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick != nullptr)
        onDoubleClick();
}

//==============================================================================
PresetBrowserComponent::PresetBrowserComponent()
{
    // Passing false means the viewport does not delete content, which is a member of this class.
    viewport.setViewedComponent (&content, false);
    // Vertical only, since layoutGrid fits content to the viewport width minus scrollBarRoom.
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    titleLabel.setText ("PRESETS", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (titleLabel);

    for (auto* button : { &loadButton, &renameButton, &deleteButton, &closeButton })
        addAndMakeVisible (button);

    // Load does nothing without a selection; otherwise it reports the name and then asks to close,
    // even when no load callback is set.
    loadButton.onClick = [this]
    {
        if (selectedPresetName.isEmpty())
            return;

        if (onLoadPreset != nullptr)
            onLoadPreset (selectedPresetName);

        if (onClose != nullptr)
            onClose();
    };

    renameButton.onClick = [this]
    {
        if (selectedPresetName.isNotEmpty() && onRenamePreset != nullptr)
            onRenamePreset (selectedPresetName);
    };

    deleteButton.onClick = [this]
    {
        if (selectedPresetName.isNotEmpty() && onDeletePreset != nullptr)
            onDeletePreset (selectedPresetName);
    };

    closeButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };

    // Run once so Load, Rename and Delete start disabled while nothing is selected.
    updateButtonStates();
}

PresetBrowserComponent::~PresetBrowserComponent()
{
    // Children are detached before the buttons and dividers this class owns are destroyed, so
    // content keeps no pointers to them.
    content.removeAllChildren();
}

juce::Colour PresetBrowserComponent::readPresetColour (const juce::File& file)
{
    const auto xml = XmlFiles::readFile (file);

    if (xml == nullptr)
        return fallbackColour;

    const juce::XmlElement* element = xml.get();

    // Accepts a PARAMETERS root or the first PARAMETERS child; with neither, the attribute is read
    // from the root itself.
    if (! xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
    {
        for (auto* child : xml->getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase ("PARAMETERS"))
            {
                element = child;
                break;
            }
        }
    }

    const auto text = element->getStringAttribute ("ui_colour");
    // An unreadable file and a missing attribute both give fallbackColour, so such presets sort
    // into one group.
    return text.isNotEmpty() ? juce::Colour::fromString (text) : fallbackColour;
}

bool PresetBrowserComponent::comesBefore (const PresetInfo& a, const PresetInfo& b)
{
    // Comparing colour text keeps equal colours next to each other, which rebuildPresetButtons
    // relies on to place one divider per colour change; names break ties, ignoring case.
    const auto order = a.colour.toString().compare (b.colour.toString());

    if (order != 0)
        return order < 0;

    return a.name.compareIgnoreCase (b.name) < 0;
}

void PresetBrowserComponent::refreshPresetList()
{
    presets.clear();

    if (presetFolder.isDirectory())
    {
        // Only .xml files directly in the folder are listed; a missing folder still rebuilds,
        // which clears old buttons.
        for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, "*.xml"))
            presets.push_back ({ file.getFileNameWithoutExtension(), file, readPresetColour (file) });
    }

    std::sort (presets.begin(), presets.end(), comesBefore);
    rebuildPresetButtons();
}

void PresetBrowserComponent::rebuildPresetButtons()
{
    // layoutItems holds raw pointers into presetButtons and dividers, so it is cleared and the
    // children detached before those owners release them.
    layoutItems.clear();
    content.removeAllChildren();
    presetButtons.clear();
    dividers.clear();

    juce::String previousColourText;

    for (const auto& preset : presets)
    {
        const auto colourText = preset.colour.toString();

        // A divider goes before the first button of each new colour but never before the very
        // first button; colours A, A, B give button, button, divider, button.
        if (previousColourText.isNotEmpty() && previousColourText != colourText)
        {
            auto divider = std::make_unique<ColourDividerComponent> (preset.colour);
            content.addAndMakeVisible (*divider);
            layoutItems.push_back ({ false, divider.get() });
            dividers.push_back (std::move (divider));
        }

        previousColourText = colourText;

        auto button = std::make_unique<PresetButton> (preset.name);
        button->colour = preset.colour;

        const auto name = preset.name;
        // The name is captured by value so each callback keeps its own name after presets is
        // rebuilt.
        button->onClick = [this, name] { selectPreset (name); };
        button->onDoubleClick = [this, name]
        {
            selectPreset (name);

            if (onLoadPreset != nullptr)
                onLoadPreset (name);

            if (onClose != nullptr)
                onClose();
        };

        content.addAndMakeVisible (*button);
        layoutItems.push_back ({ true, button.get() });
        presetButtons.push_back (std::move (button));
    }

    updateHighlights();
    updateButtonStates();
    // Called directly so new items get positions without waiting for a size change.
    resized();
    repaint();
}

void PresetBrowserComponent::setCurrentPresetName (const juce::String& name)
{
    currentPresetName = name;

    // The current name seeds the selection only when nothing is selected; an earlier click is
    // kept.
    if (selectedPresetName.isEmpty())
        selectedPresetName = name;

    updateHighlights();
    updateButtonStates();
}

void PresetBrowserComponent::selectPreset (const juce::String& name)
{
    selectedPresetName = name;
    updateHighlights();
    updateButtonStates();
}

PresetButton* PresetBrowserComponent::findButton (const juce::String& name) const
{
    // Exact, case-sensitive match on the button text; the first match is returned.
    for (const auto& button : presetButtons)
        if (button->getButtonText() == name)
            return button.get();

    return nullptr;
}

void PresetBrowserComponent::updateHighlights()
{
    const auto& reference = selectedPresetName.isNotEmpty() ? selectedPresetName : currentPresetName;

    for (const auto& button : presetButtons)
    {
        button->isCurrent = button->getButtonText() == reference;
        button->repaint();
    }
}

void PresetBrowserComponent::updateButtonStates()
{
    const auto hasSelection = selectedPresetName.isNotEmpty();
    loadButton.setEnabled (hasSelection);
    renameButton.setEnabled (hasSelection);
    // A preset named Default, in any case, cannot be deleted from here.
    deleteButton.setEnabled (hasSelection && ! selectedPresetName.equalsIgnoreCase ("Default"));
}

void PresetBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.setColour (fallbackColour.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 8.0f, 1.5f);
}

void PresetBrowserComponent::resized()
{
    const auto iw = std::max (getWidth() - 2 * margin, 0);
    const auto ih = std::max (getHeight() - 2 * margin, 0);
    // The header row is at most 28 px high and shrinks with the component.
    const auto hh = std::min (ih, 28);

    BrowserHeader::layout ({ loadButton, renameButton, deleteButton, closeButton, titleLabel }, margin, iw, hh);

    // The gap is at most 8 px and never more than the height left, so the viewport height stays
    // non-negative.
    const auto gap = std::min (ih - hh, 8);
    viewport.setBounds (margin, margin + hh + gap, iw, ih - hh - gap);

    layoutGrid();
}

void PresetBrowserComponent::layoutGrid()
{
    // The floor of 118 keeps contentWidth at least 100, and columns is held at one or more.
    const auto gridWidth = std::max (getWidth() - 2 * margin, 118);
    const auto contentWidth = gridWidth - scrollBarRoom;
    const auto columns = std::max (1, contentWidth / 130);
    // A 600 px wide browser gives gridWidth 576, contentWidth 558, four columns and buttons (576 -
    // 32 - 10) / 4 = 133 px wide.
    const auto buttonWidth = (gridWidth - columnGap * columns - 10) / columns;

    int x = 0, y = 0, column = 0, lastRowTop = 0;

    for (const auto& item : layoutItems)
    {
        if (item.isButton)
        {
            item.component->setBounds (x, y, buttonWidth, buttonHeight);
            lastRowTop = y;
            x += buttonWidth + columnGap;

            if (++column == columns)
            {
                column = 0;
                x = 0;
                y += rowPitch;
            }
        }
        else
        {
            // A divider always starts on a fresh row, ending a partly filled row first, and spans
            // the whole content width.
            if (column > 0)
            {
                column = 0;
                x = 0;
                y += rowPitch;
            }

            item.component->setBounds (0, y, contentWidth, dividerHeight);
            y += dividerHeight;
        }
    }

    // 41 px below lastRowTop covers the 36 px button with 5 px to spare; the height is at least
    // the viewport's so the content fills it.
    content.setSize (contentWidth, std::max (lastRowTop + 41, viewport.getHeight()));
}
