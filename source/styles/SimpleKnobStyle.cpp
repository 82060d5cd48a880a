/*
 * Draws the knob as the standard V4 rotary slider, then paints over it a thin ring, an arc in the
 * accent colour from the start angle to the value, a faded arc for the rest of the range, and a
 * pointer turned to the value. The ring and the unrotated pointer come from shapesFor, which keeps
 * them in the single Shapes member keyed on the knob's bounds, so a paint at an unchanged size
 * rebuilds only the two arcs.
 */
#include "SimpleKnobStyle.h"

void SimpleKnobStyle::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);

    // Writing the accent into the slider's own thumb colour makes every later findColour on this
    // slider return it.
    slider.setColour (juce::Slider::thumbColourId, accentColour.get());
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);

    // The radius is half the smaller side, using integer halves, less 4 pixels: a 61 by 40 knob
    // gives 20 - 4 = 16.
    const float r = (float) (juce::jmin (width / 2, height / 2) - 4);
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);

    const auto& kept = shapesFor ({ x, y, width, height }, cx, cy, r);

    g.setColour (thumb);
    g.fillPath (kept.ring);

    // Linear between the two angles: sliderPos 0.25 between -2.5 and 2.5 radians gives -1.25.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    // At the minimum the value arc would have no length, so it is skipped; the next test skips the
    // rest arc at the maximum in the same way.
    if (angle > startAngle)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, r, r, 0.0f, startAngle, angle, true);
        g.setColour (thumb);
        g.strokePath (value, stroke);
    }

    if (endAngle > angle)
    {
        juce::Path rest;
        rest.addCentredArc (cx, cy, r, r, 0.0f, angle, endAngle, true);
        // 102 of 255 leaves the outline colour at about 40% opacity.
        g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId).withAlpha ((juce::uint8) 102));
        g.strokePath (rest, stroke);
    }

    g.setColour (thumb);
    // The pointer is built pointing straight up from the centre, so rotating it about the centre
    // by the arc's angle puts its tip at the value arc's end.
    g.strokePath (kept.pointer, stroke, juce::AffineTransform::rotation (angle, cx, cy));
}

const SimpleKnobStyle::Shapes& SimpleKnobStyle::shapesFor (juce::Rectangle<int> area, float cx, float cy, float r)
{
    // cx, cy and r are not compared because the caller derives them from area alone; the
    // empty-ring test makes the first call build even if the area matches the default empty
    // rectangle.
    if (shapes.area == area && ! shapes.ring.isEmpty())
        return shapes;

    shapes.area = area;
    shapes.ring.clear();
    // A ring 0.6 pixels wide, made as drawEllipse makes a circle's outline.
    const juce::Rectangle<float> circle (cx - r, cy - r, 2.0f * r, 2.0f * r);
    shapes.ring.addEllipse (circle.expanded (0.3f));
    shapes.ring.addEllipse (circle.reduced (0.3f));
    // Even-odd filling makes the inner ellipse cut a hole in the outer one, so only the band
    // between them is filled.
    shapes.ring.setUsingNonZeroWinding (false);
    shapes.pointer.clear();
    // The pointer runs from 5 pixels below the centre up to 2 pixels inside the top of the ring.
    shapes.pointer.startNewSubPath (cx, cy + 5.0f);
    shapes.pointer.lineTo (cx, cy - r + 2.0f);
    return shapes;
}
