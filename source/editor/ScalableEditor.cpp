#include "ScalableEditor.h"

#include "engine/EditorScale.h"

#include <cmath>

ScalableEditor::ScalableEditor (CaromelAudioProcessor& p, juce::PropertiesFile* settings)
    : juce::AudioProcessorEditor (p), processor (p), appSettings (settings), editor (p)
{
    addAndMakeVisible (editor);

    // The size first, so that the limits below find nothing to correct.
    const float initial = rememberedScale (processor, appSettings);
    setSize (juce::roundToInt ((float) EditorScale::baseWidth * initial),
             juce::roundToInt ((float) EditorScale::baseHeight * initial));

    setResizeLimits (juce::roundToInt ((float) EditorScale::baseWidth * EditorScale::minimum),
                     juce::roundToInt ((float) EditorScale::baseHeight * EditorScale::minimum),
                     juce::roundToInt ((float) EditorScale::baseWidth * EditorScale::maximum),
                     juce::roundToInt ((float) EditorScale::baseHeight * EditorScale::maximum));
    getConstrainer()->setFixedAspectRatio ((double) EditorScale::baseWidth / (double) EditorScale::baseHeight);
    setResizable (true, true);

    processor.editorScale = scale; // a wild stored value is within the limits from now on
    remembering = true;
}

float ScalableEditor::rememberedScale (const CaromelAudioProcessor& processor, juce::PropertiesFile* appSettings)
{
    if (appSettings != nullptr && appSettings->containsKey (EditorScale::settingsKey))
        return EditorScale::fromText (appSettings->getValue (EditorScale::settingsKey));

    return EditorScale::limited (processor.editorScale.load());
}

void ScalableEditor::resized()
{
    scale = EditorScale::forSize (getWidth(), getHeight());

    // An editor's own transform is its "host scale"; setting it this way
    // keeps AudioProcessorEditor's bookkeeping in step.
    editor.setScaleFactor (scale);

    // At 4:3 this is 800 x 600; at any other shape the layout takes the
    // extra room rather than leaving a bare strip. Never short of the edge.
    const auto logical = [this] (int pixels) { return (int) std::ceil ((float) pixels / scale - 0.001f); };
    editor.setBounds (0, 0, logical (getWidth()), logical (getHeight()));

    if (! remembering)
        return;

    processor.editorScale = scale;
    if (appSettings != nullptr)
        appSettings->setValue (EditorScale::settingsKey, EditorScale::toText (scale));
}
