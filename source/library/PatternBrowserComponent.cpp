/*
 * Shows the pattern library as a scrolling grid of coloured buttons above a pattern builder, and
 * keeps track of which pattern is selected, which is current and whether the builder holds unsaved
 * custom steps. A button click selects and previews a pattern, and a double click or Load also
 * makes it current and closes the panel. Builder edits turn the builder into a "Custom" pattern
 * that is reported through onBuilderPatternChanged. Each change of state ends by recomputing the
 * highlights and which management buttons are enabled. Each button's colour comes from a harmonic
 * complexity score of its steps.
 */
#include "PatternBrowserComponent.h"
#include "BrowserHeader.h"

#include "PresetBrowserComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace
{
    const juce::Colour accent { 0xff20b2aa };
    constexpr int margin = 12;

    // Just ratios p/q for 1..11 semitones within the octave.
    constexpr int ratioNumerators[12]   = { 1, 16, 9, 6, 5, 4, 45, 3, 8, 5, 9, 15 };
    // Indexed by the semitone distance between two notes mod 12; p and q are the numerator and
    // denominator of that interval's ratio.
    constexpr int ratioDenominators[12] = { 1, 15, 8, 5, 4, 3, 32, 2, 5, 3, 5, 8 };

    // Beyond this many octaves the ratio no longer changes the (clamped) colour.
    constexpr int maxOctaveShift = 40;

    void styleSmallButton (juce::TextButton& button)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::darkslategrey.withAlpha ((juce::uint8) 0xd9));
        button.setColour (juce::TextButton::buttonOnColourId, accent.withAlpha ((juce::uint8) 0xb2));
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    }
}

//==============================================================================
double patternComplexity (const std::vector<int>& steps)
{
    // Rests are dropped first, so only sounding notes are compared, and fewer than two notes score
    // 0.
    std::vector<int> notes;

    for (const auto step : steps)
        if (step != PatternBuilderComponent::rest)
            notes.push_back (step);

    if (notes.size() < 2)
        return 0.0;

    // l gathers the least common multiple of every p and q, and g their greatest common divisor; g
    // starts at 0 because gcd(0, x) = x.
    std::uint64_t l = 1, g = 0;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        for (size_t j = i + 1; j < notes.size(); ++j)
        {
            const auto d = std::abs (notes[j] - notes[i]);
            auto p = (std::uint64_t) ratioNumerators[d % 12];
            const auto q = (std::uint64_t) ratioDenominators[d % 12];
            // Each whole octave in the distance doubles the numerator, so 19 semitones gives 7 mod
            // 12 with p = 3 << 1 = 6 and q = 2.
            p <<= std::min (d / 12, maxOctaveShift);

            l = std::lcm (std::lcm (l, p), q);
            g = std::gcd (std::gcd (g, p), q);
        }
    }

    // For notes 0 and 7 alone: p = 3 and q = 2, so l = 6, g = 1, and the result is log2 6 ≈ 2.58.
    const auto ratio = (double) l / (double) std::max<std::uint64_t> (g, 1);
    // The ratio is held at 1 or more, so the score is never negative.
    return std::log2 (std::max (ratio, 1.0));
}

float patternHue (const std::vector<int>& steps)
{
    // e reaches 1 when the complexity equals log2(1440), and anything above that gives the same
    // hue.
    const auto e = patternComplexity (steps) / std::log2 (1440.0);
    // The power of 1.15 slightly flattens the curve for low scores.
    const auto t = std::pow (std::min (e, 1.0), 1.15);
    // Hues therefore run from 0.16 for patterns with fewer than two notes up to 0.78 at or past
    // the cap.
    return (float) (0.16 + 0.62 * t);
}

juce::Colour patternColour (const std::vector<int>& steps)
{
    const auto mixed = juce::Colour::fromHSV (patternHue (steps), 0.8f, 0.95f, 1.0f)
                           .withAlpha ((juce::uint8) 0xdb)
                           .interpolatedWith (accent, 0.28f);

    // Each colour channel is scaled to 80% while the blended alpha is kept.
    const auto darken = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.8f); };
    return juce::Colour (darken (mixed.getRed()), darken (mixed.getGreen()), darken (mixed.getBlue()), mixed.getAlpha());
}

//==============================================================================
PatternButton::PatternButton (const juce::String& name)
    : juce::Button (name)
{
    // The browser finds and highlights buttons by this text, so it must stay the pattern's name.
    setButtonText (name);
}

void PatternButton::paintButton (juce::Graphics& g, bool, bool)
{
    // colour and isCurrent are set by the browser from outside, before it repaints the button.
    PresetButton::paintSwatch (g, getLocalBounds().toFloat(), colour, isCurrent, getButtonText(), juce::Colours::white);
}

void PatternButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick != nullptr)
        onDoubleClick();
}

//==============================================================================
PatternBrowserComponent::PatternBrowserComponent()
{
    titleLabel.setText ("Pattern: none", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    builderLabel.setText ("Pattern Builder", juce::dontSendNotification);
    builderLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    addAndMakeVisible (builderLabel);

    // Only these five are restyled here; close, load, rename and delete keep the look they already
    // have.
    for (auto* button : { &newButton, &undoButton, &skipButton, &saveButton, &helpButton })
        styleSmallButton (*button);

    for (auto* button : { &newButton, &undoButton, &skipButton, &saveButton, &closeButton, &helpButton,
                          &loadButton, &renameButton, &deleteButton })
        addAndMakeVisible (button);

    addAndMakeVisible (builder);

    // The viewport does not own content, which is a member of this component.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    // Any edit in the builder detaches it from the named pattern it was showing.
    builder.onPatternEdited = [this]
    {
        markBuilderAsCustom();
        updateManagementButtons();
    };

    // Switching MIDI entry on also counts as an edit, even before any note has come in.
    builder.onMidiEntryToggled = [this] (bool on)
    {
        if (on)
            markBuilderAsCustom();

        if (onMidiEntryChanged != nullptr)
            onMidiEntryChanged (on);

        updateManagementButtons();
    };

    newButton.onClick = [this] { newPattern(); };
    undoButton.onClick = [this] { undo(); };
    skipButton.onClick = [this] { skip(); };
    saveButton.onClick = [this]
    {
        // After an edit the selection has been cleared, so the name passed here is then empty.
        if (onSavePattern != nullptr)
            onSavePattern (selectedPatternName, builder.steps);
    };
    loadButton.onClick = [this] { loadSelectedPattern(); };
    renameButton.onClick = [this]
    {
        // Rename and delete act only on a selected pattern that is not marked as a factory
        // pattern.
        if (selectedPatternName.isNotEmpty() && ! isFactoryPattern (selectedPatternName) && onRenamePattern != nullptr)
            onRenamePattern (selectedPatternName);
    };
    deleteButton.onClick = [this]
    {
        if (selectedPatternName.isNotEmpty() && ! isFactoryPattern (selectedPatternName) && onDeletePattern != nullptr)
            onDeletePattern (selectedPatternName);
    };
    closeButton.onClick = [this] { closePanel(); };
    helpButton.onClick = [this]
    {
        // Over the panel, and at the scale the editor is drawn at.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Pattern Builder", helpText(), {}, this);
    };

    // Sets the enabled states right away, before any pattern list has been given.
    updateManagementButtons();
}

PatternBrowserComponent::~PatternBrowserComponent()
{
    // Detaches the pattern buttons from content so it holds no pointers to them when they are
    // freed.
    content.removeAllChildren();
}

juce::String PatternBrowserComponent::helpText()
{
    return "Click Edit to modify the current pattern, or New to start a new one.\n\n"
           "Add notes by clicking on the next available column on the piano roll, or tap the keyboard icon and "
           "enter notes in sequence using your MIDI device.The first note becomes the root of the pattern "
           "(the played note).The following notes define the shape of the pattern around that root. "
           "Long tap a note to delete it. Short tap coverts it to a rest note (orange dot). "
           "Replace a note by clicking a different note in the column.\n\n"
           "Undo removes the last note. Skip adds a rest. Save stores the pattern, either as a new pattern "
           "or by overwriting an existing one.";
}

//==============================================================================
void PatternBrowserComponent::setPatterns (const std::vector<PatternInfo>& library)
{
    patterns = library;
    rebuildPatternButtons();
}

void PatternBrowserComponent::rebuildPatternButtons()
{
    // The raw pointers in layoutItems and content's children are dropped before the buttons that
    // own them are freed.
    layoutItems.clear();
    content.removeAllChildren();
    patternButtons.clear();

    for (const auto& pattern : patterns)
    {
        auto button = std::make_unique<PatternButton> (pattern.name);
        button->colour = patternColour (pattern.steps);

        // The name is captured by value, so the handlers do not depend on patterns, which is
        // replaced on each setPatterns.
        const auto name = pattern.name;
        button->onClick = [this, name] { clickPattern (name); };
        button->onDoubleClick = [this, name] { doubleClickPattern (name); };

        content.addAndMakeVisible (*button);
        layoutItems.push_back ({ true, button.get() });
        patternButtons.push_back (std::move (button));
    }

    updateHighlights();
    updateManagementButtons();
    // resized also lays out the new grid and sizes content to fit it.
    resized();
    repaint();
}

PatternButton* PatternBrowserComponent::findButton (const juce::String& name) const
{
    // The match is exact and returns the first hit when names repeat.
    for (const auto& button : patternButtons)
        if (button->getButtonText() == name)
            return button.get();

    return nullptr;
}

void PatternBrowserComponent::setCurrentPatternName (const juce::String& name)
{
    currentPatternName = name;
    updateHighlights();
    updateManagementButtons();
}

void PatternBrowserComponent::setBuilderPattern (const juce::String& name, const std::vector<int>& steps)
{
    selectedPatternName = name;
    builderIsCustom = false;
    // An empty name shows as "Pattern: none".
    setTitleText (name.isNotEmpty() ? name : "none");
    builder.loadPattern (name, steps);
    updateHighlights();
    updateManagementButtons();
    repaint();
}

void PatternBrowserComponent::showBuilderPatternAsCurrent (const juce::String& name)
{
    // Unlike setBuilderPattern, the builder's steps are left as they are; only the name and state
    // become the named pattern's.
    setCurrentPatternName (name);
    selectedPatternName = name;
    builderIsCustom = false;
    setTitleText (name);
    updateHighlights();
    updateManagementButtons();
}

void PatternBrowserComponent::markBuilderAsCustom()
{
    // With the selection cleared, the highlight falls back to the current pattern name.
    builderIsCustom = true;
    selectedPatternName = {};
    setTitleText ("Custom");

    // An empty builder is not reported as a pattern.
    if (! builder.steps.empty() && onBuilderPatternChanged != nullptr)
        onBuilderPatternChanged ("Custom", builder.steps);

    updateHighlights();
    updateManagementButtons();
    repaint();
}

void PatternBrowserComponent::loadSelectedPattern()
{
    if (selectedPatternName.isEmpty())
        return;

    builderIsCustom = false;
    // The current name is set before the callback runs, so the highlight already follows it.
    currentPatternName = selectedPatternName;

    if (onPatternChosen != nullptr)
        onPatternChosen (selectedPatternName);

    selectedPatternName = {};
    updateHighlights();
    updateManagementButtons();

    // Loading always closes the panel when a close handler is set.
    if (onClose != nullptr)
        onClose();
}

void PatternBrowserComponent::updateManagementButtons()
{
    // An unknown name counts as editable, since isFactoryPattern gives false for it.
    const auto hasSelection = selectedPatternName.isNotEmpty();
    const auto stepCount = builder.steps.size();
    const auto editable = hasSelection && ! isFactoryPattern (selectedPatternName);

    loadButton.setEnabled (hasSelection);
    undoButton.setEnabled (stepCount > 0);
    // Skip adds a rest, so it is off once the builder holds maxSteps steps.
    skipButton.setEnabled (stepCount < (size_t) PatternBuilderComponent::maxSteps);
    saveButton.setEnabled (stepCount > 0);
    renameButton.setEnabled (editable);
    deleteButton.setEnabled (editable);

    for (auto* button : { &newButton, &closeButton, &helpButton })
        button->setEnabled (true);
}

void PatternBrowserComponent::updateHighlights()
{
    // The selection wins over the current pattern for highlighting, and no button is lit when both
    // are empty.
    const auto& reference = selectedPatternName.isNotEmpty() ? selectedPatternName : currentPatternName;

    for (const auto& button : patternButtons)
    {
        button->isCurrent = button->getButtonText() == reference;
        button->repaint();
    }
}

void PatternBrowserComponent::setTitleText (const juce::String& name)
{
    titleLabel.setText ("Pattern: " + name, juce::dontSendNotification);
}

bool PatternBrowserComponent::isFactoryPattern (const juce::String& name) const
{
    // Unlike the other lookups, this one ignores case and surrounding spaces, and the first
    // matching entry decides.
    for (const auto& pattern : patterns)
        if (pattern.name.equalsIgnoreCase (name.trim()))
            return pattern.isFactory;

    return false;
}

bool PatternBrowserComponent::addNoteFromMidi (int noteNumber)
{
    // While the panel is hidden, or when the builder refuses the note, the note is not used here
    // and false is returned.
    if (! isVisible() || ! builder.addMidiEntryNote (noteNumber))
        return false;

    markBuilderAsCustom();
    updateManagementButtons();
    return true;
}

//==============================================================================
void PatternBrowserComponent::newPattern()
{
    // Clears the selection but leaves currentPatternName, so the current pattern stays
    // highlighted.
    selectedPatternName = {};
    builderIsCustom = false;
    setTitleText ("New Pattern");
    builder.clearForNewPattern ("New Pattern");
    updateHighlights();
    updateManagementButtons();
    repaint();
}

void PatternBrowserComponent::undo()
{
    // A restore that leaves the steps unchanged does not mark the builder as custom.
    const auto before = builder.steps;

    if (builder.restoreLastState() && builder.steps != before)
        markBuilderAsCustom();

    updateManagementButtons();
}

void PatternBrowserComponent::skip()
{
    // Nothing changes when the builder refuses the rest.
    if (builder.appendRest())
        markBuilderAsCustom();

    updateManagementButtons();
}

void PatternBrowserComponent::closePanel()
{
    // Unsaved custom steps become the current "Custom" pattern when the panel closes.
    if (builderIsCustom && ! builder.steps.empty())
    {
        currentPatternName = "Custom";

        if (onBuilderPatternChanged != nullptr)
            onBuilderPatternChanged ("Custom", builder.steps);

        builderIsCustom = false;
    }

    if (onClose != nullptr)
        onClose();
}

void PatternBrowserComponent::clickPattern (const juce::String& name)
{
    // The selection is set even for a name missing from the library, but only a library name is
    // previewed.
    selectedPatternName = name;

    const auto inLibrary = std::any_of (patterns.begin(), patterns.end(),
                                        [&name] (const PatternInfo& p) { return p.name == name; });

    if (inLibrary)
    {
        // Only the builder's shown name changes; its steps stay as they were.
        builder.patternName = name;
        builder.repaint();

        if (onPatternPreview != nullptr)
            onPatternPreview (name);
    }

    updateHighlights();
    updateManagementButtons();
    repaint();
}

void PatternBrowserComponent::doubleClickPattern (const juce::String& name)
{
    // The preview runs before loadSelectedPattern, which then makes the pattern current and closes
    // the panel.
    selectedPatternName = name;
    updateHighlights();
    updateManagementButtons();

    if (onPatternPreview != nullptr)
        onPatternPreview (name);

    loadSelectedPattern();
}

//==============================================================================
void PatternBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xeb));
    g.setColour (accent.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 8.0f, 1.5f);
}

void PatternBrowserComponent::resized()
{
    // Every size is clamped at zero, so a tiny panel gives empty bounds rather than negative ones.
    const auto iw = std::max (getWidth() - 2 * margin, 0);
    const auto ih = std::max (getHeight() - 2 * margin, 0);
    const auto hh = std::min (ih, 28);

    BrowserHeader::layout ({ loadButton, renameButton, deleteButton, closeButton, titleLabel }, margin, iw, hh);

    // Second row: builder label, then New, Undo, Skip, Save and "i".
    auto remaining = ih - hh;
    // Each gap and row takes at most what is left, so rows shrink from the bottom up when space
    // runs short.
    const auto gap2 = std::min (remaining, 4);
    remaining -= gap2;
    const auto y2 = margin + hh + gap2;
    const auto h2 = std::min (remaining, 24);
    remaining -= h2;

    const auto labelWidth = std::min (iw, 90);
    builderLabel.setBounds (margin, y2, labelWidth, h2);
    {
        auto x = margin + labelWidth;
        // 280 is what the five buttons need: four of 6 + 54 plus 12 + 28 for help.
        auto left = std::min (std::max (iw - labelWidth, 0), 6 + 274);
        const auto bh = std::min (22, h2);
        const auto by = y2 + (h2 - bh) / 2;
        // place adds a gap and then a width, each cut to the space left, so late buttons get zero
        // width when room runs out.
        const auto place = [&x, &left, bh, by] (juce::Component* c, int gap, int wanted)
        {
            const auto g = std::min (left, gap);
            x += g;
            left -= g;
            const auto w = std::min (left, wanted);
            if (c != nullptr)
                c->setBounds (x, by, w, bh);
            x += w;
            left -= w;
        };

        place (&newButton, 6, 54);
        place (&undoButton, 6, 54);
        place (&skipButton, 6, 54);
        place (&saveButton, 6, 54);
        place (&helpButton, 12, 28);
    }

    const auto gap3 = std::min (remaining, 6);
    remaining -= gap3;
    // The builder is up to 180 tall, and the viewport takes whatever height remains.
    const auto builderHeight = std::min (remaining, 180);
    remaining -= builderHeight;
    const auto builderY = y2 + h2 + gap3;
    builder.setBounds (margin, builderY, iw, builderHeight);

    const auto gap4 = std::min (remaining, 10);
    remaining -= gap4;
    viewport.setBounds (margin, builderY + builderHeight + gap4, iw, remaining);

    layoutGrid();
}

void PatternBrowserComponent::layoutGrid()
{
    // Six columns with steps of buttonWidth + 8; a 600-wide panel gives a grid of 576 and buttons
    // of 86, so the last one ends at 5 × 94 + 86 = 556.
    const auto gridWidth = std::max (getWidth() - 2 * margin, 118);
    const auto buttonWidth = (gridWidth - 58) / 6;
    int lastRowTop = 0;

    for (size_t i = 0; i < layoutItems.size(); ++i)
    {
        const auto column = (int) (i % 6);
        lastRowTop = (int) (i / 6) * 44;
        layoutItems[i].component->setBounds (column * (buttonWidth + 8), lastRowTop, buttonWidth, 36);
    }

    // Height is at least the viewport's, and rows are 44 apart with 36-high buttons, plus 12 below
    // the last row.
    content.setSize (gridWidth - 18, std::max (lastRowTop + 48, viewport.getHeight()));
}
