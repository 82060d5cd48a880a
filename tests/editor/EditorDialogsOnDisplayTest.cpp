// The editor's pop-ups on a real (virtual) display: the normal run skips
// them, and the rebondo_display_tests entry reruns them under xvfb-run.
#include "EditorTestFixture.h"

#include "editor/AccentColour.h"
#include "editor/PalettePopupComponent.h"
#include "support/FileSizeLimit.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

namespace
{
    // Index 0 is the most recently shown modal component; anything other than an alert window
    // gives nullptr.
    juce::AlertWindow* topAlert()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        return manager->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0))
                                                    : nullptr;
    }

    // Runs the message loop for up to 5000 ms until an alert is up; on timeout it returns nullptr,
    // which callers check.
    juce::AlertWindow* awaitAlert()
    {
        rebondo::test::dispatchUntil ([] { return topAlert() != nullptr; }, 5000);
        return topAlert();
    }

    // Closes the alert with the given result, then runs the message loop for 50 ms so the result
    // reaches the dialog's handler and any next dialog can appear.
    void answer (juce::AlertWindow& alert, int result)
    {
        alert.exitModalState (result);
        rebondo::test::dispatchFor (50);
    }

    // Base classes are built in the order they are listed, so the fresh home exists before
    // EditorFixture builds the processor and editor, and it is removed only after them.
    struct FreshHomeFirst
    {
        rebondo::test::ScopedFreshHome home;
    };

    class DialogsOnDisplayEditor : public FreshHomeFirst, public rebondo::test::EditorFixture
    {
    protected:
        void SetUp() override
        {
            // Skipped rather than failed when there is no X display to show windows on.
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs an X display (rebondo_display_tests runs these under xvfb-run)";

            createEditor();
            // Shown and on the desktop, so call-out boxes and modal alerts can open over the
            // editor.
            editor->setVisible (true);
            editor->addToDesktop (0);
        }

        void TearDown() override
        {
            // Closes any dialog a failed test left open, before the fixture deletes the editor
            // under it.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            rebondo::test::dispatchFor (50);
            EditorFixture::TearDown();
        }

        void click (const char* id)
        {
            auto* button = child<juce::Button> (id);
            ASSERT_NE (button, nullptr) << id;
            rebondo::test::clickButton (*button);
        }
    };

    TEST_F (DialogsOnDisplayEditor, PaletteButtonOpensTheSwatchesAndAClickRecolours)
    {
        click ("paletteButton");

        PalettePopupComponent* popup = nullptr;
        // The palette opens asynchronously inside a CallOutBox that is a child of the editor, so
        // the search repeats for up to 2000 ms.
        rebondo::test::dispatchUntil ([this, &popup]
        {
            for (auto* c : editor->getChildren())
                if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                    for (auto* content : box->getChildren())
                        if (auto* p = dynamic_cast<PalettePopupComponent*> (content))
                            popup = p;
            return popup != nullptr;
        }, 2000);
        ASSERT_NE (popup, nullptr) << "the palette opens over the editor";

        const auto& entries = popup->paletteEntries;
        const auto it = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.name == "cornflowerblue"; });
        ASSERT_NE (it, entries.end());
        const int index = (int) std::distance (entries.begin(), it);

        // Scans every second pixel until it finds a point inside the swatch for the chosen entry.
        juce::Point<int> target { -1, -1 };
        for (int y = 0; y < popup->getHeight() && target.x < 0; y += 2)
            for (int x = 0; x < popup->getWidth() && target.x < 0; x += 2)
                if (popup->entryAt (x, y) == index)
                    target = { x, y };
        ASSERT_GE (target.x, 0);

        popup->mouseDown (rebondo::test::mouseEventAt (*popup, (float) target.x, (float) target.y));
        rebondo::test::dispatchFor (100);

        // The stored setting must be the same ARGB value written as hex digits.
        EXPECT_EQ (editor->accentColour, juce::Colour (0xff6495ed));
        EXPECT_EQ (processor.getStandaloneProperties()->getValue (AccentColour::settingsKey), "ff6495ed");
    }

    TEST_F (DialogsOnDisplayEditor, SaveButtonWritesThePresetAndAsksBeforeOverwriting)
    {
        processor.currentPresetName = "Start";
        // The fresh home starts with no preset file for this name.
        const auto file = CaromelAudioProcessor::getPresetFile ("Night");
        ASSERT_FALSE (file.existsAsFile());

        click ("saveButton");
        auto* alert = awaitAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Save Preset");
        auto* field = alert->getTextEditor ("presetNameField");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), "Start");
        // Typed with an extension in another case; the test expects the file for "Night" to be
        // written, so that extension is dropped.
        field->setText ("Night.XML");
        answer (*alert, 1);

        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (child<juce::Button> ("presetNameButton")->getButtonText(), "Night");
        EXPECT_EQ (processor.currentPresetName, "Start") << "saving does not change the processor's preset";

        // The same name again: nothing is written until "Overwrite".
        file.setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
        const auto before = file.getLastModificationTime();
        click ("saveButton");
        alert = awaitAlert();
        ASSERT_NE (alert, nullptr);
        alert->getTextEditor ("presetNameField")->setText ("Night");
        answer (*alert, 1);

        alert = awaitAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Overwrite Preset");
        // After answering the first dialog, only the overwrite question has appeared and the file
        // is untouched; confirming it rewrites the file.
        EXPECT_EQ (file.getLastModificationTime(), before);
        answer (*alert, 1);
        EXPECT_NE (file.getLastModificationTime(), before);
    }

    TEST_F (DialogsOnDisplayEditor, ASaveThatFailsSaysWhyAndChangesNeitherNameNorSelection)
    {
        auto* browser = child<PresetBrowserComponent> ("presetBrowser");
        ASSERT_NE (browser, nullptr);
        browser->selectPreset ("Space");
        const auto nameShown = child<juce::Button> ("presetNameButton")->getButtonText();
        const auto current = browser->getCurrentPresetName();
        const auto file = CaromelAudioProcessor::getPresetFile ("Night");
        // An existing file sends the save through the overwrite question, and its text shows
        // whether a failed write spoiled it.
        ASSERT_TRUE (file.replaceWithText ("previous"));

        click ("saveButton");
        auto* alert = awaitAlert();
        ASSERT_NE (alert, nullptr);
        alert->getTextEditor ("presetNameField")->setText ("Night");
        answer (*alert, 1);
        alert = awaitAlert();
        ASSERT_NE (alert, nullptr);
        ASSERT_EQ (alert->getName(), "Overwrite Preset");

        {
            // A full disk: no file of this process may grow past 100 bytes.
            const rebondo::test::ScopedFileSizeLimit diskFull (100);
            answer (*alert, 1);
        }

        alert = awaitAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Preset Not Saved");
        const auto message = alert->getDescription();
        EXPECT_TRUE (message.contains ("\"Night\" could not be saved")) << message;
        EXPECT_TRUE (message.contains (file.getFullPathName())) << message;
        EXPECT_TRUE (message.contains ("the disk may be full")) << message;

        // The old text survives and neither the name button nor the browser's current or selected
        // preset changes.
        EXPECT_EQ (file.loadFileAsString(), "previous");
        EXPECT_EQ (child<juce::Button> ("presetNameButton")->getButtonText(), nameShown);
        EXPECT_EQ (browser->getCurrentPresetName(), current);
        EXPECT_EQ (browser->getSelectedPresetName(), "Space");
        answer (*alert, 0);
    }
}
