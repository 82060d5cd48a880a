#pragma once

#include "AccentColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's knobs: the standard knob with a thin ring, a value arc and a
// pointer drawn over it in the accent colour.
class SimpleKnobStyle : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    AccentColourReference accentColour;

private:
    // The ring and the unrotated pointer depend only on the knob's size; the
    // knobs share one, so they are made again only when it changes.
    struct Shapes
    {
        juce::Rectangle<int> area;
        juce::Path ring, pointer;
    };
    Shapes shapes;
    const Shapes& shapesFor (juce::Rectangle<int> area, float cx, float cy, float r);
};
