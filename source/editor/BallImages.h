#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

// Pre-rendered discs for the physics view (its balls and wall handles).
// Filling an ellipse builds a path and an edge table each time; a frame of
// 64 balls spent most of its paint there. A ball is the same picture every
// frame but for its colour and where it falls within a pixel, so each size
// and opaque colour keeps one picture per eighth of a pixel in x and y,
// filled as the ellipse would be, and drawn at a whole-pixel position with
// the colour's alpha as opacity. A disc is drawn at most a sixteenth of a
// pixel from its place; its pixels differ from those of the ellipse filled
// there by rounding only (at most 2 in a channel).
//
// The pictures are made at one pixel scale: through a scaled graphics
// context the ellipse is filled as before.
class BallImages
{
public:
    static constexpr int phasesPerPixel = 8;
    // The most pictures kept; past it, those unused longest go first.
    static constexpr int maxImages = 1024;

    // Draws what g.fillEllipse (box) would in colour (alpha included), from a picture.
    void draw (juce::Graphics&, juce::Rectangle<float> box, juce::Colour colour);

    // How many pictures are kept, for tests.
    int getNumImages() const noexcept { return numImages; }

private:
    struct Pictures
    {
        std::array<juce::Image, (size_t) (phasesPerPixel * phasesPerPixel)> byPhase;
        std::uint64_t lastUse = 0;
        int count = 0;
    };
    using Key = std::tuple<float, float, juce::uint32>; // width, height, opaque ARGB

    const juce::Image& imageFor (const Key&, int phaseX, int phaseY);
    void dropLeastRecentlyUsed();

    std::map<Key, Pictures> pictures;
    std::uint64_t uses = 0;
    int numImages = 0;
};
