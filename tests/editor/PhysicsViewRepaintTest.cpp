// The timer repaints only the part of the physics view that changed. A screen
// kept up to date by those partial repaints must show, pixel for pixel, what
// a full repaint shows, through balls flying, the launch handle and walls
// moving, the walls switch and a new accent colour.
#include "EditorTestFixture.h"

namespace
{
    class PhysicsViewRepaintTest : public rebondo::test::EditorFixture
    {
    protected:
        void SetUp() override
        {
            prepare();
            setParameter (ParameterIDs::collision, 1.0f);
            createEditor();
            editor->refreshPhysicsView();
            screen = fullRepaint();
        }

        // A full repaint as the window shows it: the knobs take their accent
        // colour during their first paint and repaint themselves for it.
        juce::Image fullRepaint()
        {
            paintAll();
            return paintAll();
        }

        // The whole editor with its children, as a full repaint shows it.
        juce::Image paintAll()
        {
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            return image;
        }

        // One timer tick: the screen gets only what the editor repaints.
        juce::RectangleList<int> tick()
        {
            const auto changed = editor->refreshPhysicsView();
            if (! changed.isEmpty())
            {
                juce::Graphics g (screen);
                g.reduceClipRegion (changed);
                editor->paintEntireComponent (g, true);
            }
            return changed;
        }

        void runBlocks (int count, const juce::MidiBuffer& firstBlockInput = {})
        {
            juce::AudioBuffer<float> audio (2, 512);
            for (int i = 0; i < count; ++i)
            {
                juce::MidiBuffer midi;
                if (i == 0)
                    midi = firstBlockInput;
                processor.processBlock (audio, midi);
            }
        }

        // The first pixel where the screen differs from a full repaint. The
        // renderer may round an anti-aliased edge of a wall or of the launch
        // triangle a little differently when it fills that path through a
        // clip region (balls and wall handles are pictures, drawn the same
        // through any clip), so channels may differ by up to 3;
        // a stale or missing area differs by far more (the faintest ball
        // over black is 18 units or more in some channel).
        ::testing::AssertionResult screenMatchesFullRepaint()
        {
            const auto full = fullRepaint();
            const juce::Image::BitmapData a (screen, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (full, juce::Image::BitmapData::readOnly);
            const auto differ = [] (juce::Colour p, juce::Colour q)
            {
                return std::abs (p.getRed() - q.getRed()) > 3 || std::abs (p.getGreen() - q.getGreen()) > 3
                    || std::abs (p.getBlue() - q.getBlue()) > 3 || p.getAlpha() != q.getAlpha();
            };
            for (int y = 0; y < full.getHeight(); ++y)
                for (int x = 0; x < full.getWidth(); ++x)
                    if (differ (a.getPixelColour (x, y), b.getPixelColour (x, y)))
                        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                             << a.getPixelColour (x, y).toString() << " instead of "
                                                             << b.getPixelColour (x, y).toString();
            return ::testing::AssertionSuccess();
        }

        static int area (const juce::RectangleList<int>& region)
        {
            int total = 0;
            for (const auto& r : region)
                total += r.getWidth() * r.getHeight();
            return total;
        }

        juce::Image screen;
    };
}

TEST_F (PhysicsViewRepaintTest, PartialRepaintsShowWhatAFullRepaintShows)
{
    const int viewArea = 800 * (600 - 160);

    // Nothing moves: nothing is repainted.
    EXPECT_TRUE (tick().isEmpty());

    // A chord launches balls; they fly, bounce, change colour and collide.
    juce::MidiBuffer chord;
    for (int i = 0; i < 6; ++i)
        chord.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * i, (juce::uint8) (40 + 15 * i)), 10 * i);
    runBlocks (1, chord);

    bool sawPartial = false;
    for (int frame = 0; frame < 40; ++frame)
    {
        runBlocks (2);
        const auto changed = tick();
        sawPartial = sawPartial || (! changed.isEmpty() && area (changed) < viewArea / 4);
        ASSERT_TRUE (screenMatchesFullRepaint()) << "frame " << frame;
    }
    EXPECT_TRUE (sawPartial) << "moving balls should repaint only around themselves";

    // The launch handle moves.
    setParameter (ParameterIDs::launchPos, 0.6f);
    EXPECT_FALSE (tick().isEmpty());
    ASSERT_TRUE (screenMatchesFullRepaint()) << "launch handle";

    // The walls move once a block has rebuilt them.
    processor.topWidth = 3.0f;
    processor.bottomWidth = 2.0f;
    processor.funnelGeometryDirty = true;
    runBlocks (1);
    tick();
    ASSERT_TRUE (screenMatchesFullRepaint()) << "walls moved";

    // Walls switched off and on again.
    processor.updatePanicMode (true);
    tick();
    ASSERT_TRUE (screenMatchesFullRepaint()) << "walls hidden";
    processor.updatePanicMode (false);
    tick();
    ASSERT_TRUE (screenMatchesFullRepaint()) << "walls shown";

    // A new accent colour on the walls (the rest of the editor repaints
    // through its own controls; the physics view follows at the tick).
    editor->paletteColourChosen ("orchid", juce::Colours::orchid);
    screen = fullRepaint();
    tick();
    ASSERT_TRUE (screenMatchesFullRepaint()) << "accent";

    // The field empties: the last balls are wiped, then all is still again.
    processor.requestPanic();
    runBlocks (2);
    tick();
    ASSERT_TRUE (screenMatchesFullRepaint()) << "field emptied";
    EXPECT_TRUE (tick().isEmpty());
}
