// Balls drawn from pre-rendered pictures must look as filled ellipses do:
// same colour and opacity, same place to within a sixteenth of a pixel.
#include "editor/BallImages.h"
#include "editor/PhysicsView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
    constexpr float ballSize = 2.0f * 14.2857f; // a ball at 800 px across

    juce::Image paintOver (juce::Colour ground, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (ground);
        draw (g);
        return image;
    }

    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            }
        return largest;
    }

    juce::Image filled (juce::Colour ground, juce::Rectangle<float> box, juce::Colour colour)
    {
        return paintOver (ground, [&] (juce::Graphics& g) { g.setColour (colour); g.fillEllipse (box); });
    }

    juce::Image fromImages (BallImages& images, juce::Colour ground, juce::Rectangle<float> box, juce::Colour colour)
    {
        return paintOver (ground, [&] (juce::Graphics& g) { images.draw (g, box, colour); });
    }

    struct Case
    {
        float x, y, size;
        juce::Colour colour;
        juce::Colour ground;
    };

    // Built when a test runs: JUCE's named colours are not ready during
    // static initialisation.
    const juce::Colour black { 0xff000000 };

    // Places on an eighth of a pixel, the top speed and the faintest ball,
    // over black and over another ball.
    std::vector<Case> casesOnEighths()
    {
        const auto otherBall = PhysicsView::colourForNote (7).withAlpha (0.6f);
        const auto ground = black.overlaidWith (otherBall);
        return {
            { 10.0f, 12.0f, ballSize, PhysicsView::colourForNote (60).withAlpha (1.0f), black },
            { 10.125f, 12.875f, ballSize, PhysicsView::colourForNote (61).withAlpha (0.18f), black },
            { 17.5f, 3.25f, ballSize, PhysicsView::colourForNote (66).withAlpha (PhysicsView::opacityForVelocity (90.0f)), black },
            { 4.625f, 20.375f, ballSize, PhysicsView::colourForNote (-1).withAlpha (0.7f), ground },
            { 20.75f, 9.5f, 10.0f, PhysicsView::colourForNote (71).withAlpha (0.5f), ground },
        };
    }
}

TEST (BallImagesTest, OnAnEighthOfAPixelABallMatchesTheFilledEllipseToRounding)
{
    BallImages images;
    for (const auto& c : casesOnEighths())
    {
        const juce::Rectangle<float> box { c.x, c.y, c.size, c.size };
        EXPECT_LE (largestDifference (fromImages (images, c.ground, box, c.colour), filled (c.ground, box, c.colour)), 2)
            << "ball at " << c.x << ", " << c.y << " size " << c.size << " colour " << c.colour.toString();
    }
}

TEST (BallImagesTest, BetweenEighthsABallLiesAtMostASixteenthOfAPixelAway)
{
    // Drawn where the nearest eighth is (rounding up into the next pixel as
    // well), it matches that ellipse; a whole-pixel placement would not.
    BallImages images;
    const auto colour = PhysicsView::colourForNote (64).withAlpha (0.9f);
    const struct { float x, y, nearestX, nearestY; } places[] = {
        { 10.06f, 12.0f, 10.0f, 12.0f },
        { 10.3f, 12.43f, 10.25f, 12.375f },
        { 10.97f, 12.94f, 11.0f, 13.0f },
        { 10.5f, 12.5f, 10.5f, 12.5f },
    };
    for (const auto& p : places)
    {
        const auto drawn = fromImages (images, black, { p.x, p.y, ballSize, ballSize }, colour);
        EXPECT_LE (largestDifference (drawn, filled (black, { p.nearestX, p.nearestY, ballSize, ballSize }, colour)), 2)
            << "ball at " << p.x << ", " << p.y;
    }

    const auto halfway = fromImages (images, black, { 10.5f, 12.5f, ballSize, ballSize }, colour);
    EXPECT_GT (largestDifference (halfway, filled (black, { 10.0f, 12.0f, ballSize, ballSize }, colour)), 40)
        << "half a pixel off must show, or the comparisons above prove nothing";
}

TEST (BallImagesTest, OnePicturePerColourAndPhaseOpacityAsideANewSizeStartsOver)
{
    BallImages images;
    const auto red = PhysicsView::colourForNote (60), green = PhysicsView::colourForNote (65);
    const juce::Rectangle<float> box { 10.25f, 12.5f, ballSize, ballSize };

    fromImages (images, black, box, red.withAlpha (1.0f));
    fromImages (images, black, box.translated (5.0f, -3.0f), red.withAlpha (0.3f)); // same phase, other opacity
    EXPECT_EQ (images.getNumImages(), 1);

    fromImages (images, black, box, green.withAlpha (0.3f));
    fromImages (images, black, box.translated (0.125f, 0.0f), green.withAlpha (0.3f));
    EXPECT_EQ (images.getNumImages(), 3);

    // Another size (the view's width changed): old pictures go, and the new
    // ones have the new size.
    const juce::Rectangle<float> smaller { 10.25f, 12.5f, 20.0f, 20.0f };
    const auto drawn = fromImages (images, black, smaller, red.withAlpha (0.8f));
    EXPECT_EQ (images.getNumImages(), 1);
    EXPECT_LE (largestDifference (drawn, filled (black, smaller, red.withAlpha (0.8f))), 2);
}

TEST (BallImagesTest, AScaledContextFillsTheEllipseAsBefore)
{
    BallImages images;
    const juce::Rectangle<float> box { 7.3f, 5.1f, 20.0f, 20.0f };
    const auto colour = PhysicsView::colourForNote (62).withAlpha (0.5f);
    const auto scaled = [&] (const std::function<void (juce::Graphics&)>& draw)
    {
        return paintOver (black, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (1.5f));
            draw (g);
        });
    };

    const auto drawn = scaled ([&] (juce::Graphics& g) { images.draw (g, box, colour); });
    const auto expected = scaled ([&] (juce::Graphics& g) { g.setColour (colour); g.fillEllipse (box); });
    EXPECT_EQ (largestDifference (drawn, expected), 0);
    EXPECT_EQ (images.getNumImages(), 0);
}
