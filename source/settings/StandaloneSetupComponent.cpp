/*
 * Builds the standalone panel where the user picks one MIDI input and one MIDI output from a
 * MidiDeviceAccess layer, next to refresh, panic, channel and preview-sound controls. Each device
 * list is copied into midiInputs or midiOutputs and shown in a combo box whose item ids are list
 * position plus 2, so a list and its box must always be refilled together. Choosing an entry runs
 * inputChanged or outputChanged, which talk to the device layer, store currentInputId or
 * currentOutputId and report through the on... callbacks. refreshMidiDevices and the restore
 * methods reselect entries by identifier after a reload, and any press on either box reloads
 * first.
 */
#include "StandaloneSetupComponent.h"
#include "InsetPanelBackground.h"

namespace
{
    // ComboBox ids must be non-zero, and id 0 means nothing is selected, so the placeholder takes
    // 1 and devices start at 2.
    constexpr int placeholderId = 1;
    constexpr int firstDeviceId = 2;

    // Returns the first position whose identifier matches, or -1 when none does; an empty list
    // also gives -1.
    int indexOfIdentifier (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
    {
        for (int i = 0; i < devices.size(); ++i)
            if (devices.getReference (i).identifier == identifier)
                return i;

        return -1;
    }

    // Clearing without notification keeps onChange from firing while the list is rebuilt; the box
    // always ends on the placeholder.
    void fillDeviceBox (juce::ComboBox& box, const juce::String& placeholder,
                        const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        box.clear (juce::dontSendNotification);
        box.addItem (placeholder, placeholderId);

        // Item ids follow list positions, so a device without a name (which
        // gets no item) does not shift the others.
        for (int i = 0; i < devices.size(); ++i)
            if (devices.getReference (i).name.isNotEmpty())
                box.addItem (devices.getReference (i).name, i + firstDeviceId);

        box.setSelectedId (placeholderId, juce::dontSendNotification);
    }

    // Position 3 maps to id 5. If that id has no item (a nameless device), id 0 is selected
    // instead, and inputChanged or outputChanged then see index -2 and do nothing.
    void selectDeviceEntry (juce::ComboBox& box, int deviceIndex, juce::NotificationType notification)
    {
        const int itemId = deviceIndex + firstDeviceId;
        bool present = false;

        for (int i = 0; i < box.getNumItems(); ++i)
            present = present || box.getItemId (i) == itemId;

        box.setSelectedId (present ? itemId : 0, notification);
    }

    // Inverse of the id mapping: id 5 gives 3, the placeholder gives -1 and an empty selection
    // gives -2, so callers must range-check the result.
    int selectedDeviceIndex (const juce::ComboBox& box)
    {
        return box.getSelectedId() - firstDeviceId;
    }

    // A case-insensitive substring match on the device name only.
    bool looksLikeIac (const juce::MidiDeviceInfo& device, const juce::String& text)
    {
        return device.name.containsIgnoreCase (text);
    }
}

//==============================================================================
StandaloneSetupComponent::StandaloneSetupComponent (juce::AudioDeviceManager& manager)
    : StandaloneSetupComponent (std::make_unique<AudioDeviceManagerMidiAccess> (manager), nullptr)
{
}

StandaloneSetupComponent::StandaloneSetupComponent (MidiDeviceAccess& devices)
    : StandaloneSetupComponent (nullptr, &devices)
{
}

// The header declares ownedDevices before deviceManager, so the owned layer exists before the
// reference may bind to it; the public constructors pass exactly one non-null source.
StandaloneSetupComponent::StandaloneSetupComponent (std::unique_ptr<MidiDeviceAccess> owned, MidiDeviceAccess* devices)
    : ownedDevices (std::move (owned)),
      deviceManager (devices != nullptr ? *devices : *ownedDevices)
{
    midiInputLabel.setText ("MIDI Input", juce::dontSendNotification);
    midiInputLabel.setJustificationType (juce::Justification::centredLeft);
    midiOutputLabel.setText ("MIDI Output", juce::dontSendNotification);
    midiOutputLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setJustificationType (juce::Justification::centredLeft);

    addAndMakeVisible (midiInputLabel);
    addAndMakeVisible (midiInputBox);
    addAndMakeVisible (midiOutputLabel);
    addAndMakeVisible (midiOutputBox);
    addAndMakeVisible (channelSelector);
    addAndMakeVisible (refreshButton);

    // Lists are reloaded before a box opens, so that they show what is plugged
    // in now. The box's label takes most presses, so its children count too;
    // the box opens its list asynchronously, after this has run.
    midiInputBox.addMouseListener (this, true);
    midiOutputBox.addMouseListener (this, true);

    refreshMidiDevices (false);

    // The owner's callback is looked up on each report, so it may be assigned after construction.
    channelSelector.onChannelMaskChanged = [this] (uint16_t mask)
    {
        if (onChannelMaskChanged)
            onChannelMaskChanged (mask);
    };
    refreshButton.onClick = [this] { refreshMidiDevices (true); };

    // If either of the first two output channels is off, both are switched on; setAudioDeviceSetup
    // returns an empty string on success and an error message otherwise.
    juce::String audioError;
    auto setup = deviceManager.getAudioDeviceSetup();

    if (! (setup.outputChannels[0] && setup.outputChannels[1]))
    {
        setup.outputChannels.setRange (0, 2, true);
        setup.useDefaultOutputChannels = false;
        audioError = deviceManager.setAudioDeviceSetup (setup, true);

        if (audioError.isNotEmpty())
            statusLabel.setText ("Audio setup error: " + audioError, juce::dontSendNotification);
    }

    // Refilling puts both boxes back on their placeholders; devices are then chosen through
    // restoreMidiInput, restoreMidiOutput or the user.
    populateMidiInputs();
    populateMidiOutputs();

    panicButton.setButtonText ("Panic");
    addAndMakeVisible (panicButton);
    addAndMakeVisible (statusLabel);

    // The hint is shown only when there was no audio error, so an error message stays on screen.
    if (audioError.isEmpty())
        statusLabel.setText ("Select IAC Driver Bus 1 for DAW.", juce::dontSendNotification);

    // Set without notification, so neither callback fires during construction. With the midpoint
    // skew, half the slider's travel gives a gain of 0.25.
    soundButton.setClickingTogglesState (true);
    soundButton.setToggleState (true, juce::dontSendNotification);
    soundButton.setTooltip ("Hear the notes Rebondo sends through the app's audio output");
    volumeSlider.setRange (0.0, 1.0);
    volumeSlider.setSkewFactorFromMidPoint (0.25);
    volumeSlider.setValue (1.0, juce::dontSendNotification);
    volumeSlider.setTooltip ("Volume of the preview sound");
    addAndMakeVisible (soundButton);
    addAndMakeVisible (volumeSlider);

    midiInputBox.onChange = [this] { inputChanged(); };
    midiOutputBox.onChange = [this] { outputChanged(); };
    panicButton.onClick = [this] { panicClicked(); };
    // The slider is greyed out while the sound is off, and the new state is reported.
    soundButton.onClick = [this]
    {
        volumeSlider.setEnabled (soundButton.getToggleState());
        if (onPreviewSoundChanged)
            onPreviewSoundChanged (soundButton.getToggleState());
    };
    volumeSlider.onValueChange = [this]
    {
        if (onPreviewVolumeChanged)
            onPreviewVolumeChanged ((float) volumeSlider.getValue());
    };
}

// Undoes the nested mouse listeners added in the constructor.
StandaloneSetupComponent::~StandaloneSetupComponent()
{
    midiInputBox.removeMouseListener (this);
    midiOutputBox.removeMouseListener (this);
}

//==============================================================================
void StandaloneSetupComponent::populateMidiInputs()
{
    midiInputs = deviceManager.getAvailableMidiInputs();
    fillDeviceBox (midiInputBox, "Select MIDI Input...", midiInputs);
}

void StandaloneSetupComponent::populateMidiOutputs()
{
    midiOutputs = deviceManager.getAvailableMidiOutputs();
    fillDeviceBox (midiOutputBox, "Select MIDI Output...", midiOutputs);
}

void StandaloneSetupComponent::refreshMidiDevices (bool restoreSelection)
{
    // Copies are taken because restoreMidiInput may clear currentInputId while the boxes are being
    // refilled.
    const auto in = currentInputId;
    const auto out = currentOutputId;

    populateMidiInputs();
    populateMidiOutputs();

    // Selecting with notification reruns inputChanged and outputChanged, so the devices are
    // enabled again and reported.
    if (restoreSelection)
    {
        restoreMidiInput (in);
        restoreMidiOutput (out);

        if (out.isEmpty())
            selectDefaultMidiOutputIfAvailable();
    }
    else
    {
        // Only the boxes change here. If the saved input has vanished, its box stays on the
        // placeholder while currentInputId keeps the old identifier.
        const int inputIndex = in.isNotEmpty() ? indexOfIdentifier (midiInputs, in) : -1;
        if (inputIndex >= 0)
            selectDeviceEntry (midiInputBox, inputIndex, juce::dontSendNotification);

        const int outputIndex = out.isNotEmpty() ? indexOfIdentifier (midiOutputs, out) : -1;
        // A missing output leads to the IAC fallback, but that fallback returns early while
        // currentOutputId is still set, so a vanished output just leaves the placeholder.
        if (outputIndex < 0)
            selectDefaultMidiOutputIfAvailable();
        else
            selectDeviceEntry (midiOutputBox, outputIndex, juce::dontSendNotification);
    }

    // This runs on every press on a box too, so it replaces any earlier status text.
    statusLabel.setText ("MIDI devices refreshed.", juce::dontSendNotification);
}

void StandaloneSetupComponent::restoreMidiInput (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;

    const int index = indexOfIdentifier (midiInputs, identifier);

    // Clearing the identifier means later refreshes stop looking for this device.
    if (index < 0)
    {
        // Nothing to disable: the saved device is simply not there.
        currentInputId = {};
        return;
    }

    // Stored before selecting, so inputChanged sees the same identifier and does not disable it.
    // The synchronous notification enables the input before this returns.
    currentInputId = identifier;
    selectDeviceEntry (midiInputBox, index, juce::sendNotificationSync);
}

void StandaloneSetupComponent::restoreMidiOutput (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;

    const int index = indexOfIdentifier (midiOutputs, identifier);

    // Unlike the input, a missing output leaves currentOutputId as it was.
    if (index < 0)
        return;

    currentOutputId = identifier;
    // Asynchronous, so outputChanged runs later from the message loop, not inside this call.
    selectDeviceEntry (midiOutputBox, index, juce::sendNotificationAsync);
}

void StandaloneSetupComponent::selectDefaultMidiOutputIfAvailable()
{
    // An explicit choice is never overridden.
    if (currentOutputId.isNotEmpty())
        return;

    // Takes the first output in list order whose name or identifier contains "IAC" in any case,
    // and reports it at once through outputChanged.
    for (int i = 0; i < midiOutputs.size(); ++i)
    {
        const auto& device = midiOutputs.getReference (i);

        if (looksLikeIac (device, "IAC Driver") || looksLikeIac (device, "IAC")
            || device.identifier.containsIgnoreCase ("IAC"))
        {
            selectDeviceEntry (midiOutputBox, i, juce::sendNotificationSync);
            return;
        }
    }
}

void StandaloneSetupComponent::showPreviewSound (bool on, float volume)
{
    soundButton.setToggleState (on, juce::dontSendNotification);
    // Clamped first, so 1.4 shows as 1.0. Nothing is reported, so restored values are not echoed
    // back to the owner.
    volumeSlider.setValue (juce::jlimit (0.0, 1.0, (double) volume), juce::dontSendNotification);
    volumeSlider.setEnabled (on);
}

//==============================================================================
void StandaloneSetupComponent::inputChanged()
{
    const int index = selectedDeviceIndex (midiInputBox);

    // Rejects the placeholder (-1) and the empty selection (-2).
    if (! juce::isPositiveAndBelow (index, midiInputs.size()))
        return;

    const auto device = midiInputs[index];

    // The previous input is disabled before the new one is enabled, so this panel keeps at most
    // one input enabled; choosing the same input again skips the disable.
    if (currentInputId.isNotEmpty() && currentInputId != device.identifier)
        deviceManager.setMidiInputDeviceEnabled (currentInputId, false);

    currentInputId = device.identifier;
    deviceManager.setMidiInputDeviceEnabled (device.identifier, true);
    statusLabel.setText ("Set MIDI input: " + device.name, juce::dontSendNotification);

    if (onMidiInputChanged)
        onMidiInputChanged (device.identifier);
}

void StandaloneSetupComponent::outputChanged()
{
    const int index = selectedDeviceIndex (midiOutputBox);

    if (! juce::isPositiveAndBelow (index, midiOutputs.size()))
        return;

    const auto device = midiOutputs[index];

    // Outputs need no disabling; the device layer keeps a single default output.
    deviceManager.setDefaultMidiOutputDevice (device.identifier);
    currentOutputId = device.identifier;
    statusLabel.setText ("Set MIDI output: " + device.name, juce::dontSendNotification);

    if (onMidiOutputChanged)
        onMidiOutputChanged (device.identifier);
}

void StandaloneSetupComponent::panicClicked()
{
    statusLabel.setText ("Panic button pressed.", juce::dontSendNotification);

    if (onPanic)
        onPanic();
}

//==============================================================================
void StandaloneSetupComponent::mouseDown (const juce::MouseEvent& e)
{
    auto isOnBox = [&e] (juce::ComboBox& box)
    {
        // The box's label and other children also reach this listener, and presses on the panel
        // itself arrive here too, so only presses inside one of the two boxes cause a reload.
        return e.eventComponent == &box || box.isParentOf (e.eventComponent);
    };

    if (isOnBox (midiInputBox) || isOnBox (midiOutputBox))
        refreshMidiDevices (false);
}

void StandaloneSetupComponent::paint (juce::Graphics& g)
{
    paintInsetPanelBackground (g, *this);
}

void StandaloneSetupComponent::resized()
{
    // Rows are taken from the top: 10 margin, two 28-high device rows with 6 gaps, a 26-high
    // button row, a 4 gap, 30 of status, a 4 gap and 100 for the channel selector, so everything
    // fits from a height of 252.
    auto area = getLocalBounds().reduced (10);

    auto inputRow = area.removeFromTop (28);
    midiInputLabel.setBounds (inputRow.removeFromLeft (92));
    midiInputBox.setBounds (inputRow.reduced (2, 0));
    area.removeFromTop (6);

    auto outputRow = area.removeFromTop (28);
    midiOutputLabel.setBounds (outputRow.removeFromLeft (92));
    midiOutputBox.setBounds (outputRow.reduced (2, 0));
    area.removeFromTop (6);

    // Refresh, panic and sound take 76, 70 and 66 pixels from the left, and the volume slider gets
    // whatever width remains.
    auto buttons = area.removeFromTop (26);
    refreshButton.setBounds (buttons.removeFromLeft (76).reduced (2));
    panicButton.setBounds (buttons.removeFromLeft (70).reduced (2));
    // The preview sound shares the buttons' row, so nothing else moves.
    soundButton.setBounds (buttons.removeFromLeft (66).reduced (2));
    volumeSlider.setBounds (buttons.reduced (2, 0));
    area.removeFromTop (4);

    statusLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (4);

    channelSelector.setBounds (area.removeFromTop (100));
}
