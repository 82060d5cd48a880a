/*
 * Builds, colours and lays out the settings overlay. The mod-wheel and bounce boxes are bound to
 * the parameter tree through attachments, while the collision and split buttons keep their state
 * in this component's flags and report changes through callbacks. The accent colour is shared two
 * ways: the combo look-and-feel reads it through a pointer at every draw, but the other controls
 * get it copied into their colour IDs, so setAccentColour must copy it again. The timing, sync and
 * tempo controls have no attachment: showTiming sets them silently, and their change handlers
 * report only user edits. The hosted panel pointers are only given bounds here, in resized.
 */
#include "SettingsComponent.h"

#include "engine/Parameters.h"

namespace
{
    // A slightly dimmed white shared by every row label and the split label; it stays the same
    // when the accent changes.
    const juce::Colour rowTextColour = juce::Colours::white.darker (0.15f);

    // Derives all four button colours from the accent: the off fill is darker by offDarker, the on
    // fill darker by onDarker, and the off text brighter by textBrighter, while the on text is
    // always black.
    void colourTextButton (juce::TextButton& button, juce::Colour accent,
                           float offDarker, float onDarker, float textBrighter)
    {
        button.setColour (juce::TextButton::buttonColourId, accent.darker (offDarker));
        button.setColour (juce::TextButton::buttonOnColourId, accent.darker (onDarker));
        button.setColour (juce::TextButton::textColourOffId, accent.brighter (textBrighter));
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    }

    // The transparent background leaves the fill to drawComboBox, which paints its own darkened
    // accent.
    void colourComboBox (juce::ComboBox& box, juce::Colour accent)
    {
        box.setColour (juce::ComboBox::outlineColourId, accent);
        box.setColour (juce::ComboBox::textColourId, accent);
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    }
}

//==============================================================================
void SettingsComponent::SettingsComboLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool,
                                                               int, int, int, int, juce::ComboBox& box)
{
    // Reads the accent through the pointer set in the constructor, so a colour change shows at the
    // next draw without touching the look-and-feel; lightseagreen is used while no pointer is set.
    // Writing textColourId here keeps the box's text in the current accent at every draw.
    const auto colour = accent != nullptr ? *accent : juce::Colours::lightseagreen;
    box.setColour (juce::ComboBox::textColourId, colour);

    const auto w = (float) box.getWidth();
    const auto h = (float) box.getHeight();
    // The fill is the accent darkened by 0.65 and the outline the accent brightened. The
    // half-pixel inset keeps the 1 px stroke inside the bounds, and jmax stops a negative size on
    // a box under 1 px. The arrow-button arguments are ignored, so no arrow is drawn.
    g.setColour (colour.darker (0.65f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (colour.brighter (0.25f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);
}

void SettingsComponent::SettingsComboLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text spans the whole box less 4 px on each side, because no arrow area is reserved.
    label.setBounds (4, 0, box.getWidth() - 8, box.getHeight());

    // Justification is changed and the label repainted only when it differs, so repeated layouts
    // do not repaint each time.
    if (label.getJustificationType() != juce::Justification::centred)
    {
        label.setJustificationType (juce::Justification::centred);
        label.repaint();
    }
}

//==============================================================================
SettingsComponent::SettingsComponent (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree)
{
    // The look-and-feel keeps a pointer to this member, and both live inside this component, so
    // the pointer stays valid for as long as the boxes can draw.
    comboLookAndFeel.accent = &accentColour;

    // Clicks must not flip the toggle state on their own; for the split buttons it is set only by
    // showSplitState, from the flags.
    for (auto* button : { &splitLeftButton, &splitRightButton, &collisionButton, &closeButton })
        button->setClickingTogglesState (false);

    titleLabel.setText ("Settings", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, accentColour);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    addAndMakeVisible (titleLabel);

    splitLabel.setText ("Split", juce::dontSendNotification);
    splitLabel.setJustificationType (juce::Justification::centred);
    splitLabel.setColour (juce::Label::textColourId, rowTextColour);
    splitLabel.setFont (juce::Font (13.0f, juce::Font::plain));
    addAndMakeVisible (splitLabel);

    const std::pair<juce::Label*, const char*> rowLabels[] {
        { &modWheelLabel, "Assign Mod Wheel" },
        { &maxBouncesLabel, "Max Bounces" },
        { &collisionLabel, "Ball Collisions" },
    };
    for (const auto& [label, text] : rowLabels)
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredRight);
        label->setColour (juce::Label::textColourId, rowTextColour);
        label->setFont (juce::Font (13.0f, juce::Font::plain));
        addAndMakeVisible (*label);
    }

    // Item IDs start at 1 because a ComboBox uses 0 for "nothing selected". The attachments map
    // item positions to the parameter, so these lists must keep the parameter's order.
    modWheelBox.addItemList (modWheelModeNames(), 1);
    maxBouncesBox.addItemList ({ "2", "3", "4", "5", "6", "7", "8", "12", "999" }, 1);
    for (auto* box : { &modWheelBox, &maxBouncesBox })
    {
        box->setLookAndFeel (&comboLookAndFeel);
        colourComboBox (*box, accentColour);
        addAndMakeVisible (*box);
    }
    // The attachments are made after the items exist, so that the current parameter value can
    // select an item at once.
    modWheelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        parameters, ParameterIDs::mod, modWheelBox);
    maxBouncesAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        parameters, ParameterIDs::maxBounces, maxBouncesBox);

    colourTextButton (collisionButton, accentColour, 0.7f, 0.2f, 0.35f);
    colourTextButton (closeButton, accentColour, 0.7f, 0.2f, 0.35f);
    addAndMakeVisible (collisionButton);
    addAndMakeVisible (closeButton);

    // Loads the collision flag from the tree and sets the On/Off text before first display.
    refreshFromParameters();

    collisionButton.onClick = [this] { collisionClicked(); };
    // Closing only calls the owner's callback; hiding the panel is left to the owner.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    colourTextButton (splitLeftButton, accentColour, 0.78f, 0.25f, 0.2f);
    colourTextButton (splitRightButton, accentColour, 0.78f, 0.25f, 0.2f);
    addAndMakeVisible (splitLeftButton);
    addAndMakeVisible (splitRightButton);
    // Shows the starting flags (both on) before the click handlers are installed.
    showSplitStates();
    splitLeftButton.onClick = [this] { splitClicked (true); };
    splitRightButton.onClick = [this] { splitClicked (false); };

    buildTimingControls();
}

void SettingsComponent::buildTimingControls()
{
    // These two labels use a smaller font and a 2 px right border than the main rows.
    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &timingLabel, "Timing" }, { &syncLabel, "Sync" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredRight);
        label->setColour (juce::Label::textColourId, rowTextColour);
        label->setFont (juce::Font (12.0f, juce::Font::plain));
        label->setBorderSize ({ 0, 0, 0, 2 });
        addAndMakeVisible (*label);
    }

    timingBox.addItemList (Timing::noteTimingNames(), 1);
    syncBox.addItemList (Timing::syncDivisionNames(), 1);
    for (auto* box : { &timingBox, &syncBox })
    {
        box->setLookAndFeel (&comboLookAndFeel);
        colourComboBox (*box, accentColour);
        addAndMakeVisible (*box);
    }
    // Index 0 is selected without notification, so nothing is reported during construction.
    timingBox.setSelectedItemIndex (0, juce::dontSendNotification);
    syncBox.setSelectedItemIndex (0, juce::dontSendNotification);

    // A bar slider stepped at 1 bpm; addChildComponent leaves it hidden until setTempoFieldVisible
    // (true).
    tempoField.setSliderStyle (juce::Slider::LinearBar);
    tempoField.setRange (Timing::minTempo, Timing::maxTempo, 1.0);
    tempoField.setValue (Timing::defaultTempo, juce::dontSendNotification);
    tempoField.setTooltip ("Tempo of the sync grid (bpm)");
    tempoField.setColour (juce::Slider::trackColourId, accentColour.darker (0.65f));
    tempoField.setColour (juce::Slider::textBoxTextColourId, accentColour);
    tempoField.setColour (juce::Slider::textBoxOutlineColourId, accentColour);
    addChildComponent (tempoField);

    timingBox.onChange = [this]
    {
        // Index 1 means exact; any other index, including -1 when nothing is selected, means
        // block. noteTimingNames must therefore list block first and exact second.
        if (onTimingChanged)
            onTimingChanged (timingBox.getSelectedItemIndex() == 1 ? NoteTiming::exact : NoteTiming::block);
    };
    syncBox.onChange = [this]
    {
        if (onSyncChanged)
            onSyncChanged ((SyncDivision) juce::jmax (0, syncBox.getSelectedItemIndex()));
    };
    tempoField.onValueChange = [this]
    {
        if (onTempoChanged)
            onTempoChanged (tempoField.getValue());
    };
}

void SettingsComponent::showTiming (NoteTiming timing, SyncDivision sync, double tempo)
{
    // The inverse of the timingBox mapping. Without notification the change handlers stay silent,
    // so the settings are not echoed back to their source.
    timingBox.setSelectedItemIndex (timing == NoteTiming::exact ? 1 : 0, juce::dontSendNotification);
    syncBox.setSelectedItemIndex ((int) sync, juce::dontSendNotification);
    // The tempo is clamped to the field's range before it is shown.
    tempoField.setValue (Timing::clampTempo (tempo), juce::dontSendNotification);
}

void SettingsComponent::setTempoFieldVisible (bool visible)
{
    tempoField.setVisible (visible);
    // Layout is rerun because the sync box narrows from 64 to 54 px when the tempo field is shown.
    resized();
}

SettingsComponent::~SettingsComponent()
{
    // Every box that uses the shared look-and-feel is detached from it here. Members are destroyed
    // after this body, and a LookAndFeel must not be deleted while a component still refers to it.
    modWheelBox.setLookAndFeel (nullptr);
    maxBouncesBox.setLookAndFeel (nullptr);
    timingBox.setLookAndFeel (nullptr);
    syncBox.setLookAndFeel (nullptr);
    // The attachments are released before the boxes are destroyed.
    maxBouncesAttachment.reset();
    modWheelAttachment.reset();
}

//==============================================================================
void SettingsComponent::showCollisionState()
{
    // The text is set only when it changes; the repaint happens in any case, so colour changes
    // also show.
    const juce::String text = collisionOn ? "On" : "Off";

    if (collisionButton.getButtonText() != text)
        collisionButton.setButtonText (text);

    collisionButton.repaint();
}

void SettingsComponent::refreshFromParameters()
{
    // getRawParameterValue gives null for an unknown ID, and the flag is then left as it was. A
    // threshold of 0.5 reads the value as a bool.
    if (auto* value = parameters.getRawParameterValue (ParameterIDs::collision))
        collisionOn = value->load() > 0.5f;

    showCollisionState();
}

void SettingsComponent::collisionClicked()
{
    // The flag flips first and the button shows it. Then the parameter is written as the
    // normalised form of 0 or 1, and only when it differs, so the host gets no redundant change.
    // The callback runs even if no parameter is found.
    collisionOn = ! collisionOn;
    showCollisionState();

    if (auto* parameter = parameters.getParameter (ParameterIDs::collision))
    {
        const auto target = parameter->convertTo0to1 (collisionOn ? 1.0f : 0.0f);

        if (parameter->getValue() != target)
            parameter->setValueNotifyingHost (target);
    }

    if (onCollisionChanged)
        onCollisionChanged (collisionOn);
}

void SettingsComponent::showSplitState (juce::TextButton& button, bool on)
{
    // The toggle state selects the on colours, and a side that is off is also faded to 35% alpha.
    button.setToggleState (on, juce::dontSendNotification);
    button.setAlpha (on ? 1.0f : 0.35f);
    button.repaint();
}

void SettingsComponent::showSplitStates()
{
    showSplitState (splitLeftButton, splitLeftOn);
    showSplitState (splitRightButton, splitRightOn);
}

void SettingsComponent::splitClicked (bool leftClicked)
{
    // Never both off: switching off the only sounding side turns the other on.
    if (leftClicked)
    {
        // Example: both sides on, click L → L off, R on. Now click R → R would go off, which
        // leaves both off, so L turns back on. The result is that the sounding side swaps.
        splitLeftOn = ! splitLeftOn;
        if (! splitLeftOn && ! splitRightOn)
            splitRightOn = true;
    }
    else
    {
        splitRightOn = ! splitRightOn;
        if (! splitLeftOn && ! splitRightOn)
            splitLeftOn = true;
    }

    showSplitStates();

    if (onSplitChanged)
        onSplitChanged (splitLeftOn, splitRightOn);
}

// Copies the accent into each control's colour IDs again. Only the outline and text colours of the
// boxes change; their transparent background stays.
void SettingsComponent::applyControlColours()
{
    titleLabel.setColour (juce::Label::textColourId, accentColour);

    tempoField.setColour (juce::Slider::trackColourId, accentColour.darker (0.65f));
    tempoField.setColour (juce::Slider::textBoxTextColourId, accentColour);
    tempoField.setColour (juce::Slider::textBoxOutlineColourId, accentColour);

    for (auto* box : { &modWheelBox, &maxBouncesBox, &timingBox, &syncBox })
    {
        box->setColour (juce::ComboBox::outlineColourId, accentColour);
        box->setColour (juce::ComboBox::textColourId, accentColour);
        box->repaint();
    }

    colourTextButton (collisionButton, accentColour, 0.7f, 0.2f, 0.35f);
    colourTextButton (closeButton, accentColour, 0.7f, 0.2f, 0.35f);
    colourTextButton (splitLeftButton, accentColour, 0.78f, 0.25f, 0.2f);
    colourTextButton (splitRightButton, accentColour, 0.78f, 0.25f, 0.2f);
    splitLabel.setColour (juce::Label::textColourId, rowTextColour);
}

void SettingsComponent::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    applyControlColours();
    // Repaints the split buttons so they show their new colours with the current on/off alpha.
    showSplitStates();
    repaint();
}

//==============================================================================
void SettingsComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A near-opaque black panel (alpha 235 of 255) with an accent outline at alpha 217, inset by
    // half a pixel like the combo boxes.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 235));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (accentColour.withAlpha ((juce::uint8) 217));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 8.0f, 1.0f);
}

void SettingsComponent::resized()
{
    // Layout inside a 14 px margin: a 24 px header, a 10 px gap, then an 87 px control block. The
    // block holds three 24 px rows with two 5 px gaps (82 px).
    auto area = getLocalBounds().reduced (14);

    auto header = area.removeFromTop (24);
    titleLabel.setBounds (header.removeFromLeft (140));
    closeButton.setBounds (header.removeFromRight (52).withHeight (22));

    area.removeFromTop (10);
    auto controls = area.removeFromTop (87);
    const auto controlsBounds = controls;

    auto left = controls.removeFromLeft (204);
    const std::pair<juce::Label*, juce::Component*> rows[] {
        { &modWheelLabel, &modWheelBox },
        { &collisionLabel, &collisionButton },
        { &maxBouncesLabel, &maxBouncesBox },
    };
    bool firstRow = true;
    for (const auto& [label, control] : rows)
    {
        if (! firstRow)
            left.removeFromTop (5);
        firstRow = false;

        // Each row is a 92 px label, an 8 px gap and a 104 px control, which fills the 204 px
        // column. Reducing by 2 px leaves the control 20 px tall.
        auto row = left.removeFromTop (24);
        label->setBounds (row.removeFromLeft (92));
        row.removeFromLeft (8);
        control->setBounds (row.removeFromLeft (104).reduced (0, 2));
    }

    // After a 40 px gap comes the 66 px split column: an 18 px label, a 4 px gap and 24 px of
    // switches, i.e. two 30 px buttons with a 6 px gap between them.
    controls.removeFromLeft (40);
    auto split = controls.removeFromLeft (66);
    splitLabel.setBounds (split.removeFromTop (18));
    split.removeFromTop (4);
    auto switches = split.removeFromTop (24);
    splitLeftButton.setBounds (switches.removeFromLeft (30).reduced (1, 2));
    switches.removeFromLeft (6);
    splitRightButton.setBounds (switches.removeFromLeft (30).reduced (1, 2));

    // Timing and sync: two short rows in the free corner below the split
    // switches, right of the left-hand rows.
    auto timingArea = controlsBounds.withLeft (controlsBounds.getX() + 212).withTop (split.getY() + 2);
    // The split removals leave split.getY() 46 px below the block top, so the timing rows start at
    // 48. Two 19 px rows and a 1 px gap end exactly at the block's 87 px bottom.
    auto timingRow = timingArea.removeFromTop (19);
    timingLabel.setBounds (timingRow.removeFromLeft (40));
    timingRow.removeFromLeft (4);
    timingBox.setBounds (timingRow.removeFromLeft (64));
    timingArea.removeFromTop (1);
    auto syncRow = timingArea.removeFromTop (19);
    syncLabel.setBounds (syncRow.removeFromLeft (40));
    syncRow.removeFromLeft (4);
    // With the tempo field, the sync row is 40 + 4 + 54 + 2 + 40 = 140 px; without it, the row is
    // 108 px, the same width as the timing row.
    syncBox.setBounds (syncRow.removeFromLeft (tempoField.isVisible() ? 54 : 64));
    syncRow.removeFromLeft (2);
    // The field gets bounds even while hidden, so showing it needs only the layout that
    // setTempoFieldVisible runs.
    tempoField.setBounds (syncRow.removeFromLeft (40));

    area.removeFromTop (10);
    // When both panels are set, only the standalone setup is placed; it fills the rest of the area
    // less 4 px top and bottom. The channel selector otherwise gets a fixed 98 px strip.
    if (standaloneSetup != nullptr)
        standaloneSetup->setBounds (area.reduced (0, 4));
    else if (channelSelector != nullptr)
        channelSelector->setBounds (area.removeFromTop (98));
}
