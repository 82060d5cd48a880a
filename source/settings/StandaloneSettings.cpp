/*
 * Wires the standalone settings panels to the processor and to a PropertiesFile. Each change
 * handler applies the change to the processor where there is one and saves it to the file at once.
 * connectStandaloneSetup restores the saved MIDI devices, channel mask and preview sound. Its
 * order matters: the device handlers are installed before the restores, while the mask and preview
 * handlers are installed only after the starting values are pushed.
 */
#include "StandaloneSettings.h"

#include "engine/PluginProcessor.h"

#include <cmath>

namespace
{
    // A missing or garbled value gives full volume, one out of range the
    // nearest end.
    float readPreviewVolume (const juce::PropertiesFile& settings)
    {
        // Text with any other character is rejected before getDoubleValue, which would read a
        // leading number and ignore the rest. For example, "0.5" gives 0.5, "2" gives 1.0, "x1"
        // gives 1.0, and a non-finite result also gives 1.0.
        const auto text = settings.getValue (StandaloneSettingsKeys::previewVolume).trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
            return 1.0f;

        const double value = text.getDoubleValue();
        return std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : 1.0f;
    }
}

void connectChannelSelector (MidiChannelSelectorComponent& selector, CaromelAudioProcessor& processor)
{
    // The selector starts from the processor's current mask, and later edits go straight to the
    // processor.
    selector.setChannelMask (processor.allowedMidiChannelMask.load());
    selector.onChannelMaskChanged = [&processor] (uint16_t mask) { processor.setAllowedMidiChannelMask (mask); };
}

void connectStandaloneSetup (StandaloneSetupComponent& setup, CaromelAudioProcessor& processor,
                             juce::PropertiesFile& settings)
{
    // Installed before the restores below, so that restored and default
    // devices are written back to the file.
    setup.onMidiInputChanged = [&settings] (const juce::String& identifier)
    {
        settings.setValue (StandaloneSettingsKeys::midiInput, identifier);
        settings.saveIfNeeded();
    };
    setup.onMidiOutputChanged = [&settings] (const juce::String& identifier)
    {
        settings.setValue (StandaloneSettingsKeys::midiOutput, identifier);
        settings.saveIfNeeded();
    };
    setup.onPanic = [&processor] { processor.requestPanic(); };

    const auto savedInput = settings.getValue (StandaloneSettingsKeys::midiInput);
    const auto savedOutput = settings.getValue (StandaloneSettingsKeys::midiOutput);
    // 65535 sets all 16 channel bits, the value used when no mask has been saved.
    const auto savedMask = settings.getIntValue (StandaloneSettingsKeys::channelMask, 65535);

    setup.restoreMidiInput (savedInput);
    setup.restoreMidiOutput (savedOutput);
    setup.refreshMidiDevices (true);

    // Only the low 16 bits are kept, so a stored 65539 becomes 3. The mask goes to both the panel
    // and the processor before the saving handler below exists.
    const auto mask = (uint16_t) (savedMask & 0xFFFF);
    setup.channelSelector.setChannelMask (mask);
    processor.setAllowedMidiChannelMask (mask);

    // The file keeps the mask as reported (0 included); the processor reads 0 as all.
    setup.onChannelMaskChanged = [&processor, &settings] (uint16_t reported)
    {
        processor.setAllowedMidiChannelMask (reported);
        settings.setValue (StandaloneSettingsKeys::channelMask, (int) reported);
        settings.saveIfNeeded();
    };

    // The preview sound defaults to on. Both values reach the processor and the panel before the
    // change handlers below are installed.
    const bool soundOn = settings.getBoolValue (StandaloneSettingsKeys::previewSound, true);
    const auto volume = readPreviewVolume (settings);
    processor.previewSound.setEnabled (soundOn);
    processor.previewSound.setVolume (volume);
    setup.showPreviewSound (soundOn, volume);

    setup.onPreviewSoundChanged = [&processor, &settings] (bool on)
    {
        processor.previewSound.setEnabled (on);
        settings.setValue (StandaloneSettingsKeys::previewSound, on);
        settings.saveIfNeeded();
    };
    setup.onPreviewVolumeChanged = [&processor, &settings] (float gain)
    {
        processor.previewSound.setVolume (gain);
        // The gain is saved as a double in the text form that readPreviewVolume parses back.
        settings.setValue (StandaloneSettingsKeys::previewVolume, (double) gain);
        settings.saveIfNeeded();
    };
}
