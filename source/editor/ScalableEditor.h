#pragma once

#include "PluginEditor.h"

// What hosts and the standalone window hold: the editor, laid out at
// 800 x 600 as always, drawn at the scale that makes it fill this component.
// The constrainer keeps the size 4:3 between 600 x 450 and 1600 x 1200 (hosts
// read it when they negotiate a size), a corner resizer drags it, and any
// setSize is a resize. The editor's children, its drawing, its mouse
// handling and the pop-ups anchored to it all work in 800 x 600 coordinates;
// the transform does the rest.
class ScalableEditor : public juce::AudioProcessorEditor
{
public:
    // appSettings: the standalone app's settings file (the scale is kept
    // there too), or null in a plug-in, which keeps it only in its state.
    ScalableEditor (CaromelAudioProcessor&, juce::PropertiesFile* appSettings);

    void resized() override;

    float getScale() const noexcept { return scale; }
    CaromelAudioProcessorEditor& getEditor() noexcept { return editor; }

    // The scale an editor opens at: the settings file's when it holds one,
    // else the processor's.
    static float rememberedScale (const CaromelAudioProcessor&, juce::PropertiesFile* appSettings);

private:
    CaromelAudioProcessor& processor;
    juce::PropertiesFile* const appSettings;
    CaromelAudioProcessorEditor editor;
    float scale = 1.0f;
    bool remembering = false; // not while the constructor sets the size up

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalableEditor)
};
