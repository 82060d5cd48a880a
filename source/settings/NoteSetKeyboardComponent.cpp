/*
 * Draws a one-octave clickable keyboard under a header holding a root combo box and a scale combo
 * box, and keeps a twelve-bit note mask with bit k for pitch class k. Choosing a root and a scale
 * rebuilds the mask through applyKeyAndScaleSelection, while clicking keys toggles single bits.
 * Mask changes go out through onNoteMaskChanged and combo-box changes through onRootScaleChanged.
 * syncFromPreset sets everything without firing onRootScaleChanged. Key rectangles are recomputed
 * from the current size, and each key's outline and label are cached until its rectangle changes.
 * Pattern steps, taken relative to the root, are drawn as dots on their keys.
 */
#include "NoteSetKeyboardComponent.h"

#include <algorithm>

namespace
{
    const char* const keyNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    struct ScaleEntry
    {
        const char* name;
        int mask;
    };

    // Masks relative to the root: bit k is k semitones above it.
    const ScaleEntry scaleMasks[NoteSetKeyboardComponent::numScales] = {
        { "Major", 0xAB5 }, { "Minor", 0x5AD }, { "Harmonic", 0x9AD }, { "Melodic", 0xAAD },
        { "Major Pent", 0x295 }, { "Minor Pent", 0x4A9 }, { "Blues", 0x4E9 }, { "Whole", 0x555 },
        { "Diminished", 0xB6D }, { "Chromatic", 0xFFF }
    };

    // Left edges of the black keys: centred on the boundary after each white key.
    float blackKeyLeft (int pitchClass) noexcept
    {
        // Counts the white keys to the left of each black key: C# 1, D# 2, F# 4, G# 5, A# 6. The
        // left edge then sits 0.28 white-key widths before that boundary.
        const int boundaryIndex = pitchClass < 5 ? (pitchClass + 1) / 2 : (pitchClass + 2) / 2;
        return NoteSetKeyboardComponent::whiteKeyWidth * ((float) boundaryIndex - 0.28f);
    }
}

NoteSetKeyboardComponent::NoteSetKeyboardComponent()
{
    // Item IDs start at 1 because a ComboBox uses ID 0 for no selection.
    comboLookAndFeel.accentColour.setSource (&accentColour);

    for (int i = 0; i < 12; ++i)
        keyBox.addItem (keyNames[i], i + 1);
    keyBox.setSelectedId (1, juce::dontSendNotification);

    for (int i = 0; i < numScales; ++i)
        scaleBox.addItem (scaleMasks[i].name, i + 1);
    scaleBox.addSeparator();
    scaleBox.addItem ("Custom", customScaleId);
    // Disabled, so users cannot pick Custom; only syncFromPreset selects it.
    scaleBox.setItemEnabled (customScaleId, false);
    scaleBox.setSelectedId (1, juce::dontSendNotification);

    for (auto* box : { &keyBox, &scaleBox })
    {
        box->setColour (juce::ComboBox::outlineColourId, accentColour);
        box->setColour (juce::ComboBox::textColourId, accentColour);
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        box->setLookAndFeel (&comboLookAndFeel);
        box->onChange = [this] { handleBoxChange(); };
        addAndMakeVisible (*box);
    }
}

// The boxes must stop using comboLookAndFeel before it is destroyed along with this component.
NoteSetKeyboardComponent::~NoteSetKeyboardComponent()
{
    keyBox.setLookAndFeel (nullptr);
    scaleBox.setLookAndFeel (nullptr);
}

int NoteSetKeyboardComponent::scaleMaskForId (int scaleId) noexcept
{
    // Any ID outside 1..numScales, including 0 for no selection, falls back to the first entry.
    if (scaleId >= 1 && scaleId <= numScales)
        return scaleMasks[scaleId - 1].mask;
    return scaleMasks[0].mask;
}

float NoteSetKeyboardComponent::headerHeight() const noexcept
{
    // Capped at 26 pixels; a shorter component gives the whole height to the header and leaves
    // zero-height keys.
    return (float) juce::jmin (getHeight(), 26);
}

void NoteSetKeyboardComponent::computeKeyRects()
{
    const float header = headerHeight();
    const float keyHeight = (float) getHeight() - header;

    for (size_t j = 0; j < whiteKeyOrder.size(); ++j)
        keyRects[(size_t) whiteKeyOrder[j]] = { whiteKeyWidth * (float) j, header, whiteKeyWidth, keyHeight };

    for (auto pitchClass : blackKeyOrder)
        keyRects[(size_t) pitchClass] = { blackKeyLeft (pitchClass), header, blackKeyWidth, 0.62f * keyHeight };
}

void NoteSetKeyboardComponent::resized()
{
    computeKeyRects();

    // The combo block hugs the right edge. At width 300 that gives x 146, key box 72, gap 10 and
    // scale box 72. At width 100 the key box is 72, the gap 10 and the scale box 18.
    const int blockWidth = juce::jmin (getWidth(), 154);
    const int x = getWidth() - blockWidth;
    const int keyWidth = juce::jmin (blockWidth, 72);
    const int gap = juce::jmin (blockWidth - keyWidth, 10);
    const int scaleWidth = juce::jmin (blockWidth - keyWidth - gap, 72);
    const int boxHeight = juce::jmin (getHeight(), 22);

    keyBox.setBounds (x, 0, keyWidth, boxHeight);
    scaleBox.setBounds (x + keyWidth + gap, 0, scaleWidth, boxHeight);
}

int NoteSetKeyboardComponent::getSelectedNoteMask() const noexcept
{
    int mask = 0;
    for (int k = 0; k < 12; ++k)
        if (selectedNotes[(size_t) k])
            mask |= 1 << k;
    return mask;
}

void NoteSetKeyboardComponent::reportNoteMask()
{
    if (onNoteMaskChanged)
    {
        const int mask = getSelectedNoteMask();
        // An empty mask is reported as 1, only pitch class 0, so listeners never receive 0.
        onNoteMaskChanged (mask != 0 ? mask : 1);
    }
}

void NoteSetKeyboardComponent::setSelectedNoteMask (int mask)
{
    // Only the low 12 bits count. A mask with none of bits 1..11 set, such as 0, 1 or 0x1000,
    // becomes 1.
    const int m = (mask & 0xFFE) != 0 ? (mask & 0xFFF) : 1;

    for (int k = 0; k < 12; ++k)
        selectedNotes[(size_t) k] = ((m >> k) & 1) != 0;

    repaint();
    reportNoteMask();
}

int NoteSetKeyboardComponent::selectedRoot() const noexcept
{
    // With no selection the ID is 0, which gives -1 and is clamped to root 0.
    return juce::jlimit (0, 11, keyBox.getSelectedId() - 1);
}

void NoteSetKeyboardComponent::applyKeyAndScaleSelection()
{
    const int root = selectedRoot();
    const int scale = scaleMaskForId (scaleBox.getSelectedId());

    int mask = 0;
    for (int k = 0; k < 12; ++k)
        if ((scale >> k) & 1)
            mask |= 1 << ((root + k) % 12);

    setSelectedNoteMask (mask);
    // The marks are rebuilt because they depend on the root, which may just have changed.
    updatePatternMarks();
    repaint();
}

void NoteSetKeyboardComponent::handleBoxChange()
{
    applyKeyAndScaleSelection();

    if (onRootScaleChanged)
        onRootScaleChanged (keyBox.getSelectedItemIndex(), scaleBox.getSelectedItemIndex());
}

void NoteSetKeyboardComponent::syncFromPreset (int rootIndex, int scaleIndex, int mask, bool custom)
{
    // Fires onNoteMaskChanged; the box updates below use dontSendNotification, so handleBoxChange
    // does not rebuild the mask from the scale.
    setSelectedNoteMask (mask);

    // Out-of-range indices give item ID 0: no selection.
    keyBox.setSelectedId (keyBox.getItemId (rootIndex), juce::dontSendNotification);

    if (custom)
        scaleBox.setSelectedId (customScaleId, juce::dontSendNotification);
    else
        scaleBox.setSelectedId (scaleBox.getItemId (scaleIndex), juce::dontSendNotification);

    repaint();
}

void NoteSetKeyboardComponent::setPatternSteps (const std::vector<int>& steps)
{
    patternSteps = steps;
    updatePatternMarks();
    repaint();
}

void NoteSetKeyboardComponent::updatePatternMarks()
{
    patternMarks.fill (false);
    const int root = selectedRoot();

    for (auto step : patternSteps)
    {
        // Steps equal to -99 leave no mark.
        if (step == -99)
            continue;

        int p = (root + step) % 12;
        // C++ % keeps the sign, so with root 0 and step -1 the result is -1, and adding 12 gives
        // 11.
        if (p < 0)
            p += 12;
        patternMarks[(size_t) p] = true;
    }
}

void NoteSetKeyboardComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.position;
    int hit = -1;

    // Black keys are tested first because they overlap the white keys beneath them.
    for (auto pitchClass : blackKeyOrder)
        if (keyRects[(size_t) pitchClass].contains (position)) { hit = pitchClass; break; }

    if (hit < 0)
        for (auto pitchClass : whiteKeyOrder)
            if (keyRects[(size_t) pitchClass].contains (position)) { hit = pitchClass; break; }

    if (hit < 0)
        return;

    auto& flag = selectedNotes[(size_t) hit];
    flag = ! flag;

    // Clicking off the only selected key turns it back on, so the mask never becomes empty.
    if (getSelectedNoteMask() == 0)
        flag = true; // the last selected key stays on

    repaint();
    reportNoteMask();
}

void NoteSetKeyboardComponent::drawKey (juce::Graphics& g, int pitchClass, juce::Colour fill, juce::Colour outline,
                                        juce::Colour labelColour, float labelFontHeight, float labelAreaHeight) const
{
    const auto& drawing = keyDrawing (pitchClass, labelFontHeight, labelAreaHeight);

    // What fillRoundedRectangle, drawRoundedRectangle and drawText draw, from
    // the kept outline and label.
    g.setColour (fill);
    g.fillPath (drawing.outline);
    g.setColour (outline);
    g.strokePath (drawing.outline, juce::PathStrokeType (1.0f));

    g.setColour (labelColour);
    // Skips laying out the glyphs when the label lies outside the area being repainted.
    if (g.clipRegionIntersects (drawing.labelArea.getSmallestIntegerContainer()))
        drawing.label.draw (g);
}

const NoteSetKeyboardComponent::KeyDrawing& NoteSetKeyboardComponent::keyDrawing (int pitchClass, float labelFontHeight,
                                                                                  float labelAreaHeight) const
{
    auto& drawing = keyDrawings[(size_t) pitchClass];
    const auto key = keyRects[(size_t) pitchClass];
    // Rebuilt only when the key's rectangle changes, or on first use. Each pitch class always gets
    // the same label sizes from drawWhiteKeys or drawBlackKeys.
    if (drawing.rect == key && ! drawing.outline.isEmpty())
        return drawing;

    drawing.rect = key;
    drawing.outline.clear();
    drawing.outline.addRoundedRectangle (key, 3.0f);

    const float labelHeight = juce::jmin (key.getHeight(), labelAreaHeight);
    // The label occupies the bottom of the key, at most labelAreaHeight tall.
    drawing.labelArea = key.withTrimmedTop (key.getHeight() - labelHeight);
    drawing.label.clear();
    drawing.label.addCurtailedLineOfText (juce::Font (labelFontHeight), keyNames[pitchClass], 0.0f, 0.0f,
                                          drawing.labelArea.getWidth(), true);
    drawing.label.justifyGlyphs (0, drawing.label.getNumGlyphs(), drawing.labelArea.getX(), drawing.labelArea.getY(),
                                 drawing.labelArea.getWidth(), drawing.labelArea.getHeight(), juce::Justification::centred);
    return drawing;
}

void NoteSetKeyboardComponent::drawWhiteKeys (juce::Graphics& g) const
{
    const auto accent = accentColour;

    for (auto pitchClass : whiteKeyOrder)
    {
        if (selectedNotes[(size_t) pitchClass])
            drawKey (g, pitchClass, accent.brighter (0.35f), accent.brighter (0.75f), juce::Colours::black, 12.0f, 20.0f);
        else
            drawKey (g, pitchClass, juce::Colours::darkgrey.darker (0.35f), juce::Colours::black.brighter (0.2f),
                     juce::Colours::white.darker (0.35f), 12.0f, 20.0f);
    }
}

void NoteSetKeyboardComponent::drawBlackKeys (juce::Graphics& g) const
{
    const auto accent = accentColour;

    for (auto pitchClass : blackKeyOrder)
    {
        if (selectedNotes[(size_t) pitchClass])
            drawKey (g, pitchClass, accent.darker (0.3f), accent.brighter (0.45f), juce::Colours::white, 10.0f, 18.0f);
        else
            drawKey (g, pitchClass, juce::Colours::black.brighter (0.08f), juce::Colours::black.brighter (0.35f),
                     juce::Colours::darkgrey.brighter (0.1f), 10.0f, 18.0f);
    }
}

void NoteSetKeyboardComponent::paint (juce::Graphics& g)
{
    // Recomputed here too, so the rectangles follow the current height even if resized has not
    // run.
    computeKeyRects();

    g.fillAll (juce::Colours::transparentBlack);
    drawWhiteKeys (g);
    drawBlackKeys (g);

    for (int p = 0; p < 12; ++p)
    {
        if (! patternMarks[(size_t) p])
            continue;

        const auto key = keyRects[(size_t) p];
        // White keys get a 7-pixel dot 10 pixels below their top; black keys get a 6-pixel dot 8
        // below.
        const bool black = std::find (blackKeyOrder.begin(), blackKeyOrder.end(), p) != blackKeyOrder.end();
        const float d = black ? 6.0f : 7.0f;
        const float left = key.getX() + key.getWidth() / 2.0f - d / 2.0f;
        const float top = key.getY() + (black ? 8.0f : 10.0f);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 115));
        // The dark halo extends 1.5 pixels beyond the dot on every side.
        g.fillEllipse (left - 1.5f, top - 1.5f, d + 3.0f, d + 3.0f);
        g.setColour (juce::Colours::orange.brighter (0.15f));
        g.fillEllipse (left, top, d, d);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 166));
        g.drawEllipse (left, top, d, d, 1.0f);
    }

    const float header = headerHeight();
    const float keyHeight = (float) getHeight() - header;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 64));
    // The half-pixel inset keeps the one-pixel frame inside the keyboard area; jmax keeps its size
    // from going negative when the component is tiny.
    g.drawRoundedRectangle (0.5f, header + 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                            juce::jmax (0.0f, keyHeight - 1.0f), 4.0f, 1.0f);
}
