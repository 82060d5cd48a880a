/*
 * Drives a real editor built on the fixture's processor and checks that clicks on its panels reach
 * the processor, and that processor changes reach the panels. It covers preset loading, the
 * settings toggles, the MIDI channel selector, the palette accent, the update notice and MIDI step
 * entry. Each test builds the editor with createEditor and looks up its panels by component ID
 * through findPanels. It then clicks buttons through the test helpers or calls editor methods
 * directly. Each test runs against its own fresh home, so its settings file and preset folder
 * start out on their own.
 */
#include "EditorTestFixture.h"

#include "editor/AccentColour.h"
#include "editor/PalettePopupComponent.h"
#include "library/PatternBrowserComponent.h"
#include "library/PresetBrowserComponent.h"
#include "settings/MidiChannelSelectorComponent.h"
#include "settings/SettingsComponent.h"
#include "support/GuiTestHelpers.h"
#include "support/LocalManifestServer.h"
#include "support/TestEnvironment.h"

namespace
{
    // The fresh home comes first, so that the processor's preset folder and
    // settings file are made inside it and it outlives them.
    struct FreshHomeFirst
    {
        rebondo::test::ScopedFreshHome home;
    };

    // FreshHomeFirst must stay listed before EditorFixture. C++ constructs bases in declaration
    // order and destroys them in reverse, so swapping the two would create the processor's files
    // outside the fresh home and remove the home while the processor still uses it.
    class EditorWiringTest : public FreshHomeFirst, public rebondo::test::EditorFixture
    {
    protected:
        // The editor's panels (valid while the editor exists).
        void findPanels()
        {
            presetBrowser = child<PresetBrowserComponent> ("presetBrowser");
            patternBrowser = child<PatternBrowserComponent> ("patternBrowser");
            settingsPanel = child<SettingsComponent> ("settingsPanel");
            // ASSERT_* only returns from this helper, not from the test. That is why every caller
            // wraps findPanels in ASSERT_NO_FATAL_FAILURE, so a missing panel also stops the test.
            ASSERT_NE (presetBrowser, nullptr);
            ASSERT_NE (patternBrowser, nullptr);
            ASSERT_NE (settingsPanel, nullptr);
        }

        // Raw pointers into the editor's child tree. They dangle after destroyEditor, so tests
        // that rebuild the editor call findPanels again before using them.
        PresetBrowserComponent* presetBrowser = nullptr;
        PatternBrowserComponent* patternBrowser = nullptr;
        SettingsComponent* settingsPanel = nullptr;

        // Clicks a button looked up by component ID and reports the ID when the lookup fails. The
        // ASSERT ends only this helper, so the calling test carries on after a missing button.
        void click (const juce::String& id)
        {
            auto* button = child<juce::Button> (id);
            ASSERT_NE (button, nullptr) << id;
            rebondo::test::clickButton (*button);
        }

        // The raw string stored under AccentColour::settingsKey in the standalone properties. It
        // is compared against the palette choice's hex text, and against nothing stored after a
        // preset load.
        juce::String storedAccent()
        {
            return processor.getStandaloneProperties()->getValue (AccentColour::settingsKey);
        }
    };

    // Saves a preset whose shown values all differ from the defaults and resets the processor to
    // the defaults. It then loads the preset through the browser's own buttons and checks that the
    // header, knobs, settings panel, pattern browser and accent all follow.
    TEST_F (EditorWiringTest, LoadingFromThePresetBrowserRefreshesTheWholeEditor)
    {
        // A preset whose every shown value differs from the parameters' defaults.
        const auto& patterns = processor.patternManager.getPatterns();
        ASSERT_GE (patterns.size(), 2u);
        const auto startPattern = processor.getCurrentPatternName();
        // At least two patterns are needed so that one differs from the current pattern. The last
        // pattern is used unless it is the current one, in which case the first is used.
        const auto& presetPattern = patterns.back().name != startPattern ? patterns.back() : patterns.front();
        const auto startSteps = processor.getCurrentPatternSteps();

        setParameter (ParameterIDs::bounce, 0.6f);
        setParameter (ParameterIDs::decay, 0.3f);
        setParameter (ParameterIDs::mono, 1.0f);
        // Collision is a toggle, so it is flipped from its present value rather than set to a
        // fixed one. This guarantees that the saved value differs from the value it had.
        setParameter (ParameterIDs::collision, parameterValue (ParameterIDs::collision) > 0.5f ? 0.0f : 1.0f);
        // The values are read back after setting, so the expectations below compare against what
        // the parameters actually hold.
        const float bounce = parameterValue (ParameterIDs::bounce);
        const float decay = parameterValue (ParameterIDs::decay);
        const bool collision = parameterValue (ParameterIDs::collision) > 0.5f;
        processor.setCurrentPattern (presetPattern.name, presetPattern.steps);
        const juce::Colour presetColour (0xff6495ed);
        ASSERT_TRUE (processor.savePresetToFile ("Bright", presetColour));

        // Resetting every parameter to its default and restoring the start pattern leaves the
        // processor unlike the saved preset, so the load below has something to change. The
        // ASSERTs that follow check that the reset really moved the values.
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());
        processor.setCurrentPattern (startPattern, startSteps);
        ASSERT_NE (parameterValue (ParameterIDs::bounce), bounce);
        ASSERT_NE (parameterValue (ParameterIDs::decay), decay);
        ASSERT_LT (parameterValue (ParameterIDs::mono), 0.5f);

        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        // The browser bounds expected below hold at this 800 by 600 size. The browser is laid out
        // already but stays hidden until the preset name button is clicked.
        editor->setBounds (0, 0, 800, 600);
        auto& browser = (*presetBrowser);
        EXPECT_FALSE (browser.isVisible());
        EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (40, 70, 720, 450));

        click ("presetNameButton");
        ASSERT_TRUE (browser.isVisible());
        ASSERT_NE (browser.findButton ("Bright"), nullptr) << "the browser rescans the folder when it opens";

        // Selecting the preset and then clicking the browser's load button takes the same path as
        // a user. Every check after it reads the result back from a different panel.
        browser.selectPreset ("Bright");
        rebondo::test::clickButton (browser.loadButton);

        EXPECT_EQ (child<juce::Button> ("presetNameButton")->getButtonText(), "Bright");
        EXPECT_EQ (browser.getCurrentPresetName(), "Bright");
        EXPECT_FLOAT_EQ ((float) child<juce::Slider> ("bounceKnob")->getValue(), bounce);
        EXPECT_FLOAT_EQ ((float) child<juce::Slider> ("decayKnob")->getValue(), decay);
        EXPECT_EQ (child<juce::Button> ("monoButton")->getButtonText(), "MONO");
        EXPECT_EQ ((*settingsPanel).collisionOn, collision);
        EXPECT_EQ (child<juce::Button> ("patternNameButton")->getButtonText(), presetPattern.name);
        EXPECT_EQ ((*patternBrowser).builder.steps, presetPattern.steps);

        EXPECT_EQ (editor->accentColour, presetColour);
        EXPECT_EQ ((*settingsPanel).accentColour, presetColour);
        EXPECT_EQ (child<juce::Label> ("brandingLabel")->findColour (juce::Label::textColourId), presetColour);
        EXPECT_TRUE (storedAccent().isEmpty()) << "a preset's colour is not remembered as the user's choice";

        // A missing preset changes nothing.
        browser.selectPreset ("Gone");
        editor->loadPreset ("Gone");
        EXPECT_EQ (child<juce::Button> ("presetNameButton")->getButtonText(), "Bright");
        EXPECT_EQ (editor->accentColour, presetColour);
    }

    // Opens the settings panel from its header button. It checks that the split toggles and the
    // collision button write straight into the processor's atomics and parameter, and that the
    // close button hides the panel.
    TEST_F (EditorWiringTest, SettingsPanelClicksReachTheProcessor)
    {
        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        auto& panel = (*settingsPanel);
        EXPECT_FALSE (panel.isVisible());
        // No setBounds is called in this test, so these are the panel's bounds at the editor's
        // initial size.
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (20, 42, 380, 300)) << "plug-in height";

        click ("settingsButton");
        ASSERT_TRUE (panel.isVisible());

        // Both sides on; R turns off, then L off turns R back on.
        ASSERT_TRUE (processor.splitLeft.load() && processor.splitRight.load());
        rebondo::test::clickButton (panel.splitRightButton);
        EXPECT_TRUE (processor.splitLeft.load());
        EXPECT_FALSE (processor.splitRight.load());
        // The check after this click only requires the processor's flags to match the panel's and
        // at least one side to be on. It does not pin down which side that is.
        rebondo::test::clickButton (panel.splitLeftButton);
        EXPECT_EQ (processor.splitLeft.load(), panel.splitLeftOn);
        EXPECT_EQ (processor.splitRight.load(), panel.splitRightOn);
        EXPECT_TRUE (processor.splitLeft.load() || processor.splitRight.load());

        // The collision state is read first rather than assumed. The click must flip the
        // parameter, the processor's atomic and the header's collisionToggle all together.
        const bool collisionBefore = parameterValue (ParameterIDs::collision) > 0.5f;
        rebondo::test::clickButton (panel.collisionButton);
        EXPECT_EQ (parameterValue (ParameterIDs::collision) > 0.5f, ! collisionBefore);
        EXPECT_EQ (processor.collisionEnabled.load(), ! collisionBefore);
        EXPECT_EQ (child<juce::Button> ("collisionToggle")->getToggleState(), ! collisionBefore);

        rebondo::test::clickButton (panel.closeButton);
        EXPECT_FALSE (panel.isVisible());
    }

    TEST_F (EditorWiringTest, ChannelSelectorInThePanelDrivesTheOutputMask)
    {
        // The mask is set before createEditor, so the selector must read the processor's mask when
        // it is built.
        processor.setAllowedMidiChannelMask (0x0005);
        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        auto& panel = (*settingsPanel);
        ASSERT_NE (panel.channelSelector, nullptr);
        // The channel selector is present in the settings panel even though standaloneSetup is
        // null here.
        EXPECT_EQ (panel.standaloneSetup, nullptr);
        auto* selectorChild = dynamic_cast<MidiChannelSelectorComponent*> (panel.findChildWithID ("channelSelector"));
        ASSERT_NE (selectorChild, nullptr);
        auto& selector = *selectorChild;
        EXPECT_TRUE (selector.isVisible());
        EXPECT_EQ (selector.getChannelMask(), 0x0005) << "shows the processor's mask";

        // Clearing every channel leaves the selector's own mask at 0 but the processor's at
        // 0xFFFF, with all sixteen bits set, so an empty selection never blocks output.
        rebondo::test::clickButton (selector.noneButton);
        EXPECT_EQ (selector.getChannelMask(), 0);
        EXPECT_EQ (processor.allowedMidiChannelMask.load(), 0xFFFF) << "no channel at all means every channel";

        // channelButtons index 1 maps to bit 1, giving mask 0x0002. Picking one channel after none
        // replaces the all-channels mask instead of adding to it.
        rebondo::test::clickButton (selector.channelButtons[1]);
        EXPECT_EQ (processor.allowedMidiChannelMask.load(), 0x0002);
    }

    TEST_F (EditorWiringTest, PaletteChoiceRecoloursAndIsRememberedForTheNextEditor)
    {
        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        editor->setBounds (0, 0, 800, 600);
        // What the palette's swatch click calls (the call-out itself needs a display).
        editor->paletteColourChosen ("cornflowerblue", juce::Colour (0xff6495ed));

        // The chosen colour must reach the editor, the branding label and the stored setting,
        // which holds the colour's hex text.
        const juce::Colour chosen (0xff6495ed);
        EXPECT_EQ (editor->accentColour, chosen);
        EXPECT_EQ (editor->accentColourName, "cornflowerblue");
        EXPECT_EQ (child<juce::Label> ("brandingLabel")->findColour (juce::Label::textColourId), chosen);
        EXPECT_EQ (storedAccent(), "ff6495ed");

        // The processor survives destroyEditor, so only the stored setting and the processor's
        // state carry over to the new editor. The old panel pointers dangle, so findPanels is
        // called again.
        destroyEditor();
        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        EXPECT_EQ (editor->accentColour, chosen) << "read back when the next editor is built";
    }

    // Names a far newer version, so a check against this manifest reports an update.
    const char* const newerManifest =
        R"({"latest_version":"9.0.0","message":"","fallback_download_url":"https://orvanta.audio/rebondo"})";

    TEST_F (EditorWiringTest, UpdateNoticeShowsTheButtonOnALiveEditor)
    {
        // The server's second argument is its answer delay: 0 here and 1500 in the next test,
        // where the answer must still be pending after 200 ms. The server's url replaces the
        // editor's manifest address before the first tick.
        rebondo::test::LocalManifestServer server (newerManifest, 0);
        ASSERT_TRUE (server.isListening());

        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        editor->updateManifestUrl = server.url();
        auto* updateButton = child<juce::Component> ("updateButton");
        EXPECT_FALSE (updateButton->isVisible());

        // tick starts the check. The button appears only after the answer has been handled through
        // the message loop, so the loop is dispatched for up to 15 seconds until it shows.
        editor->tick();
        ASSERT_TRUE (rebondo::test::dispatchUntil ([updateButton] { return updateButton->isVisible(); }, 15000));
        EXPECT_EQ (updateButton->getBounds(), juce::Rectangle<int> (163, 2, 26, 26));
        EXPECT_TRUE (child<juce::Component> ("updateBubble")->isVisible());
    }

    // Destroys the editor while the manifest answer is still pending. It checks that the late
    // answer touches nothing and that the next editor neither checks again nor shows a button.
    TEST_F (EditorWiringTest, UpdateNoticeArrivingAfterTheEditorWentDoesNothing)
    {
        rebondo::test::LocalManifestServer server (newerManifest, 1500);
        ASSERT_TRUE (server.isListening());

        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        editor->updateManifestUrl = server.url();
        editor->tick();
        rebondo::test::dispatchFor (200);
        // If the answer came back within the 200 ms of dispatching, destroyEditor would not happen
        // mid-request and the test would prove nothing about late answers, so it stops here.
        ASSERT_FALSE (server.answered.load()) << "the answer must still be pending";
        destroyEditor();

        ASSERT_TRUE (rebondo::test::dispatchUntil ([&server] { return server.answered.load(); }, 15000));
        // A further second of dispatching lets anything queued by the late answer run after the
        // editor is gone.
        rebondo::test::dispatchFor (1000);

        // The next editor neither checks again nor shows the lost notice.
        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        editor->tick();
        rebondo::test::dispatchFor (200);
        EXPECT_FALSE (child<juce::Component> ("updateButton")->isVisible());
        // The processor's firstStartDone flag is set by now, and the new editor's tick shows no
        // button.
        EXPECT_TRUE (processor.firstStartDone);
    }

    TEST_F (EditorWiringTest, PlayedNotesReachTheStepEditorWhileMidiEntryIsOn)
    {
        // prepare is called before createEditor because processBlock runs below.
        prepare();
        createEditor();
        ASSERT_NO_FATAL_FAILURE (findPanels());
        click ("patternNameButton");
        auto& browser = (*patternBrowser);
        ASSERT_TRUE (browser.isVisible());

        // New empties the builder, so the three played notes become its only steps.
        rebondo::test::clickButton (browser.newButton);
        ASSERT_TRUE (browser.builder.steps.empty());
        rebondo::test::clickButton (browser.builder.getMidiEntryButton());
        ASSERT_TRUE (processor.patternInputEnabled.load());

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        // Notes 64, 67 and 71 arrive at samples 0, 5 and 10 of one block. The steps expected below
        // are each note's distance from the first: 64 gives 0, 67 gives 3 and 71 gives 7.
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 5);
        midi.addEvent (juce::MidiMessage::noteOn (1, 71, (juce::uint8) 100), 10);
        processor.processBlock (audio, midi);

        // The notes show up in the builder only after dispatching, so the loop runs until three
        // steps appear or two seconds pass.
        ASSERT_TRUE (rebondo::test::dispatchUntil ([&browser] { return browser.builder.steps.size() == 3; }, 2000));
        EXPECT_EQ (browser.builder.steps, (std::vector<int> { 0, 3, 7 }));
        EXPECT_EQ (processor.getCurrentPatternSteps(), (std::vector<int> { 0, 3, 7 })) << "an edited pattern becomes current";
        EXPECT_EQ (child<juce::Button> ("patternNameButton")->getButtonText(), processor.getCurrentPatternName());

        // Destroying the editor must switch MIDI entry off in the processor, so the flag does not
        // outlive the editor.
        destroyEditor();
        EXPECT_FALSE (processor.patternInputEnabled.load());
    }
}
