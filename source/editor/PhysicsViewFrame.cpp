/*
 * Holds what one frame of the physics view draws (ball boxes and colours, the launch handle, the
 * wall ends and their handles) and works out which pixels differ between two frames. setBalls maps
 * snapshots to screen boxes, and paint draws the balls through BallImages, then the handle and the
 * walls over them. changedArea compares a before and an after frame and returns the region to
 * repaint, collapsing it to one box when the pieces grow many.
 */
#include "PhysicsViewFrame.h"

namespace
{
    // One pixel of margin for anti-aliased edges.
    juce::Rectangle<int> pixelsCovering (juce::Rectangle<float> area)
    {
        // Example: a box from 10.3 to 20.7 grows to 9.3 to 21.7 and is rounded outward to the
        // pixels 9 to 22.
        return area.expanded (1.0f).getSmallestIntegerContainer();
    }

    juce::Path launchHandleTriangle (juce::Point<float> handle)
    {
        juce::Path triangle;
        // A triangle pointing right, 14 pixels wide and 18 tall, with its tip 7 pixels right of
        // the handle point.
        triangle.startNewSubPath (handle.x - 7.0f, handle.y - 9.0f);
        triangle.lineTo (handle.x + 7.0f, handle.y);
        triangle.lineTo (handle.x - 7.0f, handle.y + 9.0f);
        triangle.closeSubPath();
        return triangle;
    }

    constexpr float wallThickness = 4.0f;
}

void PhysicsViewFrame::setBalls (const std::vector<BallSnapshot>& snapshots, const PhysicsViewMapping& mapping)
{
    balls.clear();

    for (const auto& ball : snapshots)
    {
        // Balls with lastBounce set are left out of the frame, so they are neither drawn nor
        // counted when frames are compared.
        if (ball.lastBounce)
            continue;

        // The box is the square around the screen centre, one screen radius to each side.
        const auto centre = mapping.toScreen (ball.x, ball.y);
        const float r = mapping.toScreenRadius (ball.radius);
        balls.push_back ({ { centre.x - r, centre.y - r, 2.0f * r, 2.0f * r },
                           PhysicsView::colourForNote (ball.lastNote).withAlpha (PhysicsView::opacityForVelocity (ball.noteVelocity)) });
    }
}

void PhysicsViewFrame::paint (juce::Graphics& g, BallImages& ballImages) const
{
    for (const auto& ball : balls)
        ballImages.draw (g, ball.box, ball.colour);

    g.setColour (juce::Colours::ghostwhite.withAlpha ((juce::uint8) 0x66));
    g.fillPath (launchHandleTriangle (launchHandle));

    if (! wallsShown)
        return;

    g.setColour (accent);
    // Ends 0 and 2 make one wall and ends 1 and 3 the other; addWallsArea pairs them the same way.
    g.drawLine ({ wallEnds[0], wallEnds[2] }, wallThickness);
    g.drawLine ({ wallEnds[1], wallEnds[3] }, wallThickness);

    for (const auto& end : wallEnds)
        ballImages.draw (g, { end.x - handleRadius, end.y - handleRadius, 2.0f * handleRadius, 2.0f * handleRadius },
                         accent.withAlpha ((juce::uint8) 0x66));
}

void PhysicsViewFrame::addWallsArea (juce::RectangleList<int>& area) const
{
    if (! wallsShown)
        return;

    for (size_t side = 0; side < 2; ++side)
        area.add (pixelsCovering (juce::Rectangle<float> (wallEnds[side], wallEnds[side + 2]).expanded (wallThickness / 2.0f)));

    for (const auto& end : wallEnds)
        area.add (pixelsCovering ({ end.x - handleRadius, end.y - handleRadius, 2.0f * handleRadius, 2.0f * handleRadius }));
}

void PhysicsViewFrame::addLaunchHandleArea (juce::RectangleList<int>& area) const
{
    area.add (pixelsCovering (launchHandleTriangle (launchHandle).getBounds()));
}

juce::RectangleList<int> PhysicsViewFrame::changedArea (const PhysicsViewFrame& before, const PhysicsViewFrame& after)
{
    juce::RectangleList<int> area;

    // When the view's bounds change, the union of old and new bounds is repainted whole and no
    // other comparison is made.
    if (before.bounds != after.bounds)
    {
        area.add (before.bounds.getUnion (after.bounds));
        return area;
    }

    // While the walls are hidden in both frames, changes to their ends, accent or handle size need
    // no repaint.
    const bool wallsChanged = before.wallsShown != after.wallsShown
                           || (after.wallsShown && (before.wallEnds != after.wallEnds || before.accent != after.accent
                                                    || before.handleRadius != after.handleRadius));
    if (wallsChanged)
    {
        before.addWallsArea (area);
        after.addWallsArea (area);
    }

    if (before.launchHandle != after.launchHandle)
    {
        before.addLaunchHandleArea (area);
        after.addLaunchHandleArea (area);
    }

    // Ball i of one frame is compared with ball i of the other: a ball that
    // moved, changed colour, came or went marks both of its places. Past a
    // handful of pieces, painting and copying each piece to the screen costs
    // more than painting the one box around them all; that box is gathered
    // directly, as adding many overlapping pieces to a RectangleList one by
    // one costs more than the rest of the frame's bookkeeping.
    constexpr int maxPieces = 12;
    juce::Rectangle<int> ballsBox;
    int ballPieces = 0;
    const auto addBall = [&] (const Ball& ball)
    {
        // Pieces are clipped to the new bounds, and a ball wholly outside them adds nothing.
        const auto pixels = pixelsCovering (ball.box).getIntersection (after.bounds);
        if (pixels.isEmpty())
            return;
        ballsBox = ballsBox.getUnion (pixels);
        // ballsBox keeps growing past maxPieces, so the fallback box still covers the balls that
        // were not added as pieces.
        if (++ballPieces <= maxPieces)
            area.add (pixels);
    };

    // Iterating to the longer list marks balls that appeared or vanished at the end.
    const size_t count = std::max (before.balls.size(), after.balls.size());
    for (size_t i = 0; i < count; ++i)
    {
        const bool inBefore = i < before.balls.size(), inAfter = i < after.balls.size();
        if (inBefore && inAfter && before.balls[i] == after.balls[i])
            continue;
        if (inBefore)
            addBall (before.balls[i]);
        if (inAfter)
            addBall (after.balls[i]);
    }

    area.clipTo (after.bounds);

    // Example: with 20 changed balls, ballPieces reaches 20, which exceeds 12, so the region
    // becomes the single box around the walls, the handle and all 20 ball places.
    if (ballPieces > maxPieces || area.getNumRectangles() > maxPieces)
    {
        const auto box = area.getBounds().getUnion (ballsBox);
        area.clear();
        area.add (box);
    }
    return area;
}
