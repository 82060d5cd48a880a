/*
 * Tests the editor's controls against the processor through EditorFixture, which sets parameters,
 * reads them back and finds the editor's children by component ID. Toggle buttons, knobs and the
 * arpeggiator box are checked in both directions: a parameter change must show in the control and
 * reach the engine field, and a change made in the control must reach the parameter. Further tests
 * cover the note-set keyboard and pattern name, the first tick's update check, and pattern-entry
 * notes still waiting on the message loop when the editor is deleted.
 */
#include "EditorTestFixture.h"

namespace
{
    // An empty subclass, so these tests have their own fixture name.
    class EditorControlsTest : public rebondo::test::EditorFixture {};

    // One toggle: its parameter, its button's component ID, the texts shown when off and on, and a
    // reader for the engine field it drives.
    struct ToggleCase
    {
        const char* parameterID;
        const char* buttonID;
        const char* offText;
        const char* onText;
        std::function<bool (CaromelAudioProcessor&)> engineSetting;
    };

    // dynamicLaunch is compared with zero while the other two are loaded as bools.
    const ToggleCase toggleCases[] = {
        { ParameterIDs::dynamic, "dynamicButton", "FIXED", "DYNAMIC", [] (CaromelAudioProcessor& p) { return p.dynamicLaunch.load() != 0; } },
        { ParameterIDs::mono, "monoButton", "POLY", "MONO", [] (CaromelAudioProcessor& p) { return p.monoMode.load(); } },
        { ParameterIDs::panic, "wallsButton", "VISIBLE", "INVISIBLE", [] (CaromelAudioProcessor& p) { return p.panicMode.load(); } },
    };
}

TEST_F (EditorControlsTest, ToggleTextsAndSettingsFollowTheirParameters)
{
    prepare();
    createEditor();

    for (const auto& c : toggleCases)
    {
        auto* button = child<juce::Button> (c.buttonID);
        ASSERT_NE (button, nullptr) << c.buttonID;

        // On, off, then on again checks both directions, so a button that happens to start in the
        // expected state cannot pass by accident.
        for (float value : { 1.0f, 0.0f, 1.0f })
        {
            setParameter (c.parameterID, value);
            // Parameter values above 0.5 count as on.
            const bool on = value > 0.5f;
            EXPECT_EQ (button->getToggleState(), on) << c.buttonID;
            EXPECT_EQ (button->getButtonText(), on ? c.onText : c.offText) << c.buttonID;
            EXPECT_EQ (c.engineSetting (processor), on) << c.buttonID;
        }
    }
}

TEST_F (EditorControlsTest, ClickingATogglePassesTheStateToItsParameter)
{
    createEditor();

    for (const auto& c : toggleCases)
    {
        auto* button = child<juce::Button> (c.buttonID);
        ASSERT_NE (button, nullptr) << c.buttonID;

        // What a click does: the state flips and the click is sent.
        button->setToggleState (true, juce::sendNotificationSync);
        // Exact comparison: the toggle is expected to write 1 or 0, not a value near it.
        EXPECT_EQ (parameterValue (c.parameterID), 1.0f) << c.buttonID;
        EXPECT_EQ (button->getButtonText(), c.onText) << c.buttonID;
        EXPECT_TRUE (c.engineSetting (processor)) << c.buttonID;

        button->setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (parameterValue (c.parameterID), 0.0f) << c.buttonID;
        EXPECT_EQ (button->getButtonText(), c.offText) << c.buttonID;
    }
}

// Every parameter is set before the editor exists, so the editor must read them when it is built;
// collision has no text, so only its engine field is checked.
TEST_F (EditorControlsTest, StatesRestoredBeforeTheEditorOpensAreShown)
{
    setParameter (ParameterIDs::panic, 1.0f);
    setParameter (ParameterIDs::mono, 1.0f);
    setParameter (ParameterIDs::dynamic, 1.0f);
    setParameter (ParameterIDs::collision, 1.0f);
    createEditor();

    EXPECT_EQ (child<juce::Button> ("wallsButton")->getButtonText(), "INVISIBLE");
    EXPECT_TRUE (child<juce::Button> ("wallsButton")->getToggleState());
    EXPECT_EQ (child<juce::Button> ("monoButton")->getButtonText(), "MONO");
    EXPECT_EQ (child<juce::Button> ("dynamicButton")->getButtonText(), "DYNAMIC");
    EXPECT_TRUE (processor.panicMode.load());
    EXPECT_TRUE (processor.collisionEnabled.load());
}

// synchronizeButtonStates must set toggle states from the parameters without sending click
// notifications.
TEST_F (EditorControlsTest, SynchronizeButtonStatesFollowsParametersWithoutRunningHandlers)
{
    createEditor();
    auto* walls = child<juce::Button> ("wallsButton");
    auto* mono = child<juce::Button> ("monoButton");
    ASSERT_TRUE (walls != nullptr && mono != nullptr);

    auto* collision = child<juce::Button> ("collisionToggle");
    ASSERT_NE (collision, nullptr);
    setParameter (ParameterIDs::mono, 1.0f);
    setParameter (ParameterIDs::panic, 1.0f);
    setParameter (ParameterIDs::collision, 1.0f);

    // Toggles knocked out of step without any notification.
    for (auto* button : { mono, walls, collision })
        button->setToggleState (false, juce::dontSendNotification);
    mono->setButtonText ("POLY");
    walls->setButtonText ("VISIBLE");
    // A walls handler that ran would set panicMode again, as the toggle tests show for "on", so
    // clearing it here detects any handler call.
    processor.panicMode = false;

    editor->synchronizeButtonStates();
    EXPECT_TRUE (mono->getToggleState());
    EXPECT_EQ (mono->getButtonText(), "MONO");
    EXPECT_TRUE (walls->getToggleState());
    // The mono text follows its parameter, but the walls text stays as it was set above.
    EXPECT_EQ (walls->getButtonText(), "VISIBLE"); // its text is left alone
    EXPECT_TRUE (collision->getToggleState());
    EXPECT_FALSE (processor.panicMode.load());     // and no handler ran
}

TEST_F (EditorControlsTest, KnobsReachTheirEngineSettings)
{
    prepare();
    createEditor();

    // One knob: its component ID, the value to set, and a reader for the engine field it drives.
    struct KnobCase
    {
        const char* knobID;
        double value;
        std::function<double (CaromelAudioProcessor&)> setting;
    };
    const KnobCase cases[] = {
        { "decayKnob", 0.5, [] (CaromelAudioProcessor& p) { return (double) p.decayFactor.load(); } },
        { "velocityKnob", 64.0, [] (CaromelAudioProcessor& p) { return (double) p.launchStrength.load(); } },
        { "timeKnob", 0.7, [] (CaromelAudioProcessor& p) { return (double) p.timeScale.load(); } },
        { "bounceKnob", 0.6, [] (CaromelAudioProcessor& p) { return p.ballRestitution.load(); } },
        { "gravityKnob", 20.0, [] (CaromelAudioProcessor& p) { return (double) p.worldChanges.getGravityTarget(); } },
    };

    for (const auto& c : cases)
    {
        auto* knob = child<juce::Slider> (c.knobID);
        ASSERT_NE (knob, nullptr) << c.knobID;
        knob->setValue (c.value, juce::sendNotificationSync);
        // The engine field is compared with the knob's own value, which may be snapped to an
        // interval; the next check allows 0.05 between that value and the requested one.
        EXPECT_NEAR (c.setting (processor), knob->getValue(), 1.0e-4) << c.knobID;
        EXPECT_NEAR (knob->getValue(), c.value, 0.05) << c.knobID;
    }

    // The world changes reach the world at the next block.
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    EXPECT_NEAR (processor.physics.getWorld()->GetGravity().y, -20.0f, 0.05f);
}

TEST_F (EditorControlsTest, GravityHandlerRunsOnceAfterConstructionWhenTheValueIsUnchanged)
{
    prepare();
    // take clears every pending world change, so anything pending later comes from the editor.
    processor.worldChanges.take();
    ASSERT_EQ (parameterValue (ParameterIDs::gravity), 9.8f);

    createEditor();
    // Nothing is pending right after construction; the gravity handler runs only after the message
    // loop runs, and it still queues gravity although the value is unchanged.
    EXPECT_FALSE (processor.worldChanges.isPending (WorldChanges::gravity));

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (processor.worldChanges.isPending (WorldChanges::gravity));

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    EXPECT_NEAR (processor.physics.getWorld()->GetGravity().y, -9.8f, 1.0e-4f);
}

// The knobs are expected to take their ranges from the parameters: a bounce minimum of 0.5 and a
// gravity maximum of 196.
TEST_F (EditorControlsTest, KnobsTakeTheParameterRangesAndValues)
{
    setParameter (ParameterIDs::bounce, 0.9f);
    createEditor();

    auto* bounce = child<juce::Slider> ("bounceKnob");
    auto* gravity = child<juce::Slider> ("gravityKnob");
    ASSERT_TRUE (bounce != nullptr && gravity != nullptr);
    EXPECT_NEAR (bounce->getValue(), 0.9, 1.0e-4);
    EXPECT_EQ (bounce->getMinimum(), 0.5);
    EXPECT_EQ (gravity->getMaximum(), 196.0);
    EXPECT_NEAR (processor.ballRestitution.load(), 0.9, 1.0e-4);
    EXPECT_EQ (bounce->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

// Box IDs are the parameter plus one: parameter 5 selects ID 6, shown as "UP UP", and choosing ID
// 9 writes 8.
TEST_F (EditorControlsTest, ArpeggiatorBoxShowsParameterPlusOne)
{
    setParameter (ParameterIDs::arpType, 5.0f);
    createEditor();

    auto* arp = child<juce::ComboBox> ("arpTypeBox");
    ASSERT_NE (arp, nullptr);
    EXPECT_EQ (arp->getSelectedId(), 6);
    EXPECT_EQ (arp->getText(), "UP UP");

    arp->setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (ParameterIDs::arpType), 8.0f);
}

// The collision toggle is hidden but still bound: setting the parameter turns it on, enables
// collision and queues a world change.
TEST_F (EditorControlsTest, CollisionParameterReachesTheEngineWithNoVisibleControl)
{
    createEditor();
    auto* toggle = child<juce::Button> ("collisionToggle");
    ASSERT_NE (toggle, nullptr);
    EXPECT_FALSE (toggle->isVisible());

    setParameter (ParameterIDs::collision, 1.0f);
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_TRUE (processor.collisionEnabled.load());
    EXPECT_TRUE (processor.worldChanges.isPending (WorldChanges::collision));

    setParameter (ParameterIDs::collision, 0.0f);
    EXPECT_FALSE (processor.collisionEnabled.load());
}

TEST_F (EditorControlsTest, NoteSetKeyboardStartsFromAndReportsToTheProcessor)
{
    // 0x2A5 sets bits 0, 2, 5, 7 and 9; root 2 shows as "D" and scale 5 as "Minor Pent".
    processor.setNoteMask (0x2A5);
    processor.noteSetRoot = 2;
    processor.noteSetScale = 5;
    processor.setCurrentPattern ("Fifths", { 0, 7, -99 });
    createEditor();

    auto* keyboard = child<NoteSetKeyboardComponent> ("noteSetKeyboard");
    ASSERT_NE (keyboard, nullptr);
    EXPECT_EQ (keyboard->getSelectedNoteMask(), 0x2A5);
    EXPECT_EQ (keyboard->keyBox.getText(), "D");
    EXPECT_EQ (keyboard->scaleBox.getText(), "Minor Pent");
    // Pattern steps are offsets from the root, so with root 2 steps 0 and 7 mark notes 2 and 9;
    // note 0 is in the mask but is not marked.
    EXPECT_TRUE (keyboard->isPatternMarked (2));  // D + 0
    EXPECT_TRUE (keyboard->isPatternMarked (9));  // D + 7
    EXPECT_FALSE (keyboard->isPatternMarked (0));
    EXPECT_EQ (child<juce::Button> ("patternNameButton")->getButtonText(), "Fifths");

    // Masks without any of C#..B are stored as C alone; bits above B are dropped.
    const std::pair<int, int> masks[] = { { 0, 1 }, { 1, 1 }, { 0x1000, 1 }, { 0x1FFF, 0xFFF }, { 0x091, 0x091 } };
    // 0 and 0x1000 both become 1: bit 12 is dropped, which leaves nothing, and C alone is stored.
    // 0x1FFF loses bit 12 to give 0xFFF, and 0x091 is kept as it is.
    for (const auto& [mask, stored] : masks)
    {
        keyboard->setSelectedNoteMask (mask);
        EXPECT_EQ (processor.noteMask.load(), stored) << mask;
    }

    // Only the key change sends a notification, yet scale 1 is stored as well, so the key handler
    // reads both boxes; both boxes use ID minus one, and the resulting mask 0xAB5 sets bits 0, 2,
    // 4, 5, 7, 9 and 11.
    keyboard->scaleBox.setSelectedId (2, juce::dontSendNotification);
    keyboard->keyBox.setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ (processor.noteSetRoot, 9);
    EXPECT_EQ (processor.noteSetScale, 1);
    EXPECT_EQ (processor.noteMask.load(), 0xAB5);
}

TEST_F (EditorControlsTest, EmptyPatternNameShowsMajorTriad)
{
    {
        // The pattern name is written under patternLock, the lock that guards it in the processor.
        const std::lock_guard<std::mutex> lock (processor.patternLock);
        processor.currentPatternName = {};
    }
    createEditor();
    EXPECT_EQ (child<juce::Button> ("patternNameButton")->getButtonText(), "Major Triad");
}

// The check is marked on the processor, not on the editor: the first tick sets firstStartDone and
// clears updateCheckPending, and a later editor's first tick must leave a pending check alone.
TEST_F (EditorControlsTest, FirstTickStartsTheUpdateCheckOncePerProcessor)
{
    createEditor();
    EXPECT_FALSE (processor.firstStartDone);
    editor->tick();
    EXPECT_TRUE (processor.firstStartDone);
    EXPECT_FALSE (processor.updateCheckPending);

    // A later editor for the same processor does not check again.
    processor.updateCheckPending = true;
    destroyEditor();
    createEditor();
    editor->tick();
    EXPECT_TRUE (processor.updateCheckPending);
}

// While pattern entry is on, processBlock posts each played note to the message loop; those calls
// must look up the callback when they run, not hold the editor's.
TEST_F (EditorControlsTest, PatternNotesPostedBeforeTheEditorGoesNeverReachIt)
{
    prepare();
    createEditor();
    EXPECT_TRUE ((bool) processor.onPatternInputNote);

    // Two played notes while pattern entry is on: each posts a call.
    processor.patternInputEnabled = true;
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 10);
    processor.processBlock (audio, midi);

    destroyEditor();
    // Deleting the editor removes its callback and turns pattern entry off.
    EXPECT_FALSE ((bool) processor.onPatternInputNote);
    EXPECT_FALSE (processor.patternInputEnabled.load()) << "no editor is left to end pattern entry";

    // The calls find the callback installed when they run: here a later
    // owner's, not the deleted editor's.
    std::vector<int> received;
    processor.onPatternInputNote = [&received] (int note) { received.push_back (note); };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (received, (std::vector<int> { 60, 64 }));
    processor.onPatternInputNote = nullptr;

    // And with no callback at all, pending calls just go.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    createEditor();
    // Set after createEditor, since the previous editor's deletion turned pattern entry off.
    processor.patternInputEnabled = true; // the previous editor ended pattern entry
    processor.processBlock (audio, midi);
    destroyEditor();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Note 67 was posted while an editor existed, but it runs with no callback installed, so
    // nothing more arrives.
    EXPECT_EQ (received.size(), 2u);
}
