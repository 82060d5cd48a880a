#include "BallImages.h"

#include <cmath>

namespace
{
    // Room around the box for the anti-aliased edge and the phase offset.
    constexpr int margin = 1;

    // Beyond this many colours something is feeding unexpected colours: start over.
    constexpr size_t maxColours = 32;
}

void BallImages::draw (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    if (! juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f)
        || box.isEmpty() || box.getWidth() > 256.0f || box.getHeight() > 256.0f)
    {
        g.setColour (colour);
        g.fillEllipse (box);
        return;
    }

    if (box.getWidth() != size.x || box.getHeight() != size.y)
    {
        byColour.clear();
        size = { box.getWidth(), box.getHeight() };
    }

    // The whole pixel the box starts in, and the nearest eighth within it.
    const float left = std::floor (box.getX()), top = std::floor (box.getY());
    int phaseX = juce::roundToInt ((box.getX() - left) * (float) phasesPerPixel);
    int phaseY = juce::roundToInt ((box.getY() - top) * (float) phasesPerPixel);
    int x = (int) left, y = (int) top;
    if (phaseX == phasesPerPixel) { phaseX = 0; ++x; }
    if (phaseY == phasesPerPixel) { phaseY = 0; ++y; }

    const auto& image = imageFor (colour.withAlpha ((juce::uint8) 0xff), phaseX, phaseY);

    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (colour.getFloatAlpha());
    g.drawImageAt (image, x - margin, y - margin);
}

const juce::Image& BallImages::imageFor (juce::Colour opaqueColour, int phaseX, int phaseY)
{
    auto& phases = byColour[opaqueColour.getARGB()];
    if (phases == nullptr)
    {
        if (byColour.size() > maxColours)
        {
            byColour.clear();
            return imageFor (opaqueColour, phaseX, phaseY);
        }
        phases = std::make_unique<Phases>();
    }

    auto& image = (*phases)[(size_t) (phaseY * phasesPerPixel + phaseX)];
    if (image.isNull())
    {
        const int w = (int) std::ceil (size.x) + 2 * margin + 1, h = (int) std::ceil (size.y) + 2 * margin + 1;
        image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (opaqueColour);
        g.fillEllipse ((float) margin + (float) phaseX / (float) phasesPerPixel,
                       (float) margin + (float) phaseY / (float) phasesPerPixel, size.x, size.y);
    }
    return image;
}

int BallImages::getNumImages() const noexcept
{
    int count = 0;
    for (const auto& [colour, phases] : byColour)
        for (const auto& image : *phases)
            count += image.isValid() ? 1 : 0;
    return count;
}
