/*
 * Checks the physics view's mapping between world and screen coordinates, its note colours and
 * opacities, what it paints, and how mouse drags on the launch handle and wall ends change the
 * processor. Most tests use an 800 by 600 editor with the default funnel widths, with the screen
 * points of a worked example as fixed targets. Painting calls refreshPhysicsView first, as a timer
 * tick does, so the view takes up the processor's current ball snapshots. Drags change the
 * processor's width atomics at once and the parameters only on release.
 */
#include "EditorTestFixture.h"
#include "editor/PhysicsView.h"
#include "support/SyntheticMouse.h"

namespace
{
    class PhysicsViewTest : public rebondo::test::EditorFixture
    {
    protected:
        void SetUp() override
        {
            prepare(); // default widths: 5.0 at the top, 1.2 at the bottom
            createEditor();
        }

        // Mouse events are built at editor coordinates and passed straight to the editor's
        // handlers. A drag is picked by the press and ended by the release, so each case keeps
        // press, drag, release in that order.
        void press (juce::Point<float> p)   { editor->mouseDown (rebondo::test::mouseEventAt (*editor, p)); }
        void drag (juce::Point<float> p)    { editor->mouseDrag (rebondo::test::mouseEventAt (*editor, p)); }
        void release (juce::Point<float> p) { editor->mouseUp (rebondo::test::mouseEventAt (*editor, p)); }

        // Only the editor's own paint runs, not its children's, so the pixels hold the physics
        // view and the background the editor fills.
        juce::Image paintEditor()
        {
            juce::Image image (juce::Image::ARGB, 800, 600, true);
            editor->refreshPhysicsView(); // what a timer tick does
            juce::Graphics g (image);
            editor->paint (g);
            return image;
        }

        // Takes snapshotLock around the push into the processor's snapshot list. The ball uses the
        // world's ball radius, whose screen size at 800 by 600 is the 14.3 px checked below.
        void addBall (float x, float y, int lastNote, float velocity, bool lastBounce = false)
        {
            BallSnapshot ball;
            ball.x = x;
            ball.y = y;
            ball.radius = PhysicsWorld::ballRadius;
            ball.lastNote = lastNote;
            ball.noteVelocity = velocity;
            ball.lastBounce = lastBounce;
            const juce::SpinLock::ScopedLockType lock (processor.snapshotLock);
            processor.ballSnapshots.push_back (ball);
        }

        // The worked example's screen points at 800 x 600.
        const juce::Point<float> topLeft { 161.9f, 212.8f }, topRight { 638.1f, 212.8f },
                                 bottomLeft { 342.9f, 564.8f }, bottomRight { 457.1f, 564.8f },
                                 launchHandle { 137.6f, 230.4f };
    };

    // The tolerance of 0.06 px allows for the worked-example points being given to one decimal.
    void expectPointNear (juce::Point<float> actual, juce::Point<float> expected, const char* what)
    {
        EXPECT_NEAR (actual.x, expected.x, 0.06f) << what;
        EXPECT_NEAR (actual.y, expected.y, 0.06f) << what;
    }

    void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& what)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
    }
}

// The default top width 5 and bottom width 1.2 around an axis at world x 3.2 put the top ends at
// 0.7 and 5.7 and the bottom ends at 2.6 and 3.8. At 800 by 600 the top spans screen x 161.9 to
// 638.1, so each world unit is 95.24 px.
TEST_F (PhysicsViewTest, WorkedExampleScreenPoints)
{
    const PhysicsViewMapping mapping { 800.0f, 600.0f };
    const auto& w = processor.physics;
    ASSERT_FLOAT_EQ (w.topLeftX.load(), 0.7f);
    ASSERT_FLOAT_EQ (w.bottomRightX.load(), 3.8f);

    expectPointNear (mapping.toScreen (w.topLeftX, PhysicsWorld::funnelTopY), topLeft, "top left");
    expectPointNear (mapping.toScreen (w.topRightX, PhysicsWorld::funnelTopY), topRight, "top right");
    expectPointNear (mapping.toScreen (w.bottomLeftX, PhysicsWorld::funnelBottomY), bottomLeft, "bottom left");
    expectPointNear (mapping.toScreen (w.bottomRightX, PhysicsWorld::funnelBottomY), bottomRight, "bottom right");
    EXPECT_NEAR (mapping.toScreenRadius (PhysicsWorld::ballRadius), 14.3f, 0.05f);

    EXPECT_NEAR (processor.getLaunchHandleX(), 0.445f, 1.0e-4f);
    expectPointNear (mapping.toScreen (0.445f, 10.0f), launchHandle, "launch handle");

    // The inverse, clamped to the view above and below.
    EXPECT_NEAR (mapping.worldXFromScreen (topRight.x), w.topRightX.load(), 1.0e-3f);
    EXPECT_NEAR (mapping.worldYFromScreen (topRight.y), PhysicsWorld::funnelTopY, 1.0e-3f);
    EXPECT_FLOAT_EQ (mapping.worldYFromScreen (0.0f), PhysicsWorld::viewTop);
    EXPECT_FLOAT_EQ (mapping.worldYFromScreen (900.0f), PhysicsWorld::viewBottom);
    // A mapping only 150 px tall puts screen y 100 past the view's bottom, so the clamp applies
    // there as well.
    EXPECT_FLOAT_EQ ((PhysicsViewMapping { 800.0f, 150.0f }.worldYFromScreen (100.0f)), PhysicsWorld::viewBottom);
}

TEST (PhysicsViewColoursTest, PitchClassColoursAndVelocityOpacity)
{
    const std::pair<int, juce::uint32> colours[] = {
        { 0, 0xffff7777 }, { 1, 0xffffa366 }, { 4, 0xffb3f56c }, { 7, 0xff77dede }, { 11, 0xffff77ce },
        { 60, 0xffff7777 }, { 127, 0xff77dede }, { -12, 0xffff7777 }, { -1, 0xffffffff }, { -7, 0xffffffff }
    };
    // The colour depends only on the note's pitch class, so 60 matches 0, 127 matches 7 and -12
    // wraps to 0. The other negative notes listed, -1 and -7, get opaque white.
    for (const auto& [note, argb] : colours)
        EXPECT_EQ (PhysicsView::colourForNote (note).getARGB(), argb) << "note " << note;

    const std::pair<float, float> opacities[] = {
        { 0.0f, 0.18f }, { -3.0f, 0.18f }, { 31.75f, 0.5f }, { 127.0f, 1.0f }, { 500.0f, 1.0f }, { 1.0f, 0.18f }
    };
    // Opacity has a floor of 0.18 and reaches 1.0 at velocity 127, clamped beyond that. 31.75, a
    // quarter of 127, gives 0.5, so the curve is not a straight line from the floor, and velocity
    // 1 still gives the floor.
    for (const auto& [velocity, opacity] : opacities)
        EXPECT_NEAR (PhysicsView::opacityForVelocity (velocity), opacity, 1.0e-5f) << "velocity " << velocity;
}

TEST_F (PhysicsViewTest, PaintsWallsHandlesAndBallsInTheirColours)
{
    editor->accentColour = juce::Colour (0xffd02090);
    addBall (3.2f, 6.0f, 0, 31.75f);          // half opacity, C
    addBall (1.0f, 3.0f, 62, 127.0f);         // opaque, D
    addBall (5.0f, 3.0f, 64, 127.0f, true);   // last bounce: not drawn

    auto image = paintEditor();
    const PhysicsViewMapping mapping { 800.0f, 600.0f };

    // Walls: the middle of each line, in the accent itself.
    const auto leftMiddle = (topLeft + bottomLeft) * 0.5f;
    // The midpoints of the worked-example segments land inside the wall strokes, so their pixels
    // are exactly the accent.
    const auto rightMiddle = (topRight + bottomRight) * 0.5f;
    EXPECT_EQ (image.getPixelAt ((int) leftMiddle.x, (int) leftMiddle.y).getARGB(), editor->accentColour.getARGB());
    EXPECT_EQ (image.getPixelAt ((int) rightMiddle.x, (int) rightMiddle.y).getARGB(), editor->accentColour.getARGB());

    // A handle, beside the line: the accent at alpha 0x66 over black.
    const auto handlePixel = image.getPixelAt ((int) bottomRight.x + 10, (int) bottomRight.y);
    expectColourNear (handlePixel, juce::Colours::black.overlaidWith (editor->accentColour.withAlpha ((juce::uint8) 0x66)), 1, "handle");

    // Launch handle: ghost white at alpha 0x66, a triangle pointing right.
    expectColourNear (image.getPixelAt ((int) launchHandle.x - 3, (int) launchHandle.y),
                      juce::Colours::black.overlaidWith (juce::Colours::ghostwhite.withAlpha ((juce::uint8) 0x66)), 1, "launch handle");
    // 8 px above and 6 px right of the launch handle's point lies outside the right-pointing
    // triangle, so it stays black.
    EXPECT_EQ (image.getPixelAt ((int) launchHandle.x + 6, (int) launchHandle.y - 8), juce::Colours::black);

    // Balls at their opacities.
    const auto c = mapping.toScreen (3.2f, 6.0f);
    expectColourNear (image.getPixelAt ((int) c.x, (int) c.y),
                      juce::Colours::black.overlaidWith (juce::Colour (0xffff7777).withAlpha (0.5f)), 1, "half-opacity ball");
    const auto d = mapping.toScreen (1.0f, 3.0f);
    // Note 62 is pitch class 2, which is not in the colour table above. At velocity 127 the ball
    // is opaque, so its centre pixel is the colour itself.
    EXPECT_EQ (image.getPixelAt ((int) d.x, (int) d.y).getARGB(), 0xffffce77u);
    const auto gone = mapping.toScreen (5.0f, 3.0f);
    // The ball flagged lastBounce leaves its centre black.
    EXPECT_EQ (image.getPixelAt ((int) gone.x, (int) gone.y), juce::Colours::black);

    // The area above the view stays black.
    EXPECT_EQ (image.getPixelAt (400, 100), juce::Colours::black);
}

TEST_F (PhysicsViewTest, PanicHidesWallsAndHandlesButNotTheLaunchHandle)
{
    const auto accent = editor->accentColour;
    const auto handle = juce::Colours::black.overlaidWith (accent.withAlpha ((juce::uint8) 0x66));
    // Pixels within 2 per channel of the accent or of the handle blend count as wall. Anti-aliased
    // edges between those colours are not counted, so the threshold below is a lower bound.
    const auto close = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };
    const auto countWallPixels = [&] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (const auto p = image.getPixelAt (x, y); close (p, accent) || close (p, handle))
                    ++count;
        return count;
    };

    // Two 4-pixel lines about 390 pixels long, and four handles.
    EXPECT_GT (countWallPixels (paintEditor()), 2 * 4 * 350);

    // In panic mode neither colour appears anywhere, while the launch handle pixel checked in the
    // paint test stays lit.
    processor.updatePanicMode (true);
    const auto image = paintEditor();
    EXPECT_EQ (countWallPixels (image), 0);
    EXPECT_NE (image.getPixelAt ((int) launchHandle.x - 3, (int) launchHandle.y), juce::Colours::black);
}

TEST_F (PhysicsViewTest, LaunchHandleDragClampsLaunchPosition)
{
    struct Case { float mouseY; float expected; };
    // The launch position follows the mouse's y over the funnel, which spans screen y 212.8 to
    // 564.8 (352 px), so its midpoint gives 0.5. Above and below the funnel it is clamped to 0.02
    // and 0.98.
    const Case cases[] = {
        { 0.0f, 0.02f },                         // far above the funnel
        { 599.0f, 0.98f },                       // far below it
        { 212.8f + 0.5f * 352.0f, 0.5f },        // half way down the funnel
    };

    for (const auto& c : cases)
    {
        // The press must land within 28.8 px of the handle at its resting launchPos of 0.05. 20 px
        // to the right is inside that reach.
        press (launchHandle + juce::Point<float> (20.0f, 0.0f)); // within 28.8 pixels
        drag ({ 300.0f, c.mouseY });
        EXPECT_NEAR (parameterValue (ParameterIDs::launchPos), c.expected, 1.0e-3f) << "mouse y " << c.mouseY;
        release ({ 300.0f, c.mouseY });

        // Put the handle back where the next press expects it.
        setParameter (ParameterIDs::launchPos, 0.05f);
    }

    // Widths are untouched by a launch drag.
    EXPECT_FLOAT_EQ (processor.topWidth.load(), 5.0f);
}

TEST_F (PhysicsViewTest, TopEndDragsClampTheTopWidth)
{
    struct Case { juce::Point<float> start; float mouseX; float expectedTop; };
    // Dragging either top end sets the top width to twice the end's distance from the axis at
    // world x 3.2, clamped to 0.5 through 7.2. At 95.24 px per unit, 590.48 is world x 5.2, giving
    // a width of 4.0.
    const Case cases[] = {
        { topRight, 100.0f, 0.5f },          // across the axis
        { topRight, 799.0f, 7.2f },          // past the widest funnel
        { topRight, 590.48f, 4.0f },         // world x 5.2: w = 2 x (5.2 - 3.2)
        { topLeft, 733.33f, 0.5f },          // the left end dragged to the right
        { topLeft, 161.9f - 47.62f, 6.0f },  // world x 0.2: w = 2 x (3.2 - 0.2)
    };

    for (const auto& c : cases)
    {
        processor.topWidth = 5.0f;
        // Each case starts at width 5 with the dirty flag cleared, so the flag check shows that
        // this drag set it.
        processor.funnelGeometryDirty = false;
        press (c.start);
        drag ({ c.mouseX, 300.0f });
        EXPECT_NEAR (processor.topWidth.load(), c.expectedTop, 1.0e-2f) << "mouse x " << c.mouseX;
        EXPECT_FLOAT_EQ (processor.bottomWidth.load(), 1.2f);
        EXPECT_TRUE (processor.funnelGeometryDirty.load());
        release ({ c.mouseX, 300.0f });
        // Only after release does the parameter follow the atomic.
        EXPECT_NEAR (parameterValue (ParameterIDs::topWidth), c.expectedTop, 1.0e-2f);
    }
}

TEST_F (PhysicsViewTest, BottomEndDragKeepsTheWidthDifference)
{
    struct Case { juce::Point<float> start; float mouseX; float expectedBottom; float expectedTop; };
    // The bottom end moves both widths by the same amount, keeping top minus bottom at 3.8, and
    // stops once either would leave its range. The top's 7.2 cap holds the bottom at 3.4, and the
    // bottom's 0.5 floor leaves the top at 4.3.
    const Case cases[] = {
        { bottomRight, 799.0f, 3.4f, 7.2f },  // stops when the top reaches 7.2
        { bottomRight, 300.0f, 0.5f, 4.3f },  // stops when the bottom reaches 0.5
        { bottomLeft, 342.9f - 47.62f, 2.2f, 6.0f }, // world x 2.1: bottom 2 x 1.1
    };

    for (const auto& c : cases)
    {
        processor.topWidth = 5.0f;
        processor.bottomWidth = 1.2f;
        press (c.start);
        drag ({ c.mouseX, 560.0f });
        EXPECT_NEAR (processor.bottomWidth.load(), c.expectedBottom, 1.0e-2f) << "mouse x " << c.mouseX;
        EXPECT_NEAR (processor.topWidth.load(), c.expectedTop, 1.0e-2f) << "mouse x " << c.mouseX;
        // The parameters wait for the release.
        EXPECT_FLOAT_EQ (parameterValue (ParameterIDs::bottomWidth), 1.2f);
        release ({ c.mouseX, 560.0f });
        EXPECT_NEAR (parameterValue (ParameterIDs::bottomWidth), c.expectedBottom, 1.0e-2f);
        EXPECT_NEAR (parameterValue (ParameterIDs::topWidth), c.expectedTop, 1.0e-2f);
        // Release wrote these parameters, so they are put back before the next case.
        setParameter (ParameterIDs::topWidth, 5.0f);
        setParameter (ParameterIDs::bottomWidth, 1.2f);
    }
}

TEST_F (PhysicsViewTest, ClickOnTheBackgroundStillStoresTheWidths)
{
    processor.topWidth = 3.3f;
    processor.bottomWidth = 0.9f;

    // A press away from every handle picks nothing, yet release still writes the processor's
    // current widths into the parameters. Here those are the 3.3 and 0.9 set directly on the
    // atomics.
    press ({ 400.0f, 400.0f });
    drag ({ 450.0f, 420.0f }); // nothing picked: nothing moves
    EXPECT_FLOAT_EQ (processor.topWidth.load(), 3.3f);
    EXPECT_NEAR (parameterValue (ParameterIDs::launchPos), 0.05f, 1.0e-6f);
    release ({ 450.0f, 420.0f });

    EXPECT_NEAR (parameterValue (ParameterIDs::topWidth), 3.3f, 1.0e-4f);
    EXPECT_NEAR (parameterValue (ParameterIDs::bottomWidth), 0.9f, 1.0e-4f);
}

TEST_F (PhysicsViewTest, WallEndsStayDraggableInPanicAndLaunchHandleWinsOverThem)
{
    processor.updatePanicMode (true);
    press (topRight);
    drag ({ 799.0f, 300.0f });
    EXPECT_NEAR (processor.topWidth.load(), 7.2f, 1.0e-4f);
    release ({ 799.0f, 300.0f });

    // A drag ends on release: later drags move nothing.
    drag ({ 100.0f, 300.0f });
    EXPECT_NEAR (processor.topWidth.load(), 7.2f, 1.0e-4f);

    // A press within reach of both the launch handle and the top-left end moves the handle only.
    processor.updatePanicMode (false);
    setParameter (ParameterIDs::topWidth, 5.0f);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    // The top width parameter is reset to 5 and one block is processed, so the walls are rebuilt
    // at the worked-example points before the overlap is tested.
    processor.processBlock (audio, midi); // rebuild the walls
    const juce::Point<float> between { 150.0f, 222.0f };
    // The point is inside both pick reaches: 16 px from the top-left end and 28.8 px from the
    // launch handle. Dragging to the bottom then puts launchPos at its 0.98 cap and leaves the top
    // width at 5.
    ASSERT_LT (between.getDistanceFrom (topLeft), 16.0f);
    ASSERT_LT (between.getDistanceFrom (launchHandle), 28.8f);
    press (between);
    drag ({ 700.0f, 599.0f });
    EXPECT_NEAR (parameterValue (ParameterIDs::launchPos), 0.98f, 1.0e-4f);
    EXPECT_NEAR (processor.topWidth.load(), 5.0f, 1.0e-3f);
}
