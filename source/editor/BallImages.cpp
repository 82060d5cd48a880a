#include "BallImages.h"

#include <cmath>

void BallImages::draw (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    if (! juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f)
        || box.isEmpty() || ! box.isFinite() || ! (box.getWidth() <= 256.0f && box.getHeight() <= 256.0f))
    {
        g.setColour (colour);
        g.fillEllipse (box);
        return;
    }

    // The whole pixel the box starts in, and the nearest eighth within it.
    const float left = std::floor (box.getX()), top = std::floor (box.getY());
    int phaseX = juce::roundToInt ((box.getX() - left) * (float) phasesPerPixel);
    int phaseY = juce::roundToInt ((box.getY() - top) * (float) phasesPerPixel);
    int x = (int) left, y = (int) top;
    if (phaseX == phasesPerPixel) { phaseX = 0; ++x; }
    if (phaseY == phasesPerPixel) { phaseY = 0; ++y; }

    // The picture is opaque and takes the colour's alpha as its opacity:
    // a ball's opacity follows its velocity, which changes at every bounce,
    // and a picture per opacity would be made again and again.
    const auto& image = imageFor ({ box.getWidth(), box.getHeight(), colour.withAlpha ((juce::uint8) 0xff).getARGB() },
                                  phaseX, phaseY);
    g.setOpacity (colour.getFloatAlpha());
    g.drawImageAt (image, x, y);
}

const juce::Image& BallImages::imageFor (const Key& key, int phaseX, int phaseY)
{
    auto& entry = pictures[key];
    entry.lastUse = ++uses;

    auto& image = entry.byPhase[(size_t) (phaseY * phasesPerPixel + phaseX)];
    if (image.isValid())
        return image;

    if (numImages >= maxImages)
    {
        dropLeastRecentlyUsed();
        return imageFor (key, phaseX, phaseY);
    }

    // Nothing of a filled ellipse lies outside its box, so the picture is
    // the box's pixels, from the whole pixel it starts in.
    const auto [width, height, argb] = key;
    const float dx = (float) phaseX / (float) phasesPerPixel, dy = (float) phaseY / (float) phasesPerPixel;
    image = juce::Image (juce::Image::ARGB, (int) std::ceil (dx + width), (int) std::ceil (dy + height), true,
                         juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colour (argb));
    g.fillEllipse (dx, dy, width, height);
    ++entry.count;
    ++numImages;
    return image;
}

void BallImages::dropLeastRecentlyUsed()
{
    // Half of the pictures go at once, so that this happens seldom.
    while (numImages > maxImages / 2 && pictures.size() > 1)
    {
        auto oldest = pictures.begin();
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        numImages -= oldest->second.count;
        pictures.erase (oldest);
    }
}
