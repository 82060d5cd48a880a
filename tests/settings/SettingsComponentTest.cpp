/*
 * Tests SettingsComponent built on a real processor's parameter tree inside a fresh home folder.
 * Fixed bounds are checked for the standalone size of 380 by 430 and the plug-in size of 380 by
 * 300. Further tests cover the two split switches, which never end up both off, and the combo
 * boxes, which write choice indices. They also cover the collision switch and its refresh, where
 * the timing controls sit, and which callbacks fire. Accent colours, painting and the combo look
 * and feel follow. A processor whose tree lacks the collision parameter checks that the switch
 * still works on the panel's own state.
 */
#include "engine/PluginProcessor.h"
#include "settings/SettingsComponent.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    using Rect = juce::Rectangle<int>;

    // Members are built in declaration order: the fresh home first, then the processor, then the
    // panel, which takes a reference to the processor's parameters and so must come after it.
    class SettingsPanelTest : public testing::Test
    {
    protected:
        rebondo::test::ScopedFreshHome home;
        CaromelAudioProcessor processor;
        SettingsComponent panel { processor.parameters };

        // Reads the plain, unnormalised value, so picking choice index 8 reads back as 8.0.
        float rawValue (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

        // Converts the plain value to 0..1 through the parameter's own range before notifying the
        // host, so callers pass indices such as 2 rather than normalised values.
        void setParameter (const char* id, float plainValue)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }
    };

    // The setup component is attached before setSize, so the resize triggered by setSize lays it
    // out; it spans 352 px, 380 minus a 14 px margin each side, and runs from 149 down to 412.
    TEST_F (SettingsPanelTest, LayoutForTheStandaloneSize)
    {
        juce::Component setup;
        panel.standaloneSetup = &setup;
        panel.setSize (380, 430);

        EXPECT_EQ (panel.titleLabel.getBounds(), Rect (14, 14, 140, 24));
        EXPECT_EQ (panel.closeButton.getBounds(), Rect (314, 14, 52, 22));
        EXPECT_EQ (panel.modWheelLabel.getBounds(), Rect (14, 48, 92, 24));
        EXPECT_EQ (panel.collisionLabel.getBounds(), Rect (14, 77, 92, 24));
        EXPECT_EQ (panel.maxBouncesLabel.getBounds(), Rect (14, 106, 92, 24));
        EXPECT_EQ (panel.modWheelBox.getBounds(), Rect (114, 50, 104, 20));
        EXPECT_EQ (panel.collisionButton.getBounds(), Rect (114, 79, 104, 20));
        EXPECT_EQ (panel.maxBouncesBox.getBounds(), Rect (114, 108, 104, 20));
        EXPECT_EQ (panel.splitLabel.getBounds(), Rect (258, 48, 66, 18));
        EXPECT_EQ (panel.splitLeftButton.getBounds(), Rect (259, 72, 28, 20));
        EXPECT_EQ (panel.splitRightButton.getBounds(), Rect (295, 72, 28, 20));
        EXPECT_EQ (setup.getBounds(), Rect (14, 149, 352, 263));
    }

    // The selector is attached after setSize, so it stays empty until resized() is called by hand;
    // it then gets 14, 145, 352 by 98.
    TEST_F (SettingsPanelTest, LayoutForThePluginSizePlacesTheSelectorOnlyOnResize)
    {
        panel.setSize (380, 300);
        juce::Component selector;
        panel.channelSelector = &selector;
        EXPECT_TRUE (selector.getBounds().isEmpty()) << "filling the slot must not lay out by itself";

        panel.resized();
        EXPECT_EQ (selector.getBounds(), Rect (14, 145, 352, 98));
        EXPECT_EQ (panel.closeButton.getBounds(), Rect (314, 14, 52, 22));
        EXPECT_EQ (panel.splitRightButton.getBounds(), Rect (295, 72, 28, 20));
    }

    struct SplitCase
    {
        // Both switches start on before the first click.
        const char* clicks; // 'L' or 'R', applied in order from both on
        bool left, right;
    };

    // Lets gtest print a case as its click string in failure messages.
    void PrintTo (const SplitCase& c, std::ostream* os) { *os << "clicks " << c.clicks; }

    class SplitClickTest : public SettingsPanelTest, public testing::WithParamInterface<SplitCase> {};

    // Trace of "RL": R turns R off, giving (true, false); L would leave both off, so L goes off
    // and R comes back on, giving (false, true). In "LL" the second L turns L back on beside R.
    TEST_P (SplitClickTest, NeverLeavesBothOff)
    {
        const auto c = GetParam();
        std::vector<std::pair<bool, bool>> reports;
        // Each click reports once, so the number of reports must equal the number of clicks.
        panel.onSplitChanged = [&reports] (bool l, bool r) { reports.emplace_back (l, r); };

        // The cast gives both branches of the conditional the common type juce::Button&.
        for (const char* k = c.clicks; *k != 0; ++k)
            rebondo::test::clickButton (*k == 'L' ? (juce::Button&) panel.splitLeftButton : panel.splitRightButton);

        ASSERT_EQ (reports.size(), strlen (c.clicks));
        EXPECT_EQ (reports.back(), std::make_pair (c.left, c.right)) << c.clicks;
        EXPECT_EQ (panel.splitLeftOn, c.left);
        EXPECT_EQ (panel.splitRightOn, c.right);

        // An off switch is both untoggled and dimmed to alpha 0.35, and an on switch is toggled at
        // full alpha.
        for (auto [button, on] : { std::make_pair (&panel.splitLeftButton, c.left), std::make_pair (&panel.splitRightButton, c.right) })
        {
            EXPECT_EQ (button->getToggleState(), on) << c.clicks;
            EXPECT_NEAR (button->getAlpha(), on ? 1.0f : 0.35f, 0.005f) << c.clicks;
        }
    }

    INSTANTIATE_TEST_SUITE_P (Cases, SplitClickTest, testing::Values (
        SplitCase { "R", true, false },
        SplitCase { "RR", true, true },
        SplitCase { "L", false, true },
        SplitCase { "RL", false, true },   // L on, R off: L click turns R on
        SplitCase { "LR", true, false },   // R on, L off: R click turns L on
        SplitCase { "LL", true, true }));

    // Item ids start at 1 and map to parameter index 0; index 8 is the last bounce choice, shown
    // as "999" and stored as 8.
    TEST_F (SettingsPanelTest, ChoosingTheLastBounceLimitSetsParameterIndexEight)
    {
        panel.maxBouncesBox.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (rawValue (ParameterIDs::maxBounces), 0.0f);

        panel.maxBouncesBox.setSelectedItemIndex (8, juce::sendNotificationSync);
        EXPECT_EQ (panel.maxBouncesBox.getText(), "999");
        EXPECT_EQ (rawValue (ParameterIDs::maxBounces), 8.0f);

        panel.modWheelBox.setSelectedItemIndex (3, juce::sendNotificationSync);
        EXPECT_EQ (panel.modWheelBox.getText(), "Gravity");
        EXPECT_EQ (rawValue (ParameterIDs::mod), 3.0f);
    }

    // The parameters are set before a second panel is built, so its boxes must read them at
    // construction: mod 5 shows "Time" and maxBounces 2 shows "4".
    TEST_F (SettingsPanelTest, BoxesShowTheParameterValuesAtConstruction)
    {
        setParameter (ParameterIDs::mod, 5.0f);
        setParameter (ParameterIDs::maxBounces, 2.0f);
        SettingsComponent fresh (processor.parameters);
        EXPECT_EQ (fresh.modWheelBox.getText(), "Time");
        EXPECT_EQ (fresh.maxBouncesBox.getText(), "4");
    }

    // Changing the parameter alone leaves the text as it was. Only refreshFromParameters reads it
    // into collisionOn and the button text. The button keeps toggle state false and its off
    // colour, so the switch state shows in its text alone.
    TEST_F (SettingsPanelTest, RefreshFollowsALoadedCollisionValueWithoutTouchingTheSwitchState)
    {
        EXPECT_EQ (panel.collisionButton.getButtonText(), "Off"); // parameter default
        const auto offColour = panel.collisionButton.findColour (juce::TextButton::buttonColourId);

        setParameter (ParameterIDs::collision, 1.0f);
        EXPECT_EQ (panel.collisionButton.getButtonText(), "Off") << "only a refresh shows the new value";

        panel.refreshFromParameters();
        EXPECT_TRUE (panel.collisionOn);
        EXPECT_EQ (panel.collisionButton.getButtonText(), "On");
        EXPECT_FALSE (panel.collisionButton.getToggleState());
        EXPECT_EQ (panel.collisionButton.findColour (juce::TextButton::buttonColourId), offColour);
    }

    // Each click flips the parameter between 1 and 0 and reports the new state, in order.
    TEST_F (SettingsPanelTest, CollisionClickWritesTheParameterAndReports)
    {
        std::vector<bool> reports;
        panel.onCollisionChanged = [&reports] (bool on) { reports.push_back (on); };

        rebondo::test::clickButton (panel.collisionButton);
        EXPECT_EQ (panel.collisionButton.getButtonText(), "On");
        EXPECT_EQ (rawValue (ParameterIDs::collision), 1.0f);
        EXPECT_FALSE (panel.collisionButton.getToggleState());

        rebondo::test::clickButton (panel.collisionButton);
        EXPECT_EQ (panel.collisionButton.getButtonText(), "Off");
        EXPECT_EQ (rawValue (ParameterIDs::collision), 0.0f);
        EXPECT_EQ (reports, (std::vector<bool> { true, false }));
    }

    // Both modes run on the same panel. The hosted component fills the setup slot or the selector
    // slot. Each timing control must lie inside the 14 px margin and cross no visible child that
    // is not itself a timing control.
    TEST_F (SettingsPanelTest, TimingControlsSitInTheFreeCornerAndOverlapNothing)
    {
        for (bool standalone : { true, false })
        {
            SCOPED_TRACE (standalone ? "standalone" : "plug-in");
            juce::Component hosted;
            (standalone ? panel.standaloneSetup : panel.channelSelector) = &hosted;
            panel.addAndMakeVisible (hosted);
            panel.setTempoFieldVisible (standalone);
            panel.setSize (380, standalone ? 430 : 300);
            panel.resized();

            EXPECT_EQ (panel.timingBox.getBounds(), Rect (270, 96, 64, 19));
            EXPECT_EQ (panel.syncLabel.getBounds(), Rect (226, 116, 40, 19));
            EXPECT_EQ (panel.tempoField.isVisible(), standalone);

            std::vector<juce::Component*> timingControls { &panel.timingLabel, &panel.timingBox, &panel.syncLabel, &panel.syncBox };
            if (standalone)
                timingControls.push_back (&panel.tempoField);

            for (auto* control : timingControls)
            {
                EXPECT_TRUE (panel.getLocalBounds().reduced (14).contains (control->getBounds())) << control->getBounds().toString();
                for (auto* other : panel.getChildren())
                {
                    // Timing controls are allowed to touch each other, so they are skipped here.
                    const bool isTimingControl = std::find (timingControls.begin(), timingControls.end(), other) != timingControls.end();
                    if (! isTimingControl && other->isVisible())
                    {
                        EXPECT_FALSE (control->getBounds().intersects (other->getBounds()))
                            << control->getBounds().toString() << " meets " << other->getBounds().toString();
                    }
                }
            }
            // The hosted component dies at the end of the iteration, so it is removed and both
            // slots are cleared before the next mode runs.
            panel.removeChildComponent (&hosted);
            panel.standaloneSetup = panel.channelSelector = nullptr;
        }
    }

    // showTiming must update the boxes and the tempo field without firing any callback. Choices
    // made afterwards do report. Timing index 0 reports 0, and sync index 6 reports 10 plus the
    // division's value, 16. Tempo 1000 arrives limited to 300.
    TEST_F (SettingsPanelTest, TimingChoicesAreReportedAndShowingThemIsNot)
    {
        std::vector<int> reports;
        panel.onTimingChanged = [&] (NoteTiming t) { reports.push_back ((int) t); };
        panel.onSyncChanged = [&] (SyncDivision d) { reports.push_back (10 + (int) d); };
        panel.onTempoChanged = [&] (double bpm) { reports.push_back ((int) bpm); };

        EXPECT_EQ (panel.timingBox.getText(), "BLOCK");
        EXPECT_EQ (panel.syncBox.getText(), "Off");

        panel.showTiming (NoteTiming::exact, SyncDivision::eighthTriplet, 97.0);
        EXPECT_EQ (panel.timingBox.getText(), "EXACT");
        EXPECT_EQ (panel.syncBox.getText(), "1/8T");
        EXPECT_EQ (panel.tempoField.getValue(), 97.0);
        EXPECT_TRUE (reports.empty());

        panel.timingBox.setSelectedItemIndex (0, juce::sendNotificationSync);
        panel.syncBox.setSelectedItemIndex (6, juce::sendNotificationSync);
        panel.tempoField.setValue (1000.0, juce::sendNotificationSync); // limited to 300
        EXPECT_EQ (reports, (std::vector<int> { 0, 16, 300 }));
    }

    TEST_F (SettingsPanelTest, CloseButtonCallsOnClose)
    {
        int closes = 0;
        panel.onClose = [&closes] { ++closes; };
        rebondo::test::clickButton (panel.closeButton);
        EXPECT_EQ (closes, 1);
    }

    // Both switches start on, so one click on the left turns it off; the accent change must keep
    // it dimmed while recolouring every control from shades of the new accent.
    TEST_F (SettingsPanelTest, AccentChangeRecoloursAndKeepsAnOffSplitSwitchDimmed)
    {
        rebondo::test::clickButton (panel.splitLeftButton);
        ASSERT_FALSE (panel.splitLeftOn);

        const auto hotpink = juce::Colour (0xffff69b4);
        panel.setAccentColour (hotpink);

        EXPECT_NEAR (panel.splitLeftButton.getAlpha(), 0.35f, 0.005f);
        EXPECT_FALSE (panel.splitLeftButton.getToggleState());
        EXPECT_FLOAT_EQ (panel.splitRightButton.getAlpha(), 1.0f);
        EXPECT_TRUE (panel.splitRightButton.getToggleState());

        EXPECT_EQ (panel.titleLabel.findColour (juce::Label::textColourId), hotpink);
        EXPECT_EQ (panel.modWheelBox.findColour (juce::ComboBox::outlineColourId), hotpink);
        EXPECT_EQ (panel.maxBouncesBox.findColour (juce::ComboBox::textColourId), hotpink);
        EXPECT_EQ (panel.collisionButton.findColour (juce::TextButton::buttonColourId), hotpink.darker (0.7f));
        EXPECT_EQ (panel.closeButton.findColour (juce::TextButton::textColourOffId), hotpink.brighter (0.35f));
        EXPECT_EQ (panel.splitRightButton.findColour (juce::TextButton::buttonOnColourId), hotpink.darker (0.25f));
        EXPECT_EQ (panel.splitLeftButton.findColour (juce::TextButton::buttonColourId), hotpink.darker (0.78f));
        EXPECT_EQ (panel.splitLabel.findColour (juce::Label::textColourId), juce::Colours::white.darker (0.15f));
    }

    // Compares each channel within a tolerance, for blended pixels whose rounding can differ by a
    // step or two.
    void expectNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toString() << " vs " << expected.toString();
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toString() << " vs " << expected.toString();
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toString() << " vs " << expected.toString();
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toString() << " vs " << expected.toString();
    }

    // Paints straight into a cleared ARGB image. The centre must be exactly the fill colour. The
    // top edge must be the outline blended over the fill, and the corner pixel must stay
    // transparent.
    TEST_F (SettingsPanelTest, PaintsTheDefaultFillAndOutline)
    {
        panel.setSize (380, 300);
        juce::Image image (juce::Image::ARGB, 380, 300, true);
        {
            juce::Graphics g (image);
            panel.paint (g);
        }

        EXPECT_EQ (image.getPixelAt (190, 150).getARGB(), 0xeb000000u);
        // The outline's top edge lies over the fill.
        expectNear (image.getPixelAt (190, 0), juce::Colour (0xeb000000).overlaidWith (juce::Colour (0xd920b2aa)));
        // Rounded corners leave the very corner clear.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }

    // The zero-size case checks that drawing a box of no area still sets its text colour.
    struct ComboDrawCase
    {
        int width, height;
    };

    // The accent field is set directly, with no call to setAccentColour, so the look and feel must
    // read the current accent each time it draws.
    TEST_F (SettingsPanelTest, ComboLookAndFeelDrawsInTheCurrentAccent)
    {
        panel.accentColour = juce::Colour (0xff6495ed);

        for (auto c : { ComboDrawCase { 104, 20 }, ComboDrawCase { 0, 0 } })
        {
            juce::ComboBox box;
            box.setSize (c.width, c.height);
            juce::Image image (juce::Image::ARGB, 110, 30, true);
            juce::Graphics g (image);
            panel.comboLookAndFeel.drawComboBox (g, c.width, c.height, false, 0, 0, 0, 0, box);

            EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), panel.accentColour);
            if (c.width > 0)
            {
                EXPECT_EQ (image.getPixelAt (50, 10), panel.accentColour.darker (0.65f));
            }
        }

        juce::ComboBox box;
        box.setSize (104, 20);
        juce::Label label;
        panel.comboLookAndFeel.positionComboBoxText (box, label);
        // The text label is inset 4 px on each side: 104 minus 8 gives 96.
        EXPECT_EQ (label.getBounds(), Rect (4, 0, 96, 20));
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    }
}

namespace
{
    // A processor whose tree holds the two box parameters but no collision.
    class TreeWithoutCollision : public juce::AudioProcessor
    {
    public:
        // The tree is built from a layout that has only the mod and maxBounces parameters.
        TreeWithoutCollision() : tree (*this, nullptr, "PARAMETERS", makeLayout()) {}

        // maxBounces defaults to 8, the last choice, so a panel built on this tree shows "999".
        static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { ParameterIDs::mod, 1 }, "Mod", 0, 5, 0));
            layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { ParameterIDs::maxBounces, 1 }, "Max", 0, 8, 8));
            return layout;
        }

        const juce::String getName() const override { return "test"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        // The using declaration keeps the base class's other processBlock overload visible beside
        // this override.
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState tree;
    };

    // With no collision parameter, collisionOn keeps its initial true. A click flips it to false
    // and reports it. The refresh then finds nothing to read and leaves it false.
    TEST (SettingsPanelWithoutCollisionTest, SwitchWorksOnThePanelAlone)
    {
        TreeWithoutCollision processor;
        SettingsComponent panel (processor.tree);
        EXPECT_TRUE (panel.collisionOn) << "kept at its initial value";
        EXPECT_EQ (panel.collisionButton.getButtonText(), "On");

        std::vector<bool> reports;
        panel.onCollisionChanged = [&reports] (bool on) { reports.push_back (on); };
        rebondo::test::clickButton (panel.collisionButton);
        panel.refreshFromParameters();

        EXPECT_FALSE (panel.collisionOn);
        EXPECT_EQ (panel.collisionButton.getButtonText(), "Off");
        EXPECT_EQ (reports, std::vector<bool> { false });
        EXPECT_EQ (panel.maxBouncesBox.getText(), "999");
    }
}
