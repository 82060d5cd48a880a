// Balls drawn from pre-rendered pictures must look as filled ellipses do:
// the pixels of the ellipse filled at the nearest eighth of a pixel (which
// is at most a sixteenth of a pixel from the ball's place), but for
// rounding of at most 2 in a channel.
#include "editor/BallImages.h"
#include "editor/PhysicsView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
    // The diameter, about 28.57 pixels, is used by most cases below.
    constexpr float ballSize = 2.0f * 14.2857f; // a ball at 800 px across

    // A 64 by 64 software ARGB image, cleared and then painted with the ground, so both ways of
    // drawing go through the same renderer and can be compared pixel by pixel.
    juce::Image paintOver (juce::Colour ground, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (ground);
        draw (g);
        return image;
    }

    // Gives the largest absolute difference in any channel of any pixel; both images must be the
    // same size, which paintOver ensures. For example, (200, 10, 10, 255) against (198, 10, 13,
    // 255) gives 3.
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

    // The reference: the same ellipse filled directly with the same colour.
    juce::Image filled (juce::Colour ground, juce::Rectangle<float> box, juce::Colour colour)
    {
        return paintOver (ground, [&] (juce::Graphics& g) { g.setColour (colour); g.fillEllipse (box); });
    }

    // The same ellipse drawn through BallImages, which may make or reuse a picture.
    juce::Image fromImages (BallImages& images, juce::Colour ground, juce::Rectangle<float> box, juce::Colour colour)
    {
        return paintOver (ground, [&] (juce::Graphics& g) { images.draw (g, box, colour); });
    }

    // One ball to compare: its top-left corner, its diameter, its colour with opacity, and the
    // colour under it.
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
        // For the cases over another ball, the ground is opaque black with note 7's colour at 0.6
        // opacity laid over it, so the ball blends with a colour that is not black.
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

// The tolerance of 2 allows for rounding in blending; the message names the case so a failure can
// be traced.
TEST (BallImagesTest, OnAnEighthOfAPixelABallHasTheFilledEllipsesPixelsButForRounding)
{
    BallImages images;
    for (const auto& c : casesOnEighths())
    {
        const juce::Rectangle<float> box { c.x, c.y, c.size, c.size };
        EXPECT_LE (largestDifference (fromImages (images, c.ground, box, c.colour), filled (c.ground, box, c.colour)), 2)
            << "ball at " << c.x << ", " << c.y << " size " << c.size << " colour " << c.colour.toString();
    }
}

// Nearest eighths: 10.06 lies 0.06 from 10 and 0.065 from 10.125, so it goes to 10; 12.43 goes to
// 12.375; 10.97 and 12.94 round up into the next whole pixel, 11 and 13.
TEST (BallImagesTest, BetweenEighthsABallLiesAtMostASixteenthOfAPixelAway)
{
    // Drawn where the nearest eighth is (rounding up into the next pixel as
    // well), it matches that ellipse; a whole-pixel placement would not.
    BallImages images;
    const auto colour = PhysicsView::colourForNote (64).withAlpha (0.9f);
    // Each row holds a drawn place and the eighth it should have gone to; the last row is already
    // on an eighth.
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

    // A control check: half a pixel off must differ by more than 40, so the tolerance of 2 above
    // is tight enough to catch a misplaced ball.
    const auto halfway = fromImages (images, black, { 10.5f, 12.5f, ballSize, ballSize }, colour);
    EXPECT_GT (largestDifference (halfway, filled (black, { 10.0f, 12.0f, ballSize, ballSize }, colour)), 40)
        << "half a pixel off must show, or the comparisons above prove nothing";
}

TEST (BallImagesTest, EveryVelocitysOpacityMatchesTheFilledEllipse)
{
    BallImages images;
    const juce::Rectangle<float> box { 10.375f, 12.625f, ballSize, ballSize };
    // Velocities 0, 3, and so on to 126: 43 draws at one box, using notes 0 to 42 with the opacity
    // for each velocity.
    for (int velocity = 0; velocity <= 127; velocity += 3)
    {
        const auto colour = PhysicsView::colourForNote (velocity / 3).withAlpha (PhysicsView::opacityForVelocity ((float) velocity));
        EXPECT_LE (largestDifference (fromImages (images, black, box, colour), filled (black, box, colour)), 2)
            << "velocity " << velocity;
    }
    // All draws share one size and phase, so expecting 12 pictures relies on those notes giving 12
    // opaque colours and on opacity not being part of what a picture is kept by.
    EXPECT_EQ (images.getNumImages(), 12) << "one picture per colour, whatever the opacity";
}

// A picture is expected to be kept by diameter, opaque colour and phase, meaning where within a
// pixel the box starts, in eighths.
TEST (BallImagesTest, OnePicturePerSizeOpaqueColourAndPhase)
{
    BallImages images;
    const auto red = PhysicsView::colourForNote (60).withAlpha (0.8f);
    const juce::Rectangle<float> box { 10.25f, 12.5f, ballSize, ballSize };

    // These three draws differ only in whole-pixel place or in opacity, so all of them are
    // expected to share one picture.
    fromImages (images, black, box, red);
    fromImages (images, black, box.translated (5.0f, -3.0f), red); // same phase elsewhere
    fromImages (images, black, box, red.withAlpha (0.3f));          // another opacity
    EXPECT_EQ (images.getNumImages(), 1);
    // An eighth of a pixel to the right is another phase, so a new picture is made.
    fromImages (images, black, box.translated (0.125f, 0.0f), red);
    EXPECT_EQ (images.getNumImages(), 2) << "another phase";
    fromImages (images, black, box, PhysicsView::colourForNote (61).withAlpha (0.8f));
    EXPECT_EQ (images.getNumImages(), 3) << "another colour";

    // Balls and wall handles take turns in every frame: both sizes are kept,
    // each picture at its own size.
    const juce::Rectangle<float> handle { 10.25f, 12.5f, 32.0f, 32.0f };
    // The handle at 32 pixels makes the fourth picture; redrawing the ball leaves the count at 4,
    // so the ball's picture was not replaced by the handle's.
    const auto drawnHandle = fromImages (images, black, handle, red);
    const auto drawnBall = fromImages (images, black, box, red);
    EXPECT_EQ (images.getNumImages(), 4);
    EXPECT_LE (largestDifference (drawnHandle, filled (black, handle, red)), 2);
    EXPECT_LE (largestDifference (drawnBall, filled (black, box, red)), 2);
}

TEST (BallImagesTest, PastTheLimitThePicturesUnusedLongestGo)
{
    // More sizes and colours than are kept (the view resized many times).
    BallImages images;
    // Width grows by an eighth every 12 indexes and the colour follows the note number, so each
    // index is meant to give a new picture.
    const auto boxNumbered = [] (int i) { return juce::Rectangle<float> (3.0f, 4.0f, 4.0f + (float) (i / 12) * 0.125f, 12.0f); };
    const auto colourNumbered = [] (int i) { return PhysicsView::colourForNote (i); };
    juce::Image image (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    // Ten past the limit forces pictures out. From index 100 on, picture 5 is drawn again each
    // time, which keeps it among the most recently used.
    const int distinct = BallImages::maxImages + 10;
    for (int i = 0; i < distinct; ++i)
    {
        images.draw (g, boxNumbered (i), colourNumbered (i));
        if (i >= 100)
            images.draw (g, boxNumbered (5), colourNumbered (5)); // kept in use
    }
    EXPECT_LE (images.getNumImages(), BallImages::maxImages);

    const int kept = images.getNumImages();
    // Drawing picture 5 again must reuse it, leaving the count unchanged.
    images.draw (g, boxNumbered (5), colourNumbered (5));
    EXPECT_EQ (images.getNumImages(), kept) << "the picture in use stays";
    // Picture 6 was last drawn early on, so it is expected to have gone; drawing it makes a new
    // picture and the count rises by one.
    images.draw (g, boxNumbered (6), colourNumbered (6));
    EXPECT_EQ (images.getNumImages(), kept + 1) << "an early picture went";
}

// Under a scaled context the test expects pixels identical to a plain fill and no picture made, so
// BallImages must fill the ellipse itself there.
TEST (BallImagesTest, AScaledContextFillsTheEllipseAsBefore)
{
    BallImages images;
    const juce::Rectangle<float> box { 7.3f, 5.1f, 20.0f, 20.0f };
    const auto colour = PhysicsView::colourForNote (62).withAlpha (0.5f);
    const auto scaled = [&] (const std::function<void (juce::Graphics&)>& draw)
    {
        return paintOver (black, [&] (juce::Graphics& g)
        {
            // Both drawings get the same 1.5 scale, so any difference comes only from how the ball
            // is drawn.
            g.addTransform (juce::AffineTransform::scale (1.5f));
            draw (g);
        });
    };

    const auto drawn = scaled ([&] (juce::Graphics& g) { images.draw (g, box, colour); });
    const auto expected = scaled ([&] (juce::Graphics& g) { g.setColour (colour); g.fillEllipse (box); });
    EXPECT_EQ (largestDifference (drawn, expected), 0);
    EXPECT_EQ (images.getNumImages(), 0);
}
