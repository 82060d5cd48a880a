/*
 * Builds and runs the plugin's window: a top bar of icon buttons and the preset name, a strip of
 * knobs and toggles bound to parameters, a note-set keyboard with three selectors, and the physics
 * view drawn under them. The constructor wires callbacks first, gives gravity and bounce their
 * start values, reads the stored accent, and only then creates the parameter attachments, so each
 * control's handler sees the restored parameter values. The physics view takes one path:
 * refreshPhysicsView copies the processor's ball snapshots under its spin lock, builds a
 * PhysicsViewFrame, diffs it against the shown frame, swaps the two and repaints only the changed
 * rectangles, which paint then fills from the shown frame. Mouse drags on the launch handle and
 * the four wall ends write into the processor or its parameters, and each is followed by a
 * refresh.
 */
#include "PluginEditor.h"

#include "AccentColour.h"
#include "BrandingColours.h"
#include "PalettePopupComponent.h"
#include "PhysicsView.h"
#include "engine/Diagnostics.h"
#include "settings/StandaloneSettings.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#if REBONDO_HAS_RESOURCES
 #include "BinaryData.h"
#endif

#include <cmath>

namespace
{
    // Turns embedded resource bytes into text read as UTF-8. Without resources it returns an empty
    // string, and the parameters go unused, hence the attributes.
    juce::String iconText ([[maybe_unused]] const char* data, [[maybe_unused]] int size)
    {
       #if REBONDO_HAS_RESOURCES
        return juce::String::fromUTF8 (data, size);
       #else
        return {};
       #endif
    }

   #if REBONDO_HAS_RESOURCES
    // Token pasting lets one resource name supply both the data pointer and its byte count.
    #define REBONDO_ICON(name) iconText (BinaryData::name, BinaryData::name##Size)
   #else
    #define REBONDO_ICON(name) juce::String()
   #endif

    // Takes the version from the build's define when there is one, and otherwise uses a fixed
    // fallback text.
    juce::String brandingText()
    {
       #ifdef JucePlugin_VersionString
        return "ORVANTA  |  Rebondo " + juce::String (JucePlugin_VersionString);
       #else
        return "ORVANTA  |  Rebondo 1.0.0";
       #endif
    }

    // Sets the ID of each listed component in one call. Every pointer is dereferenced unchecked,
    // so none may be null.
    void setComponentIDs (std::initializer_list<std::pair<juce::Component*, const char*>> components)
    {
        for (auto& [component, id] : components)
            component->setComponentID (id);
    }
}

CaromelAudioProcessorEditor::CaromelAudioProcessorEditor (CaromelAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      settingsIconSvg (REBONDO_ICON (icon_settings_svg)),
      helpIconSvg (REBONDO_ICON (icon_help_svg)),
      paletteIconSvg (REBONDO_ICON (icon_palette_svg)),
      updateIconSvg (REBONDO_ICON (icon_update_svg)),
      saveIconSvg (REBONDO_ICON (icon_save_svg))
{
    // The three styles are pointed at this editor's accentColour member. The destructor detaches
    // them from every component that uses them.
    noArrowLookAndFeel.accentColour.setSource (&accentColour);
    knobStyle.accentColour.setSource (&accentColour);
    buttonStyle.accentColour.setSource (&accentColour);

    setComponentIDs ({ { &presetNameButton, "presetNameButton" }, { &noteSetKeyboard, "noteSetKeyboard" },
                       { &settingsButton, "settingsButton" }, { &helpButton, "helpButton" },
                       { &paletteButton, "paletteButton" }, { &updateButton, "updateButton" },
                       { &saveButton, "saveButton" }, { &patternNameButton, "patternNameButton" },
                       { &bounceKnob, "bounceKnob" }, { &decayKnob, "decayKnob" },
                       { &velocityKnob, "velocityKnob" }, { &gravityKnob, "gravityKnob" },
                       { &timeKnob, "timeKnob" }, { &bounceLabel, "bounceLabel" },
                       { &decayLabel, "decayLabel" }, { &velocityLabel, "velocityLabel" },
                       { &gravityLabel, "gravityLabel" }, { &timeLabel, "timeLabel" },
                       { &sequenceLabel, "sequenceLabel" }, { &patternsLabel, "patternsLabel" },
                       { &wallsLabel, "wallsLabel" }, { &arpTypeBox, "arpTypeBox" },
                       { &dynamicButton, "dynamicButton" }, { &holdButton, "holdButton" },
                       { &brandingLabel, "brandingLabel" }, { &collisionToggle, "collisionToggle" },
                       { &monoButton, "monoButton" }, { &wallsButton, "wallsButton" },
                       { &updateBubble, "updateBubble" }, { &presetBrowser, "presetBrowser" },
                       { &patternBrowser, "patternBrowser" }, { &settingsPanel, "settingsPanel" } });

    // Settings button first, so that the panel it opens can be brought over it.
    setupIconButton (settingsButton, settingsIconSvg);
    addAndMakeVisible (settingsButton);
    // Passing false raises the button without giving it keyboard focus.
    settingsButton.toFront (false);

    // Closing only hides the panel, so it keeps its state and children for the next time it opens.
    settingsPanel.onClose = [this] { settingsPanel.setVisible (false); };
    settingsPanel.onCollisionChanged = [this] (bool on) { settingsCollisionChanged (on); };
    settingsPanel.onSplitChanged = [this] (bool left, bool right)
    {
        // The engine never splits to neither side.
        processor.splitLeft = left || ! right;
        processor.splitRight = right;
    };
    settingsPanel.onTimingChanged = [this] (NoteTiming t) { processor.timing.setNoteTiming (t); };
    settingsPanel.onSyncChanged = [this] (SyncDivision d) { processor.timing.setSyncDivision (d); };
    settingsPanel.onTempoChanged = [this] (double bpm) { setAppTempo (bpm); };
    // Fills the panel with the processor's current note timing, sync division and tempo before it
    // is ever shown.
    showTimingSettings();

    // Note set: the keyboard reports into the processor.
    noteSetKeyboard.onNoteMaskChanged = [this] (int mask) { processor.setNoteMask (mask); };
    // Only indices are stored here. The preset save reads them again from the keyboard's boxes.
    noteSetKeyboard.onRootScaleChanged = [this] (int rootIndex, int scaleIndex)
    {
        processor.noteSetRoot = rootIndex;
        processor.noteSetScale = scaleIndex;
    };
    addAndMakeVisible (noteSetKeyboard);
    // Pushes the processor's note set into the keyboard, so an editor opened after a preset load
    // shows that preset's notes.
    noteSetKeyboard.syncFromPreset (processor.noteSetRoot, processor.noteSetScale,
                                    processor.noteMask.load(), processor.noteSetCustom);
    // Added hidden. toggleSettingsPanel shows it.
    addChildComponent (settingsPanel);
    settingsPanel.setAccentColour (accentColour);

    // Preset name and browser
    addAndMakeVisible (presetNameButton);
    // An empty preset name shows as "Default".
    presetNameButton.setButtonText (processor.currentPresetName.isNotEmpty() ? processor.currentPresetName : "Default");
    addChildComponent (presetBrowser);
    presetFlows.initialise (processor.currentPresetName);
    stylePresetNameButton();
    presetFlows.dialogParent = this;
    presetFlows.onLoadPreset = [this] (const juce::String& name) { loadPreset (name); };
    // Copies the keyboard's shown root and scale into the processor first, so the file matches
    // what the user sees. The result is ok, or a failure whose message is the file's full path and
    // the reason, split by a newline.
    presetFlows.onWritePreset = [this] (const juce::String& name)
    {
        processor.noteSetRoot = noteSetKeyboard.keyBox.getSelectedItemIndex();
        processor.noteSetScale = noteSetKeyboard.scaleBox.getSelectedItemIndex();
        CaromelAudioProcessor::PresetSaveFailure failure;
        if (processor.savePresetToFile (name, accentColour, &failure))
            return juce::Result::ok();
        return juce::Result::fail (failure.file.getFullPathName() + "\n" + failure.reason);
    };
    presetFlows.onPresetNameShown = [this] (const juce::String& name) { showPresetName (name); };
    presetNameButton.onClick = [this] { togglePresetBrowser(); };

    // Pattern browser and the current pattern
    addChildComponent (patternBrowser);
    // A starting name. The refresh below can replace it through the name callback.
    patternBrowser.setCurrentPatternName ("Major Triad");
    patternFlows.dialogParent = this;
    patternFlows.onPatternNameShown = [this] (const juce::String& name) { showPatternName (name); };
    // The steps are kept for this editor and also marked on the keyboard.
    patternFlows.onPatternStepsShown = [this] (const std::vector<int>& steps)
    {
        currentPatternSteps = steps;
        noteSetKeyboard.setPatternSteps (steps);
    };
    patternFlows.refreshPatternDisplayFromProcessor();

    // Looked up on the message thread when a posted note arrives, and cleared
    // in the destructor, so a note posted now never reaches a deleted editor.
    processor.onPatternInputNote = [this] (int note) { handlePatternInputNote (note); };

    // Must run after the settings panel has its callbacks, since it may put a device setup into
    // that panel and show its timing again.
    createMidiPanel();

    // Top bar icons
    settingsButton.onClick = [this] { toggleSettingsPanel(); };
    // An alpha of 0x40 is 64 of 255, so the selector's background is about a quarter-opaque
    // accent.
    noArrowLookAndFeel.setColour (juce::ComboBox::backgroundColourId, accentColour.withAlpha ((juce::uint8) 0x40));

    setupIconButton (paletteButton, paletteIconSvg);
    setupIconButton (helpButton, helpIconSvg);
    setupIconButton (updateButton, updateIconSvg);
    setupIconButton (saveButton, saveIconSvg);
    addAndMakeVisible (paletteButton);
    addAndMakeVisible (helpButton);
    // Added hidden. resized shows it only once updateAvailable is set.
    addChildComponent (updateButton);
    addAndMakeVisible (saveButton);
    paletteButton.onClick = [this] { showPalettePopup(); };
    helpButton.onClick = [this] { showWebsiteDialog(); };
    updateButton.onClick = [this] { openUpdateDownloadPage(); };
    saveButton.onClick = [this] { startSavePresetFlow(); };
    addChildComponent (updateBubble);

    // Knobs. Gravity and bounce get a value before their attachments exist,
    // with an asynchronous notification, so their handlers run once for every
    // editor even when the attachment finds the value unchanged.
    setupKnob (bounceKnob, &CaromelAudioProcessorEditor::bounceChanged);
    setupKnob (decayKnob, &CaromelAudioProcessorEditor::decayChanged);
    setupKnob (velocityKnob, &CaromelAudioProcessorEditor::velocityChanged);
    setupKnob (gravityKnob, &CaromelAudioProcessorEditor::gravityChanged);
    setupKnob (timeKnob, &CaromelAudioProcessorEditor::timeChanged);
    // Each range is set before its value, so the value is snapped to the new range and step.
    // Gravity 9.8 is 0.3 + 38 × 0.25, and bounce 0.5 is 0.1 + 8 × 0.05, so both land exactly on a
    // step.
    gravityKnob.setRange (0.3, 192.0, 0.25);
    gravityKnob.setValue (9.8, juce::sendNotificationAsync);
    bounceKnob.setRange (0.1, 1.0, 0.05);
    bounceKnob.setValue (0.5, juce::sendNotificationAsync);

    // Keeps a fixed label. Unlike the dynamic, mono and walls buttons, no handler changes its
    // text.
    styleToggleTextButton (holdButton, "HOLD");
    addAndMakeVisible (holdButton);
    styleToggleTextButton (dynamicButton, "FIXED");
    dynamicButton.onClick = [this] { dynamicClicked(); };
    addAndMakeVisible (dynamicButton);

    setupLabel (bounceLabel, "BOUNCE");
    setupLabel (decayLabel, "SUSTAIN");
    setupLabel (velocityLabel, "IMPULSE");
    setupLabel (gravityLabel, "GRAVITY");
    setupLabel (timeLabel, "TIME");
    setupLabel (sequenceLabel, "SEQUENCE");
    setupLabel (patternsLabel, "PATTERNS");
    setupLabel (wallsLabel, "WALLS");

    patternNameButton.onClick = [this] { openPatternBrowser(); };
    addAndMakeVisible (patternNameButton);

    // Item IDs start at 1 because a combo box treats ID 0 as no selection. The attachment maps
    // choice index 0 to ID 1.
    arpTypeBox.addItemList (arpeggiatorModeNames(), 1);
    arpTypeBox.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (arpTypeBox);

    collisionToggle.setButtonText ("OFF");
    collisionToggle.onClick = [this] { collisionClicked(); };
    // Kept hidden, it still relays the collision parameter: its attachment sets its toggle state
    // and its click handler applies that state to the processor.
    addChildComponent (collisionToggle); // never shown

    monoButton.setClickingTogglesState (true);
    {
        const auto* mono = processor.parameters.getRawParameterValue (ParameterIDs::mono);
        // Set before any attachment exists. A missing parameter reads as off.
        monoButton.setToggleState (mono != nullptr && mono->load() >= 0.5f, juce::dontSendNotification);
    }
    // The text is set here because dontSendNotification does not run monoClicked.
    monoButton.setButtonText (monoButton.getToggleState() ? "MONO" : "POLY");
    monoButton.onClick = [this] { monoClicked(); };
    addAndMakeVisible (monoButton);

    styleToggleTextButton (wallsButton, "VISIBLE");
    wallsButton.onClick = [this] { wallsClicked(); };
    addAndMakeVisible (wallsButton);

    arpTypeAttachment = std::make_unique<ComboBoxAttachment> (processor.parameters, ParameterIDs::arpType, arpTypeBox);

    // Every component given a style here is detached from it again in the destructor.
    arpTypeBox.setLookAndFeel (&noArrowLookAndFeel);
    for (auto* knob : { &bounceKnob, &decayKnob, &velocityKnob, &gravityKnob, &timeKnob })
        knob->setLookAndFeel (&knobStyle);
    for (juce::Button* button : { static_cast<juce::Button*> (&presetNameButton), static_cast<juce::Button*> (&patternNameButton),
                                  static_cast<juce::Button*> (&monoButton), static_cast<juce::Button*> (&holdButton),
                                  static_cast<juce::Button*> (&dynamicButton), static_cast<juce::Button*> (&wallsButton),
                                  static_cast<juce::Button*> (&collisionToggle) })
        button->setLookAndFeel (&buttonStyle);

    brandingLabel.setText (brandingText(), juce::dontSendNotification);
    brandingLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    brandingLabel.setJustificationType (juce::Justification::centredLeft);
    brandingLabel.setColour (juce::Label::textColourId, accentColour);
    addAndMakeVisible (brandingLabel);

    // Falls back to the current accent when nothing is stored. The call below recolours the
    // branding label, which was coloured above with the accent as it stood before this read.
    accentColour = AccentColour::readStored (processor.getStandaloneProperties(), accentColour);
    updateBrandingButtonColours();

    // Each attachment pushes its parameter's value now, running the control's
    // handler where the value changes, and on every later parameter change.
    auto& tree = processor.parameters;
    gravityAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::gravity, gravityKnob);
    bounceAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::bounce, bounceKnob);
    decayAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::decay, decayKnob);
    velocityAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::velocity, velocityKnob);
    timeAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::time, timeKnob);
    // The hidden collision toggle gets its state, and thereby its click handler runs, from this
    // attachment.
    collisionAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::collision, collisionToggle);
    holdAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::decayAfterRelease, holdButton);
    dynamicAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::dynamic, dynamicButton);
    monoAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::mono, monoButton);
    // The walls button is bound to the panic parameter. On means the walls are hidden: the text
    // becomes INVISIBLE and the frame's wallsShown is the negated panic mode.
    wallsAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::panic, wallsButton);

    // Reads mono, panic and collision once more and sets their toggles without notifications, so
    // no handler runs twice.
    synchronizeButtonStates();

    // The black ground covers every pixel, so the window behind is never
    // painted. The tooltip sits over the physics view, which repaints
    // around it every frame: it keeps its picture instead of laying its
    // text out again each time.
    setOpaque (true);
    tooltipWindow.setBufferedToImage (true);

    // Changing the size runs resized, which lays out every control at 800 by 600 and refreshes the
    // view.
    setSize (800, 600);
    refreshPhysicsView(); // the first frame, before the first tick
}

CaromelAudioProcessorEditor::~CaromelAudioProcessorEditor()
{
    // Each of these uses a style owned by this editor, so each drops it before the styles go.
    for (juce::Component* c : { static_cast<juce::Component*> (&presetNameButton), static_cast<juce::Component*> (&patternNameButton),
                                static_cast<juce::Component*> (&dynamicButton), static_cast<juce::Component*> (&holdButton),
                                static_cast<juce::Component*> (&monoButton), static_cast<juce::Component*> (&collisionToggle),
                                static_cast<juce::Component*> (&wallsButton), static_cast<juce::Component*> (&bounceKnob),
                                static_cast<juce::Component*> (&decayKnob), static_cast<juce::Component*> (&velocityKnob),
                                static_cast<juce::Component*> (&gravityKnob), static_cast<juce::Component*> (&timeKnob),
                                static_cast<juce::Component*> (&arpTypeBox) })
        c->setLookAndFeel (nullptr);

    // Cleared first, so that a note posted after this point finds no callback into the deleted
    // editor.
    processor.onPatternInputNote = nullptr;
    // With no editor nobody could end pattern entry, and played notes would
    // stay silent.
    processor.patternInputEnabled = false;
}

juce::String CaromelAudioProcessorEditor::getTooltip()
{
    // Above the physics area, over the bar and the controls, there is no tooltip. Below it, the
    // computer keyboard help is shown.
    if (getMouseXYRelative().y < (int) PhysicsViewMapping::physicsTop)
        return {};
    return ComputerKeyboardInput::tooltipText;
}

bool CaromelAudioProcessorEditor::isStandalone() const noexcept
{
    // True only when the standalone wrapper hosts the processor. createMidiPanel and the settings
    // panel size both depend on it.
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

//==============================================================================
void CaromelAudioProcessorEditor::setupIconButton (juce::DrawableButton& button, const juce::String& svgText)
{
    // The icon is drawn in the accent colour. The background is transparent both off and on, so
    // only the icon shows.
    setSvgButtonImage (button, svgText);
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

// A member-function pointer lets one routine wire each knob to its handler. The lambda captures
// both this and the pointer by value.
void CaromelAudioProcessorEditor::setupKnob (juce::Slider& knob, void (CaromelAudioProcessorEditor::*handler)())
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (knob);
    knob.onValueChange = [this, handler] { (this->*handler)(); };
}

void CaromelAudioProcessorEditor::setupLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (11.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::grey);
    addAndMakeVisible (label);
}

// Only sets the text and makes clicks toggle the state. Colours come from buttonStyle.
void CaromelAudioProcessorEditor::styleToggleTextButton (juce::TextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
}

void CaromelAudioProcessorEditor::stylePresetNameButton()
{
    BrandingColours::stylePresetNameButton (presetNameButton, accentColour);
}

void CaromelAudioProcessorEditor::setSvgButtonImage (juce::DrawableButton& button, const juce::String& svgText)
{
    BrandingColours::setSvgButtonImage (button, svgText, accentColour);
}

// Recolours every icon from its SVG, plus the branding label and the keyboard with its two
// selectors. The refresh puts the new accent into the physics frame, so its handle area is marked
// changed, and the full repaint covers the rest.
void CaromelAudioProcessorEditor::updateBrandingButtonColours()
{
    BrandingColours::Targets targets;
    targets.iconButtons = { { &paletteButton, paletteIconSvg }, { &helpButton, helpIconSvg },
                            { &updateButton, updateIconSvg }, { &saveButton, saveIconSvg },
                            { &settingsButton, settingsIconSvg } };
    targets.brandingLabel = &brandingLabel;
    targets.keyboardAccent = &noteSetKeyboard.accentColour;
    targets.keyboard = &noteSetKeyboard;
    targets.keyboardSelectors = { &noteSetKeyboard.keyBox, &noteSetKeyboard.scaleBox };
    BrandingColours::updateBrandingButtonColours (targets, accentColour);

    refreshPhysicsView();
    repaint();
}

// A missing parameter leaves its button as it was. Each button is set without notification, so no
// click handler runs.
void CaromelAudioProcessorEditor::synchronizeButtonStates()
{
    auto& tree = processor.parameters;

    if (auto* mono = tree.getRawParameterValue (ParameterIDs::mono))
    {
        monoButton.setToggleState (mono->load() > 0.5f, juce::dontSendNotification);
        monoButton.setButtonText (monoButton.getToggleState() ? "MONO" : "POLY");
    }

    if (auto* panic = tree.getRawParameterValue (ParameterIDs::panic))
        wallsButton.setToggleState (panic->load() > 0.5f, juce::dontSendNotification);

    if (auto* collision = tree.getRawParameterValue (ParameterIDs::collision))
        collisionToggle.setToggleState (collision->load() > 0.5f, juce::dontSendNotification);

    repaint();
}

//==============================================================================
void CaromelAudioProcessorEditor::resized()
{
    // Traced at 800 by 600: the bar is 30 high, the icons sit at y 2, and the first five slots end
    // at x 192. The middle starts at 196 with 604 px left; save takes 768 to 800, and the preset
    // name takes 616 to 762.
    const int W = getWidth();
    const int H = getHeight();
    const auto nonNegative = [] (int v) { return juce::jmax (0, v); };

    // The standalone panel is taller, to make room for the audio and MIDI setup.
    settingsPanelBounds = isStandalone() ? juce::Rectangle<int> (20, 42, 380, 430)
                                         : juce::Rectangle<int> (20, 42, 380, 300);
    settingsPanel.setBounds (settingsPanelBounds);

    updateButton.setVisible (updateAvailable);
    monoButton.setVisible (true);

    // Top bar: slots from the left, then the save and preset-name slots from the right.
    const int T = juce::jmin (H, 30);
    const int iconY = (T - 26) / 2;
    int x = 0;
    int remaining = W;
    bool firstSlot = true;

    // Each slot after the first is preceded by a 4 px gap. Slot and gap are both capped by what
    // remains, so at small widths later slots shrink to zero instead of passing W.
    const auto takeSlot = [&] (int wanted)
    {
        if (! firstSlot)
        {
            const int gap = juce::jmin (remaining, 4);
            x += gap;
            remaining -= gap;
        }
        firstSlot = false;
        const int slot = juce::jmin (remaining, wanted);
        const juce::Range<int> result (x, x + slot);
        x += slot;
        remaining -= slot;
        return result;
    };
    // Centres a 26 px icon in its slot. A 32 px slot gives an offset of 3.
    const auto placeIcon = [&] (juce::Component& button, juce::Range<int> slot)
    {
        button.setBounds (slot.getStart() + (slot.getLength() - 26) / 2, iconY, 26, 26);
    };

    placeIcon (settingsButton, takeSlot (32));
    placeIcon (helpButton, takeSlot (32));
    placeIcon (paletteButton, takeSlot (32));
    const auto monoSlot = takeSlot (48);
    monoButton.setBounds (monoSlot.getStart() + 1, 4, nonNegative (monoSlot.getLength() - 2), nonNegative (T - 8));
    // The update slot is reserved even while that button is hidden, so the layout doesn't jump
    // when an update is found.
    placeIcon (updateButton, takeSlot (32));
    {
        const int gap = juce::jmin (remaining, 4);
        x += gap;
        remaining -= gap;
    }

    const int middleX = x;
    int left = remaining;

    const int saveSlot = juce::jmin (left, 32);
    placeIcon (saveButton, { W - saveSlot, W });
    left -= saveSlot;
    left -= juce::jmin (left, 4);

    const int presetSlot = juce::jmin (left, 150);
    // The preset name sits at the right end of the middle space, just left of save. The branding
    // label gets what is left, inset 10 px on each side.
    const int presetSlotX = middleX + left - presetSlot;
    presetNameButton.setBounds (presetSlotX + 2, 2, nonNegative (presetSlot - 4), nonNegative (T - 4));
    left -= presetSlot;

    brandingLabel.setBounds (middleX + 10, 0, nonNegative (left - 20), T);

    // Overlays: the panels take these bounds.
    presetBrowserBounds = { 40, 70, nonNegative (W - 80), 450 };
    patternBrowserBounds = { 40, 50, nonNegative (W - 80), 500 };
    presetBrowser.setBounds (presetBrowserBounds);
    patternBrowser.setBounds (patternBrowserBounds);

    // Control strip: three knob columns, two rows.
    const int G = juce::jmin (H - T, 140);
    // D spreads the width beyond 465 px over the gaps. At W 800: D is 83.75, F 41, B 377 and J 83,
    // which put the top row of columns at 41, 194 and 347 and the second row at their midpoints,
    // 117 and 270.
    const float D = (float) juce::jmax (W - 465, 0) / 4.0f;
    const int F = juce::jmin (W, (int) (D * 0.5f));
    const int B = juce::jmin (W - F, (int) (2.0f * D) + 210);
    const int J = (int) D;
    const int C1 = F, C2 = F + J + 70, C3 = C2 + J + 70;
    const int C12 = (C1 + C2) / 2, C23 = (C2 + C3) / 2;
    // Each row is half the strip: a label at most 16 high above the knob. At H 600 the strip is
    // 140, so the knobs are 54 high.
    const int RH = G / 2;
    const int LH = juce::jmin (RH, 16);
    const int KH = nonNegative (RH - LH);

    const auto placeKnob = [&] (juce::Label& label, juce::Slider& knob, int kx, int ky)
    {
        label.setBounds (kx, ky, 70, LH);
        knob.setBounds (kx, ky + LH, 70, KH);
    };
    placeKnob (bounceLabel, bounceKnob, C1, T);
    placeKnob (decayLabel, decayKnob, C2, T);
    placeKnob (velocityLabel, velocityKnob, C3, T);
    placeKnob (gravityLabel, gravityKnob, C12, T + RH);
    placeKnob (timeLabel, timeKnob, C23, T + RH);
    // Hold and dynamic sit in the second row below the decay and impulse columns, between the two
    // lower knobs.
    holdButton.setBounds (C2 + 10, T + RH, 50, 20);
    dynamicButton.setBounds (C3 + 10, T + RH, 50, 20);

    // Right block: the keyboard over three labelled selectors.
    const int RW = W - F - B;
    const int gap2 = juce::jmin (RW, J);
    const int X0 = F + B + gap2;
    const int P = juce::jmin (RW - gap2, 255);
    const int KW = nonNegative (juce::jmin (RW - gap2, 252));
    const int KH2 = nonNegative (juce::jmin (H - T, 92));
    noteSetKeyboard.setBounds (X0 + P - KW, T + 12, KW, KH2);

    // Below the keyboard the selectors use what remains of the strip. At H 600 that is 48: an 8 px
    // gap, a 14 px label and a 22 px control, starting at y 142.
    const int rest = G - KH2;
    const int restGap = juce::jmin (rest, 8);
    const int y2 = T + 12 + KH2 + restGap;
    const int G2 = rest - restGap;
    const int U = nonNegative (juce::jmin (G2, 14));
    const int CH = juce::jmin (juce::jmax (juce::jmin (G2, 38) - U, 0), 22);
    const int CW = (P - 16) / 3;

    int columnX = X0;
    int columnRemaining = P;
    const std::pair<juce::Label*, juce::Component*> columns[] = {
        { &sequenceLabel, &arpTypeBox }, { &patternsLabel, &patternNameButton }, { &wallsLabel, &wallsButton }
    };
    // Three columns of 79 px with 8 px gaps, at 501, 588 and 675 for W 800. Each control is inset
    // 2 px on each side under its label.
    for (size_t i = 0; i < std::size (columns); ++i)
    {
        if (i > 0)
        {
            const int gap = juce::jmin (columnRemaining, 8);
            columnX += gap;
            columnRemaining -= gap;
        }
        const int w = nonNegative (juce::jmin (columnRemaining, CW));
        columns[i].first->setBounds (columnX, y2, w, U);
        columns[i].second->setBounds (columnX + 2, y2 + U, nonNegative (w - 4), CH);
        columnX += w;
        columnRemaining -= w;
    }

    refreshPhysicsView(); // the view's mapping follows the size
}

//==============================================================================
juce::Point<float> CaromelAudioProcessorEditor::launchHandleScreenPosition() const
{
    // A missing launch parameter counts as 0, which puts the handle at the funnel's top. The value
    // is interpolated linearly, so 0.5 lands midway between the top and the bottom.
    const PhysicsViewMapping mapping { (float) getWidth(), (float) getHeight() };
    const auto* launchPos = processor.parameters.getRawParameterValue (ParameterIDs::launchPos);
    const float v = launchPos != nullptr ? launchPos->load() : 0.0f;
    const float y = PhysicsWorld::funnelTopY + (PhysicsWorld::funnelBottomY - PhysicsWorld::funnelTopY) * v;
    return mapping.toScreen (processor.getLaunchHandleX(), y);
}

std::array<juce::Point<float>, 4> CaromelAudioProcessorEditor::wallEndPoints() const
{
    const PhysicsViewMapping mapping { (float) getWidth(), (float) getHeight() };
    const auto& world = processor.physics;
    // Same order as the frame's wallEnds and mouseDown's drag flags: top left, top right, bottom
    // left, bottom right.
    return { mapping.toScreen (world.topLeftX.load(), PhysicsWorld::funnelTopY),
             mapping.toScreen (world.topRightX.load(), PhysicsWorld::funnelTopY),
             mapping.toScreen (world.bottomLeftX.load(), PhysicsWorld::funnelBottomY),
             mapping.toScreen (world.bottomRightX.load(), PhysicsWorld::funnelBottomY) };
}

void CaromelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Fills the whole area, which setOpaque relies on.
    g.fillAll (juce::Colours::black);
    // The frame the last refresh took, so that a partial repaint draws exactly
    // what the repainted area was computed from.
    shownFrame.paint (g, ballImages);
}

juce::RectangleList<int> CaromelAudioProcessorEditor::refreshPhysicsView()
{
    const PhysicsViewMapping mapping { (float) getWidth(), (float) getHeight() };

    {
        // The lock is held only for the copy, so a writer holding snapshotLock cannot change the
        // vector while it is read.
        const juce::SpinLock::ScopedLockType lock (processor.snapshotLock);
        snapshotCopy = processor.ballSnapshots;
    }

    nextFrame.bounds = getLocalBounds();
    nextFrame.setBalls (snapshotCopy, mapping);
    nextFrame.launchHandle = launchHandleScreenPosition();
    nextFrame.wallEnds = wallEndPoints();
    nextFrame.wallsShown = ! processor.panicMode.load();
    nextFrame.accent = accentColour;
    nextFrame.handleRadius = handleRadius;

    // Diffed before the swap. After the swap, nextFrame holds the old frame and is overwritten on
    // the next call.
    auto changed = PhysicsViewFrame::changedArea (shownFrame, nextFrame);
    std::swap (shownFrame, nextFrame);

    for (const auto& area : changed)
        repaint (area);
    // Returned as well, for callers that need the rectangles just marked for repainting.
    return changed;
}

//==============================================================================
void CaromelAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.position;

    // The launch handle wins over the walls and has a wider hit radius: 1.8 × 16 gives 28.8 px by
    // default.
    if (position.getDistanceFrom (launchHandleScreenPosition()) < 1.8f * handleRadius)
    {
        launchHandleDragging = true;
        return;
    }

    const auto ends = wallEndPoints();
    bool* const dragFlags[4] = { &topLeftDragging, &topRightDragging, &bottomLeftDragging, &bottomRightDragging };
    // Every wall end within reach gets its flag, so ends lying closer together than the radius are
    // dragged together.
    for (size_t i = 0; i < ends.size(); ++i)
        if (position.getDistanceFrom (ends[i]) < handleRadius)
            *dragFlags[i] = true;
}

void CaromelAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    const PhysicsViewMapping mapping { (float) getWidth(), (float) getHeight() };

    if (launchHandleDragging)
    {
        const float y = mapping.worldYFromScreen (e.position.y);
        // Clamped to 0.02 to 0.98, so the handle stays off the funnel's ends. A drag to the
        // funnel's midpoint gives 0.5.
        const float t = juce::jlimit (0.02f, 0.98f, (y - PhysicsWorld::funnelTopY) / (PhysicsWorld::funnelBottomY - PhysicsWorld::funnelTopY));
        setParameterValue (ParameterIDs::launchPos, t);
        // The handle's position is read back from the parameter, so refreshing now makes it follow
        // the mouse.
        refreshPhysicsView();
        return;
    }

    if (! (topLeftDragging || topRightDragging || bottomLeftDragging || bottomRightDragging))
        return;

    dragWalls (mapping.worldXFromScreen (e.position.x));
    refreshPhysicsView(); // the walls follow once the audio thread has rebuilt them
}

void CaromelAudioProcessorEditor::dragWalls (float xw)
{
    // Widths go to the processor's settings; it rebuilds the walls at its next block.
    const float c = PhysicsWorld::funnelCentreX;
    // The width is symmetric about the centre, so half of it may reach no closer than 0.6 to the
    // view's left edge. It is never below 0.5.
    const float maxWidth = juce::jmax (2.0f * (c - (PhysicsWorld::viewLeft + 0.6f)), 0.5f);

    const auto setTopWidth = [&] (float w)
    {
        // Any request below 0.5, including a negative one from dragging past the centre, becomes
        // 0.5.
        processor.topWidth = w < 0.5f ? 0.5f : juce::jmin (w, maxWidth);
        processor.funnelGeometryDirty = true;
    };
    // d is the wanted change of the bottom width. Top and bottom both move by d, keeping their
    // difference, with d limited so that both stay in 0.5 to maxWidth. Example: top 4, bottom 2,
    // maxWidth 10 and a wanted bottom of 9 give d 7; hi is min(8, 6) = 6, so the bottom becomes 8
    // and the top 10.
    const auto moveBottom = [&] (float d)
    {
        const float bottom = processor.bottomWidth.load();
        const float top = processor.topWidth.load();
        const float lo = juce::jmax (0.5f - top, 0.5f - bottom);
        const float hi = juce::jmin (maxWidth - bottom, maxWidth - top);
        d = juce::jmax (lo, juce::jmin (d, hi)); // the lower limit wins if they cross
        processor.bottomWidth = juce::jlimit (0.5f, maxWidth, bottom + d);
        processor.funnelGeometryDirty = true;
        processor.topWidth = juce::jlimit (0.5f, maxWidth, top + d);
        processor.funnelGeometryDirty = true;
    };

    // A top end dragged to xw asks for width 2 × (xw − c). The left end mirrors this, so both ends
    // give the same width for mirrored positions.
    if (topRightDragging)
        setTopWidth (2.0f * (xw - c));
    if (topLeftDragging)
        setTopWidth (2.0f * (c - xw));
    // When the top and bottom flags are both set, the top is set first, and moveBottom then reads
    // the new top.
    if (bottomRightDragging)
        moveBottom (2.0f * (xw - c) - processor.bottomWidth.load());
    if (bottomLeftDragging)
        moveBottom (2.0f * (c - xw) - processor.bottomWidth.load());
}

void CaromelAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    // Drags write only the processor's fields. The host learns the widths here, on each release,
    // whether or not anything was dragged.
    launchHandleDragging = topLeftDragging = topRightDragging = bottomLeftDragging = bottomRightDragging = false;

    setParameterValue (ParameterIDs::bottomWidth, processor.bottomWidth.load());
    setParameterValue (ParameterIDs::topWidth, processor.topWidth.load());
}

void CaromelAudioProcessorEditor::setParameterValue (const char* parameterID, float value)
{
    // Takes a value in the parameter's own range and converts it to 0..1 for the host. An unknown
    // ID is ignored.
    if (auto* parameter = processor.parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void CaromelAudioProcessorEditor::setParameterIfDifferent (const char* parameterID, float value)
{
    if (auto* parameter = processor.parameters.getParameter (parameterID))
    {
        const float normalised = parameter->convertTo0to1 (value);
        // Skips the host notification when the value already matches. This matters when a handler
        // runs because an attachment has just set that same parameter.
        if (! juce::approximatelyEqual (parameter->getValue(), normalised))
            parameter->setValueNotifyingHost (normalised);
    }
}

//==============================================================================
void CaromelAudioProcessorEditor::tick()
{
    // firstStart is tried on every tick until the processor's firstStartDone flag is set.
    if (! processor.firstStartDone)
        firstStart();
    refreshPhysicsView();
}

void CaromelAudioProcessorEditor::firstStart()
{
    if (UpdateCheck::claimFirstStart (processor.firstStartDone, processor.updateCheckPending))
        checkForUpdatesInBackground();
}

//==============================================================================
// Knob handlers: the world changes go through the processor's hand-over and
// reach the world at its next block (or when it is created).
void CaromelAudioProcessorEditor::gravityChanged()  { processor.setWorldGravity ((float) gravityKnob.getValue()); }
// Bounce goes over as a double; the other knobs are cast to float.
void CaromelAudioProcessorEditor::bounceChanged()   { processor.setBallRestitution (bounceKnob.getValue()); }
void CaromelAudioProcessorEditor::decayChanged()    { processor.decayFactor = (float) decayKnob.getValue(); }
void CaromelAudioProcessorEditor::velocityChanged() { processor.launchStrength = (float) velocityKnob.getValue(); }
void CaromelAudioProcessorEditor::timeChanged()     { processor.timeScale = (float) timeKnob.getValue(); }

void CaromelAudioProcessorEditor::dynamicClicked()
{
    const bool on = dynamicButton.getToggleState();
    dynamicButton.setButtonText (on ? "DYNAMIC" : "FIXED");
    // Stored as 1 or 0. The impulse knob is repainted so that its drawing follows the new mode.
    processor.dynamicLaunch = on ? 1 : 0;
    velocityKnob.repaint();
}

void CaromelAudioProcessorEditor::monoClicked()
{
    const bool on = monoButton.getToggleState();
    monoButton.setButtonText (on ? "MONO" : "POLY");
    processor.monoMode = on;
    // The processor is set directly as well, so it is current even when the parameter already
    // matches and is left alone.
    setParameterIfDifferent (ParameterIDs::mono, on ? 1.0f : 0.0f);
}

void CaromelAudioProcessorEditor::wallsClicked()
{
    const bool on = wallsButton.getToggleState();
    wallsButton.setButtonText (on ? "INVISIBLE" : "VISIBLE");
    // On means the walls are hidden. The next refresh reads panicMode and drops them from the
    // frame.
    processor.updatePanicMode (on);
}

void CaromelAudioProcessorEditor::collisionClicked()
{
    // Reached through the hidden toggle, whose attachment has already set the parameter, so only
    // the processor is updated.
    applyCollision (collisionToggle.getToggleState());
}

void CaromelAudioProcessorEditor::settingsCollisionChanged (bool on)
{
    applyCollision (on);
    // Coming from the settings panel, the parameter also has to be set, and this in turn updates
    // the hidden toggle.
    setParameterIfDifferent (ParameterIDs::collision, on ? 1.0f : 0.0f);
}

void CaromelAudioProcessorEditor::applyCollision (bool on)
{
    processor.setCollisionEnabled (on);
    writeDiagnosticLine (juce::String ("BUTTON CLICKED! New state: ") + (on ? "TRUE" : "FALSE"));
}

void CaromelAudioProcessorEditor::showWebsiteDialog()
{
    // Asynchronous: the callback runs later, after the user picks. With an OK/Cancel box, result 1
    // is the first button, Yes.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Rebondo Website",
                                        "Visit the Rebondo website now?", "Yes", "Cancel", this,
                                        juce::ModalCallbackFunction::create ([] (int result)
                                        {
                                            if (result == 1)
                                                juce::URL (websiteUrl).launchInDefaultBrowser();
                                        }));
}

//==============================================================================
void CaromelAudioProcessorEditor::createMidiPanel()
{
    // The setup is used only in a standalone build with a holder and a properties file. Every
    // other case gets the MIDI channel selector.
    auto* holder = isStandalone() ? juce::StandalonePluginHolder::getInstance() : nullptr;
    auto* settingsFile = holder != nullptr ? processor.getStandaloneProperties() : nullptr;

    if (settingsFile != nullptr)
    {
        // Owned by this editor; the settings panel holds only a raw pointer to it.
        standaloneSetup = std::make_unique<StandaloneSetupComponent> (holder->deviceManager);
        standaloneSetup->setComponentID ("standaloneSetup");
        settingsPanel.standaloneSetup = standaloneSetup.get();
        settingsPanel.addAndMakeVisible (*standaloneSetup);
        settingsPanel.setTempoFieldVisible (true);
        settingsPanel.resized();
        connectStandaloneSetup (*standaloneSetup, processor, *settingsFile);
        // Restores the stored tempo, with the current tempo as the default, and then shows it in
        // the panel.
        processor.timing.setAppTempo (settingsFile->getDoubleValue (StandaloneSettingsKeys::tempo, processor.timing.appTempo.load()));
        showTimingSettings();
        return;
    }

    channelSelector = std::make_unique<MidiChannelSelectorComponent>();
    channelSelector->setComponentID ("channelSelector");
    settingsPanel.channelSelector = channelSelector.get();
    settingsPanel.addAndMakeVisible (*channelSelector);
    settingsPanel.resized();
    connectChannelSelector (*channelSelector, processor);
}

void CaromelAudioProcessorEditor::loadPreset (const juce::String& presetName)
{
    // A failed load changes nothing in the editor.
    if (! processor.loadPresetByName (presetName).loaded)
        return;

    // Reloads every view of the preset in turn: toggles, settings, timing, keyboard, then the
    // accent (the preset's colour, then all recolouring), and last the pattern display.
    presetBrowser.setCurrentPresetName (presetName);
    showPresetName (presetName);
    synchronizeButtonStates();
    settingsPanel.refreshFromParameters();
    showTimingSettings();
    noteSetKeyboard.syncFromPreset (processor.noteSetRoot, processor.noteSetScale,
                                    processor.noteMask.load(), processor.noteSetCustom);
    AccentColour::applyPresetColour (accentColour, processor.uiColour);
    settingsPanel.setAccentColour (accentColour);
    updateBrandingButtonColours();
    patternFlows.refreshPatternDisplayFromProcessor();
    repaint();
}

void CaromelAudioProcessorEditor::showPresetName (const juce::String& name)
{
    presetNameButton.setButtonText (name); // repaints only when the text changes
}

void CaromelAudioProcessorEditor::showPatternName (const juce::String& name)
{
    // Kept here as well as on the button.
    currentPatternName = name;
    patternNameButton.setButtonText (name);
}

void CaromelAudioProcessorEditor::togglePresetBrowser()
{
    presetFlows.toggleBrowser (processor.currentPresetName);
}

void CaromelAudioProcessorEditor::startSavePresetFlow()
{
    presetFlows.showSaveDialog (processor.currentPresetName);
}

void CaromelAudioProcessorEditor::openPatternBrowser()
{
    patternFlows.openBrowser();
}

void CaromelAudioProcessorEditor::handlePatternInputNote (int note)
{
    patternFlows.handlePatternInputNote (note);
}

void CaromelAudioProcessorEditor::showTimingSettings()
{
    settingsPanel.showTiming (processor.timing.getNoteTiming(), processor.timing.getSyncDivision(),
                              processor.timing.appTempo.load());
}

void CaromelAudioProcessorEditor::setAppTempo (double bpm)
{
    processor.timing.setAppTempo (bpm);
    // The tempo is stored only when the standalone setup exists, which createMidiPanel creates
    // only when a properties file was found.
    if (standaloneSetup != nullptr)
        if (auto* settingsFile = processor.getStandaloneProperties())
            settingsFile->setValue (StandaloneSettingsKeys::tempo, processor.timing.appTempo.load());
}

void CaromelAudioProcessorEditor::toggleSettingsPanel()
{
    // Refreshed on every toggle, even when the panel is being hidden, so it never opens with stale
    // values.
    settingsPanel.setAccentColour (accentColour);
    showTimingSettings(); // the host may have restored other settings meanwhile
    settingsPanel.setVisible (! settingsPanel.isVisible());

    if (! settingsPanel.isVisible())
        return;

    // Raised again each time it opens, above any overlay added since.
    settingsPanel.toFront (false);

    // Standalone only: rescans the MIDI devices each time the panel opens.
    if (standaloneSetup != nullptr)
        standaloneSetup->refreshMidiDevices (false);
}

void CaromelAudioProcessorEditor::showPalettePopup()
{
    ::showPalettePopup (*this, paletteButton.getBounds(), [safeThis = juce::Component::SafePointer<CaromelAudioProcessorEditor> (this)]
                                                          (const juce::String& name, juce::Colour colour)
    {
        // The SafePointer becomes null if the editor is deleted while the popup is open, so a late
        // choice is dropped.
        if (safeThis != nullptr)
            safeThis->paletteColourChosen (name, colour);
    });
}

void CaromelAudioProcessorEditor::paletteColourChosen (const juce::String& name, juce::Colour colour)
{
    // Updates the accent and its name, and stores them in the standalone properties.
    AccentColour::choosePaletteColour (accentColour, accentColourName, name, colour, processor.getStandaloneProperties());
    updateBrandingButtonColours();
    repaint();
}

void CaromelAudioProcessorEditor::checkForUpdatesInBackground()
{
    // With no manifest URL, nothing is checked.
    if (updateManifestUrl.isEmpty())
        return;

    // The notice comes back on the message thread, and only while this editor exists.
    UpdateCheck::checkForUpdatesInBackground (*this, updateManifestUrl,
                                              [this] (const UpdateCheck::Notice& notice) { showUpdateNotice (notice); });
}

void CaromelAudioProcessorEditor::showUpdateNotice (const UpdateCheck::Notice& notice)
{
    latestVersion = notice.latestVersion;
    downloadUrl = notice.downloadUrl;
    // Set before resized, because resized shows the update button according to this flag.
    updateAvailable = true;
    updateButton.setVisible (true);
    resized();
    // Shown after the layout, so the bubble is placed against the update button's new bounds.
    UpdateCheck::showBubble (updateBubble, updateButton, notice.bubbleText);
}

void CaromelAudioProcessorEditor::openUpdateDownloadPage()
{
    UpdateCheck::openDownloadUrl (downloadUrl);
}
