#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>
#include <memory>

// Pre-rendered balls for the physics view. Filling an ellipse builds a path
// and an edge table each time; a frame of 64 balls spent most of its paint
// there. A ball is the same picture every frame but for its colour and where
// it falls within a pixel, so each note colour keeps one image per eighth of
// a pixel in x and y, drawn at a whole-pixel position with the ball's
// opacity. A ball is drawn at most a sixteenth of a pixel from its place,
// and its pixels differ from a filled ellipse's by rounding only.
//
// Images are made at one pixel scale: through a scaled graphics context the
// ellipse is filled as before.
class BallImages
{
public:
    static constexpr int phasesPerPixel = 8;

    // Draws a ball that fills box in colour (whose alpha is the ball's
    // opacity), as g.fillEllipse (box) in that colour would.
    void draw (juce::Graphics&, juce::Rectangle<float> box, juce::Colour colour);

    // How many pictures are kept, for tests.
    int getNumImages() const noexcept;

private:
    using Phases = std::array<juce::Image, (size_t) (phasesPerPixel * phasesPerPixel)>;

    const juce::Image& imageFor (juce::Colour opaqueColour, int phaseX, int phaseY);

    juce::Point<float> size;                             // the balls' box size the images are for
    std::map<juce::uint32, std::unique_ptr<Phases>> byColour; // keyed by opaque ARGB
};
