/*
 * Tests the ScalableEditor frame, which lays the inner editor out in 800 x 600 units and scales it
 * to fit the window. The fixture resets every parameter to its default and prepares the processor.
 * open() builds a frame, with or without an app settings file, and close() tells the processor
 * before destroying that frame, so a test can open and close several editors in turn. The checks
 * cover the 4:3 size limits; that bounds, hit-testing, drawing, mouse drags and pop-ups all scale
 * by one factor; that other window shapes give their extra room to the layout; and where the scale
 * is stored and how stored values are clamped.
 */
#include "editor/PhysicsView.h"
#include "editor/ScalableEditor.h"
#include "engine/EditorScale.h"
#include "support/SyntheticMouse.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    // Pairs a child's component ID with its bounds inside the editor at 800 x 600.
    struct ExpectedBounds
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };

    // Some of the editor's rectangles at 800 x 600, from the top bar, the
    // control strip, the right block and the overlay panels.
    const ExpectedBounds someRectanglesAt800x600[] = {
        { "settingsButton", { 3, 2, 26, 26 } },
        { "monoButton", { 109, 4, 46, 22 } },
        { "saveButton", { 771, 2, 26, 26 } },
        { "presetNameButton", { 616, 2, 146, 26 } },
        { "brandingLabel", { 206, 0, 398, 30 } },
        { "decayKnob", { 194, 46, 70, 54 } },
        { "gravityLabel", { 117, 100, 70, 16 } },
        { "holdButton", { 204, 100, 50, 20 } },
        { "noteSetKeyboard", { 504, 42, 252, 92 } },
        { "wallsButton", { 677, 156, 75, 22 } },
        { "presetBrowser", { 40, 70, 720, 450 } },
        { "patternBrowser", { 40, 50, 720, 500 } },
        { "settingsPanel", { 20, 42, 380, 300 } },
    };

    class ScalableEditorTest : public ::testing::Test
    {
    protected:
        // Written against the parameters' own defaults, as the editor's other tests.
        ScalableEditorTest()
        {
            // Every parameter is set to its own default, so the expected rectangles and wall
            // widths do not depend on what state the processor starts in.
            for (auto* p : processor.getParameters())
                p->setValueNotifyingHost (p->getDefaultValue());
            processor.prepareToPlay (48000.0, 512); // default widths: 5.0 at the top, 1.2 at the bottom
        }

        void TearDown() override { close(); }

        // A null settings file stands for a plug-in, whose scale lives only in the processor. Any
        // earlier frame is dropped without close(), so tests call close() before opening again.
        ScalableEditor& open (juce::PropertiesFile* settings = nullptr)
        {
            frame = std::make_unique<ScalableEditor> (processor, settings);
            frame->getEditor().updateManifestUrl = {}; // before any timer tick
            frame->setVisible (true); // for hit-testing; it stays off the desktop
            return *frame;
        }

        void close()
        {
            // The null check lets TearDown call this even after a test has already closed its
            // frame.
            if (frame != nullptr)
            {
                processor.editorBeingDeleted (frame.get());
                frame.reset();
            }
        }

        juce::Component& child (const char* id)
        {
            // A missing ID records a failure but returns the editor itself rather than null, so
            // the test goes on without dereferencing null.
            auto* c = frame->getEditor().findChildWithID (id);
            EXPECT_NE (c, nullptr) << id;
            return c != nullptr ? *c : frame->getEditor();
        }

        // Where a child of the editor lands in the frame, in the frame's pixels.
        juce::Rectangle<float> areaInFrame (juce::Component& c)
        {
            // The mapping goes through the scaling transform. At 1.5, the settings button at (3,
            // 2, 26, 26) comes out as (4.5, 3, 39, 39).
            return frame->getLocalArea (&c, c.getLocalBounds().toFloat());
        }

        CaromelAudioProcessor processor;
        std::unique_ptr<ScalableEditor> frame;
    };

    // Position and size are multiplied alike, with no rounding, to match the float areas that
    // areaInFrame returns.
    juce::Rectangle<float> scaled (juce::Rectangle<int> r, float s)
    {
        return { (float) r.getX() * s, (float) r.getY() * s, (float) r.getWidth() * s, (float) r.getHeight() * s };
    }

    std::unique_ptr<juce::PropertiesFile> settingsFileIn (const juce::File& folder)
    {
        juce::PropertiesFile::Options options;
        // A negative delay turns off JUCE's timed saving, so the tests read values from the object
        // in memory.
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Rebondo.settings"), options);
    }
}

TEST_F (ScalableEditorTest, HostsReadFourToThreeBetweenTheLimitsAndACornerResizes)
{
    auto& editor = open();
    EXPECT_TRUE (editor.isResizable());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 0.75 and 2 times the 800 x 600 base, both 4:3.
    EXPECT_EQ (constrainer->getMinimumWidth(), 600);
    EXPECT_EQ (constrainer->getMinimumHeight(), 450);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 4.0 / 3.0);

    bool hasCorner = false;
    for (auto* c : editor.getChildren())
        hasCorner = hasCorner || dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr;
    EXPECT_TRUE (hasCorner);

    // What a host or the corner asks for comes out 4:3 within the limits.
    const juce::Rectangle<int> requests[] = { { 0, 0, 2000, 2000 }, { 0, 0, 100, 90 }, { 0, 0, 1000, 900 }, { 0, 0, 1300, 700 } };
    for (const auto& request : requests)
    {
        editor.setBoundsConstrained (request);
        EXPECT_GE (editor.getWidth(), 600) << request.toString();
        EXPECT_LE (editor.getWidth(), 1600) << request.toString();
        // A tolerance of 4 allows the height to be off by one pixel, since one pixel of height
        // changes height * 4 by 4.
        EXPECT_NEAR (editor.getWidth() * 3, editor.getHeight() * 4, 4) << request.toString();
        EXPECT_FLOAT_EQ (editor.getScale(), EditorScale::forSize (editor.getWidth(), editor.getHeight()));
    }

    // A request at 3 times the base is clamped to the maximum, which is scale 2.
    editor.setBoundsConstrained ({ 0, 0, 2400, 1800 });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1600, 1200));
    EXPECT_FLOAT_EQ (editor.getScale(), 2.0f);
}

TEST_F (ScalableEditorTest, AtOneAndAHalfEveryRectangleIsOneAndAHalfTimesItsSizeAndPlace)
{
    auto& editor = open();
    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));

    // At scale 1 nothing moves.
    for (const auto& expected : someRectanglesAt800x600)
        EXPECT_EQ (areaInFrame (child (expected.id)), expected.bounds.toFloat()) << expected.id;

    // Only the transform changes. The inner editor and its children keep their 800 x 600 bounds,
    // while their areas in the frame grow by 1.5.
    editor.setSize (1200, 900);
    EXPECT_FLOAT_EQ (editor.getScale(), 1.5f);
    EXPECT_EQ (editor.getEditor().getBounds(), juce::Rectangle<int> (0, 0, 800, 600)) << "laid out as at 800 x 600";

    for (const auto& expected : someRectanglesAt800x600)
    {
        EXPECT_EQ (child (expected.id).getBounds(), expected.bounds) << expected.id;
        EXPECT_EQ (areaInFrame (child (expected.id)), scaled (expected.bounds, 1.5f)) << expected.id;
    }

    // Hit-testing follows: a click at the scaled centre of a control reaches
    // it, one below the strip reaches the physics view.
    for (auto* id : { "holdButton", "saveButton", "wallsButton", "decayKnob" })
    {
        // Each control's integer centre is scaled into frame pixels and rounded before the
        // hit-test.
        const auto centre = (child (id).getBounds().getCentre().toFloat() * 1.5f).roundToInt();
        EXPECT_EQ (editor.getComponentAt (centre), &child (id)) << id;
    }
    // (600, 600) in frame pixels is (400, 400) in layout units, below the control strip, where no
    // child control sits.
    EXPECT_EQ (editor.getComponentAt (juce::Point<int> (600, 600)), &editor.getEditor());
}

TEST_F (ScalableEditorTest, AtOneAndAHalfThePhysicsViewIsDrawnScaled)
{
    auto& editor = open();
    // The snapshot's pixels are later compared against this accent colour.
    editor.getEditor().accentColour = juce::Colour (0xffd02090);
    editor.getEditor().refreshPhysicsView(); // what the next timer tick would do
    editor.setSize (1200, 900);

    // Taken at a scale factor of 1, so the image's pixels are the frame's pixels.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 1200);

    // The middle of the left wall of the worked example (161.9, 212.8) to
    // (342.9, 564.8), now a line six pixels wide.
    const juce::Point<float> middle { (161.9f + 342.9f) * 0.5f, (212.8f + 564.8f) * 0.5f };
    // The middle is (252.4, 388.8); at 1.5 it is (378.6, 583.2), which is read as pixel (378,
    // 583).
    const auto atScale = middle * 1.5f;
    EXPECT_EQ (image.getPixelAt ((int) atScale.x, (int) atScale.y).getARGB(), 0xffd02090u);
    EXPECT_EQ (image.getPixelAt ((int) middle.x, (int) middle.y), juce::Colours::black) << "nothing left where 1x would draw";
    EXPECT_EQ (image.getPixelAt ((int) atScale.x + 2, (int) atScale.y).getARGB(), 0xffd02090u) << "the line is thicker";
}

TEST_F (ScalableEditorTest, ADragOfAWallEndAtOneAndAHalfGivesTheSameWidthAsAtOne)
{
    auto& editor = open();

    // topWidth is reset to 5 before each run so that both drags start from the same wall. The
    // points are in layout units times s, so they land on the same wall end at either scale.
    const auto dragTopRightEnd = [&] (float s)
    {
        processor.topWidth = 5.0f;
        editor.setSize (juce::roundToInt (800.0f * s), juce::roundToInt (600.0f * s));

        // From the top right end of the worked example to x = 700, in the window's pixels.
        const juce::Point<float> from { 638.1f * s, 212.8f * s }, to { 700.0f * s, 212.8f * s };
        auto* target = editor.getComponentAt (from.roundToInt());
        // The press must reach the editor itself and not a child control. On failure this returns
        // 0, so the comparisons below fail too.
        EXPECT_EQ (target, &editor.getEditor());
        if (target == nullptr)
            return 0.0f;

        // Events go straight to the target, with the frame's points converted to its local
        // coordinates, which undoes the 1.5 scale.
        target->mouseDown (rebondo::test::mouseEventAt (*target, target->getLocalPoint (&editor, from)));
        target->mouseDrag (rebondo::test::mouseEventAt (*target, target->getLocalPoint (&editor, to)));
        target->mouseUp (rebondo::test::mouseEventAt (*target, target->getLocalPoint (&editor, to)));
        // The width is read from the parameter tree, so the drag must have set the parameter and
        // not only the engine's value.
        return processor.parameters.getRawParameterValue (ParameterIDs::topWidth)->load();
    };

    const float atOne = dragTopRightEnd (1.0f);
    const float atOneAndAHalf = dragTopRightEnd (1.5f);

    const PhysicsViewMapping mapping { 800.0f, 600.0f };
    // The expected width is twice the distance of x = 700 from the funnel centre, in world units
    // under the 800 x 600 mapping. The drag at 1.5 must match the one at 1 within 1e-5.
    const float expected = 2.0f * (mapping.worldXFromScreen (700.0f) - PhysicsWorld::funnelCentreX);
    EXPECT_NEAR (atOne, expected, 1.0e-3f);
    EXPECT_NEAR (atOneAndAHalf, atOne, 1.0e-5f);
}

TEST_F (ScalableEditorTest, TheUpdateBubbleLandsWhereItWouldAtOneScaled)
{
    const UpdateCheck::Notice notice { "1.2.0", "https://orvanta.audio/rebondo/download", "Rebondo 1.2.0 is out" };
    const auto bubbleAt = [&] (float s)
    {
        // Setting the stored scale before open makes the frame open at that scale. Each call opens
        // and closes its own frame.
        processor.editorScale = s;
        open().getEditor().showUpdateNotice (notice);
        auto& bubble = child ("updateBubble");
        EXPECT_TRUE (bubble.isVisible());
        const auto area = areaInFrame (bubble);
        close();
        return area;
    };

    const auto atOne = bubbleAt (1.0f);
    EXPECT_GT (atOne.getWidth(), 50.0f);
    EXPECT_LT (atOne.getY(), 60.0f) << "under the update button in the top bar";
    // Every coordinate of the bubble's area at 1.5 must be exactly 1.5 times its area at 1.
    EXPECT_EQ (bubbleAt (1.5f), atOne * 1.5f);
}

TEST_F (ScalableEditorTest, OtherShapesFillTheWindowAndTheLayoutTakesTheExtraRoom)
{
    auto& editor = open();

    editor.setSize (1000, 600); // wider than 4:3: scale 1, the layout 1000 wide
    EXPECT_FLOAT_EQ (editor.getScale(), 1.0f);
    EXPECT_EQ (editor.getEditor().getBounds(), juce::Rectangle<int> (0, 0, 1000, 600));
    // The 200 extra units go to the browser, 720 becoming 920, with its 40-unit margins kept (40 +
    // 920 + 40 = 1000).
    EXPECT_EQ (editor.getEditor().getPresetBrowserBounds(), juce::Rectangle<int> (40, 70, 920, 450));

    // The scale stops at 2, so the layout gets 2400 / 2 by 1500 / 2, which is 1200 x 750 units.
    editor.setSize (2400, 1500); // past the limits: scale 2, the rest goes to the layout
    EXPECT_FLOAT_EQ (editor.getScale(), 2.0f);
    EXPECT_EQ (editor.getEditor().getBounds(), juce::Rectangle<int> (0, 0, 1200, 750));

    editor.setSize (1037, 778); // a size a corner drag gives
    // The scaled editor must reach the right and bottom edges but overshoot each by less than 1.5
    // pixels, so no strip is left uncovered.
    const auto covered = editor.getLocalArea (&editor.getEditor(), editor.getEditor().getLocalBounds().toFloat());
    EXPECT_GE (covered.getRight(), 1037.0f);
    EXPECT_GE (covered.getBottom(), 778.0f);
    EXPECT_LT (covered.getRight(), 1038.5f);
    EXPECT_LT (covered.getBottom(), 779.5f);
}

TEST_F (ScalableEditorTest, TheScaleIsRememberedInTheProcessorAndTheAppsSettingsFile)
{
    // The settings file goes in an empty folder that belongs to this test only.
    const rebondo::test::ScopedFreshHome home;
    auto settings = settingsFileIn (home.folder());

    // A plug-in keeps it in the processor only.
    open().setSize (1000, 750);
    // 1000 / 800 gives 1.25.
    EXPECT_FLOAT_EQ (processor.editorScale.load(), 1.25f);
    close();
    EXPECT_EQ (open().getBounds(), juce::Rectangle<int> (0, 0, 1000, 750)) << "the next editor opens at it";
    // With no settings file passed in, the scale key is never written.
    EXPECT_FALSE (settings->containsKey (EditorScale::settingsKey));
    close();

    // The app keeps it in its settings file too, and the file wins.
    open (settings.get()).setSize (1200, 900);
    EXPECT_EQ (settings->getValue (EditorScale::settingsKey), "1.5");
    close();
    // The processor is reset to 1, so a frame opening at 1200 x 900 shows that the file's "1.5"
    // wins.
    processor.editorScale = 1.0f;
    EXPECT_EQ (open (settings.get()).getBounds(), juce::Rectangle<int> (0, 0, 1200, 900));
    close();

    // "7" is clamped to the maximum of 2 and "0.1" to the minimum of 0.75, which is 600 x 450;
    // "big" is not a number and gives the 800 x 600 default.
    const std::pair<const char*, juce::Rectangle<int>> stored[] = {
        { "2", { 0, 0, 1600, 1200 } }, { "7", { 0, 0, 1600, 1200 } }, { "0.1", { 0, 0, 600, 450 } }, { "big", { 0, 0, 800, 600 } }
    };
    for (const auto& [text, bounds] : stored)
    {
        settings->setValue (EditorScale::settingsKey, text);
        EXPECT_EQ (open (settings.get()).getBounds(), bounds) << text;
        close();
    }

    // A processor with a wild scale (a state written elsewhere) opens within the limits.
    processor.editorScale = 40.0f;
    EXPECT_EQ (open().getBounds(), juce::Rectangle<int> (0, 0, 1600, 1200));
    // The clamped scale is written back to the processor as well.
    EXPECT_FLOAT_EQ (processor.editorScale.load(), 2.0f);
}

TEST_F (ScalableEditorTest, TheProcessorsEditorIsTheScalableOne)
{
    // The unique_ptr owns the editor the processor created, and the processor is told before that
    // editor is deleted at the end of scope.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* scalable = dynamic_cast<ScalableEditor*> (created.get());
    ASSERT_NE (scalable, nullptr);
    scalable->getEditor().updateManifestUrl = {};
    EXPECT_EQ (scalable->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    processor.editorBeingDeleted (created.get());
}
