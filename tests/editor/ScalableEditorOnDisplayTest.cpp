// The scaled editor's dialogs and pop-ups on a real (virtual) display: the
// normal run skips them, and the rebondo_display_tests entry reruns them
// under xvfb-run.
#include "editor/PalettePopupComponent.h"
#include "editor/ScalableEditor.h"
#include "library/PatternBrowserComponent.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    // Returns the modal component at index 0 only when it is an AlertWindow, and null when nothing
    // is modal or that component is of another kind. This lets callers poll it until a dialog has
    // opened.
    juce::AlertWindow* topAlert()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        return manager->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0))
                                                    : nullptr;
    }

    // The fixture puts a real ScalableEditor on the desktop, so dialogs opened from it get true
    // screen bounds and desktop scale factors. Each test skips itself when no X display is set.
    class DialogsOnDisplayScaledEditor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Skipping here happens before the frame is built, and TearDown still runs afterwards,
            // which is why TearDown checks frame for null.
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs an X display (rebondo_display_tests runs these under xvfb-run)";

            frame = std::make_unique<ScalableEditor> (processor, nullptr);
            // This is cleared before the window is shown, as in the headless tests, so the editor
            // has no update manifest address to use.
            frame->getEditor().updateManifestUrl = {};
            // 1200 x 900 is 4:3 at 1.5 times the 800 x 600 base, which is the scale that
            // expectScaledAlertOver expects.
            frame->setSize (1200, 900);
            frame->setTopLeftPosition (20, 20);
            frame->setVisible (true);
            // Adding the frame with no style flags gives it a desktop window of its own, so the
            // screen positions the tests compare are real ones.
            frame->addToDesktop (0);
        }

        void TearDown() override
        {
            // Dialogs left open by a failing test are dismissed first, and the loop runs for 50 ms
            // so they finish closing before the editor they came from is destroyed.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            rebondo::test::dispatchFor (50);
            // The processor is told before the reset, in the same order that the headless
            // fixture's close() uses.
            if (frame != nullptr)
                processor.editorBeingDeleted (frame.get());
            frame.reset();
        }

        // ASSERT_NE inside a void helper returns only from this helper, so after a missing ID is
        // reported the calling test carries on.
        void click (const char* id)
        {
            auto* button = dynamic_cast<juce::Button*> (frame->getEditor().findChildWithID (id));
            ASSERT_NE (button, nullptr) << id;
            rebondo::test::clickButton (*button);
        }

        // Members are built in declaration order and destroyed in reverse, so the fresh home
        // outlives both the processor and the frame.
        rebondo::test::ScopedFreshHome home;
        CaromelAudioProcessor processor;
        std::unique_ptr<ScalableEditor> frame;
    };

    // An alert drawn at 1.5x whose centre, in screen pixels, is that of `over`.
    void expectScaledAlertOver (juce::Component& over, const char* name)
    {
        // Polls the message loop for up to 5000 ms until an alert is on top; if none arrives, the
        // ASSERT below ends the helper with the dialog's name.
        rebondo::test::dispatchUntil ([] { return topAlert() != nullptr; }, 5000);
        auto* alert = topAlert();
        ASSERT_NE (alert, nullptr) << name;
        EXPECT_EQ (alert->getName(), name);

        // Its bounds are in its own (scaled) pixels.
        const float global = juce::Desktop::getInstance().getGlobalScaleFactor();
        // Dividing the alert's desktop scale by the global factor leaves the alert's own scale,
        // which must be 1.5.
        const float alertScale = static_cast<juce::Component*> (alert)->getDesktopScaleFactor() / global;
        EXPECT_NEAR (alertScale, 1.5f, 1.0e-4f) << name;

        // Bounds are in the alert's scaled units, so multiplying by alertScale gives screen
        // pixels. For example, a centre of 200 in its own units is 300 on screen.
        const auto alertCentre = alert->getBounds().toFloat().getCentre() * alertScale;
        const auto target = over.getScreenBounds().toFloat().getCentre();
        // A 3-pixel tolerance allows for rounding when the alert is centred.
        EXPECT_NEAR (alertCentre.x, target.x, 3.0f) << name;
        EXPECT_NEAR (alertCentre.y, target.y, 3.0f) << name;
    }

    TEST_F (DialogsOnDisplayScaledEditor, DialogsAreScaledAndCentredOnWhatOpensThem)
    {
        // The save dialog must centre on the whole frame. It is then dismissed so that the next
        // click is not blocked by a modal window.
        click ("saveButton");
        expectScaledAlertOver (*frame, "Save Preset");
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        rebondo::test::dispatchFor (50);

        // The browser this opens is a child of the editor, and its help dialog must centre on the
        // browser rather than on the frame.
        click ("patternNameButton");
        auto* browser = dynamic_cast<PatternBrowserComponent*> (frame->getEditor().findChildWithID ("patternBrowser"));
        ASSERT_NE (browser, nullptr);
        ASSERT_TRUE (browser->isShowing());
        rebondo::test::clickButton (browser->helpButton);
        expectScaledAlertOver (*browser, "Pattern Builder");
    }

    TEST_F (DialogsOnDisplayScaledEditor, ThePalettePointsAtTheScaledPaletteButton)
    {
        click ("paletteButton");

        juce::CallOutBox* callOut = nullptr;
        // Searches only the editor's direct children, polling for up to 2000 ms; if several match,
        // the last one found wins.
        rebondo::test::dispatchUntil ([this, &callOut]
        {
            for (auto* c : frame->getEditor().getChildren())
                if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                    callOut = box;
            return callOut != nullptr;
        }, 2000);
        ASSERT_NE (callOut, nullptr);

        auto* button = frame->getEditor().findChildWithID ("paletteButton");
        ASSERT_NE (button, nullptr);
        const auto buttonOnScreen = button->getScreenBounds();
        const auto boxOnScreen = callOut->getScreenBounds();

        EXPECT_NEAR ((float) buttonOnScreen.getWidth(), 39.0f, 1.0f) << "26 pixels at 1.5x";
        // The box's screen width is 1.5 times its own width, so the call-out is scaled like the
        // editor it opened from.
        EXPECT_NEAR ((float) boxOnScreen.getWidth(), 1.5f * (float) callOut->getWidth(), 1.0f);
        EXPECT_GT (boxOnScreen.getY(), buttonOnScreen.getCentreY()) << "its arrow points up at the button";
        // Together with the check above, this places the box's top below the button's centre but
        // within 40 pixels of its bottom; the last two checks keep it under the button and inside
        // the frame.
        EXPECT_LE (boxOnScreen.getY(), buttonOnScreen.getBottom() + 40);
        EXPECT_TRUE (boxOnScreen.getHorizontalRange().contains (buttonOnScreen.getCentreX()));
        EXPECT_TRUE (frame->getScreenBounds().contains (boxOnScreen));
    }
}
