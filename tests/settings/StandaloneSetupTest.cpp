/*
 * Tests the standalone settings panel against a recording fake of the device layer, then its
 * wiring to the processor and the stored settings, then the properties file itself.
 * FakeMidiDevices stands in for MidiDeviceAccess: each test builds a StandaloneSetupComponent over
 * it, drives its combo boxes, buttons and refresh calls, and reads back the fake's logs and
 * counters. StandaloneWiringTest adds a processor whose properties connectStandaloneSetup reads
 * and writes, and rereads the file from disk to see what a later run would get. Output choices
 * made by a refresh arrive later, so those tests dispatch messages before checking.
 */
#include "engine/PluginProcessor.h"
#include "settings/StandaloneSettings.h"
#include "settings/StandaloneSetupComponent.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    using Rect = juce::Rectangle<int>;

    // A device layer that records what the panel asks of it.
    class FakeMidiDevices : public MidiDeviceAccess
    {
    public:
        // The last set-up the fake accepted; getAudioDeviceSetup returns it, so a second panel
        // built over the same fake sees what the first one applied.
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        // When not empty, setAudioDeviceSetup returns this text as its error and keeps the old
        // set-up.
        juce::String setupError;
        // Counts every call, failed or not, so tests can tell a skipped set-up from a failed one.
        int setupCalls = 0;

        // Returned as they stand at each call, so a test can add or remove devices between
        // refreshes and see the panel pick up the change.
        juce::Array<juce::MidiDeviceInfo> inputs, outputs;
        // Entries are appended in call order, even for a repeat of the same state, so tests
        // compare whole sequences such as +in-a, -in-a, +in-b.
        juce::StringArray enableLog; // "+id" enabled, "-id" disabled
        // Last id passed to setDefaultMidiOutputDevice, empty until the panel picks one; the call
        // count below separates a repeated pick of the same id from no pick.
        juce::String defaultOutput;
        int defaultOutputCalls = 0;

        juce::AudioDeviceManager::AudioDeviceSetup getAudioDeviceSetup() const override { return setup; }

        // The bool argument is ignored; a failed call still counts, and only a successful one
        // replaces the stored set-up.
        juce::String setAudioDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& s, bool) override
        {
            ++setupCalls;
            if (setupError.isEmpty())
                setup = s;
            return setupError;
        }

        void setMidiInputDeviceEnabled (const juce::String& id, bool enabled) override
        {
            enableLog.add ((enabled ? "+" : "-") + id);
        }

        void setDefaultMidiOutputDevice (const juce::String& id) override
        {
            defaultOutput = id;
            ++defaultOutputCalls;
        }

        juce::Array<juce::MidiDeviceInfo> getAvailableMidiInputs() override { return inputs; }
        juce::Array<juce::MidiDeviceInfo> getAvailableMidiOutputs() override { return outputs; }
    };

    // Builds a device list from name and identifier pairs in the given order; an empty list gives
    // an empty array, used for the no-devices case.
    juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<std::pair<const char*, const char*>> list)
    {
        juce::Array<juce::MidiDeviceInfo> result;
        for (auto [name, id] : list)
            result.add (juce::MidiDeviceInfo (name, id));
        return result;
    }

    //==========================================================================
    struct DefaultOutputCase
    {
        // Printed as the case name through PrintTo.
        const char* label;
        juce::Array<juce::MidiDeviceInfo> outputs;
        const char* expected; // empty: none chosen
    };

    // Lets gtest print a case by its label instead of dumping the struct's bytes.
    void PrintTo (const DefaultOutputCase& c, std::ostream* os) { *os << c.label; }

    class DefaultOutputTest : public testing::TestWithParam<DefaultOutputCase> {};

    // Expects refreshMidiDevices(true) to choose the first output whose name or identifier
    // contains iac in any case, apply it, report it once through onMidiOutputChanged and show its
    // name; with no match nothing is applied or reported and the placeholder, item id 1, stays
    // selected.
    TEST_P (DefaultOutputTest, PicksTheFirstIacOutputIgnoringCase)
    {
        const auto& c = GetParam();
        FakeMidiDevices fake;
        fake.outputs = c.outputs;
        StandaloneSetupComponent panel (fake);
        // Building the panel lists devices but must not pick a default output; only the refresh
        // below may.
        EXPECT_EQ (fake.defaultOutputCalls, 0) << "construction only shows devices";

        juce::StringArray reported;
        panel.onMidiOutputChanged = [&reported] (const juce::String& id) { reported.add (id); };
        panel.refreshMidiDevices (true);

        EXPECT_EQ (fake.defaultOutput, juce::String (c.expected));
        EXPECT_EQ (panel.currentOutputId, juce::String (c.expected));
        if (juce::String (c.expected).isNotEmpty())
        {
            EXPECT_EQ (reported, juce::StringArray (c.expected));
            // Looks up the expected device so the shown text can be compared with its name.
            for (const auto& d : c.outputs)
            {
                if (d.identifier == c.expected)
                {
                    EXPECT_EQ (panel.midiOutputBox.getText(), d.name);
                }
            }
        }
        else
        {
            EXPECT_TRUE (reported.isEmpty());
            EXPECT_EQ (panel.midiOutputBox.getSelectedId(), 1);
        }
    }

    // firstOfTwo lists Bus 2 before Bus 1 to show that list order, not the bus number, decides;
    // namelessDeviceBefore checks that a blank-named device ahead of the match does not change
    // which one is chosen.
    INSTANTIATE_TEST_SUITE_P (Cases, DefaultOutputTest, testing::Values (
        DefaultOutputCase { "lowerCaseName", devices ({ { "Synth", "s1" }, { "my iac bus", "o2" } }), "o2" },
        DefaultOutputCase { "identifierOnly", devices ({ { "Synth", "s1" }, { "Bus 1", "com.apple.iacdriver.1" } }), "com.apple.iacdriver.1" },
        DefaultOutputCase { "firstOfTwo", devices ({ { "Synth", "s1" }, { "IAC Driver Bus 2", "i2" }, { "IAC Driver Bus 1", "i1" } }), "i2" },
        DefaultOutputCase { "noIac", devices ({ { "Synth", "s1" }, { "Through", "t1" } }), "" },
        DefaultOutputCase { "noDevices", devices ({}), "" },
        DefaultOutputCase { "namelessDeviceBefore", devices ({ { "", "x0" }, { "IAC Bus", "i1" } }), "i1" }));

    //==========================================================================
    class StandaloneSetupTest : public testing::Test
    {
    protected:
        // Gives each test an empty home folder, so the properties file starts with no saved
        // devices, channel mask or sound settings.
        rebondo::test::ScopedFreshHome home;
        FakeMidiDevices fake;

        void SetUp() override
        {
            // out-iac is the only output the default rule matches, which the wiring tests rely on
            // when a saved output is missing.
            fake.inputs = devices ({ { "Keys A", "in-a" }, { "Keys B", "in-b" } });
            fake.outputs = devices ({ { "Synth", "out-s" }, { "IAC Driver Bus 1", "out-iac" } });
        }

        // Selects the item whose text equals name with a synchronous notification, so the panel's
        // change handler has run before the next line; a name not in the box selects nothing.
        static void choose (juce::ComboBox& box, const juce::String& name)
        {
            for (int i = 0; i < box.getNumItems(); ++i)
                if (box.getItemText (i) == name)
                    box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
        }
    };

    // Expects the constructor to request one audio set-up, show the greeting, list both inputs
    // after a placeholder, keep the placeholder selected and enable no input.
    TEST_F (StandaloneSetupTest, ConstructionEnablesStereoOutAndGreets)
    {
        StandaloneSetupComponent panel (fake);

        EXPECT_EQ (fake.setupCalls, 1);
        // Channels 0 and 1 of the output bit set must both be on for stereo output.
        EXPECT_TRUE (fake.setup.outputChannels[0] && fake.setup.outputChannels[1]);
        EXPECT_EQ (panel.statusLabel.getText(), "Select IAC Driver Bus 1 for DAW.");
        // Two fake inputs plus the placeholder at index 0.
        EXPECT_EQ (panel.midiInputBox.getNumItems(), 3);
        EXPECT_EQ (panel.midiInputBox.getItemText (0), "Select MIDI Input...");
        EXPECT_EQ (panel.midiOutputBox.getItemText (0), "Select MIDI Output...");
        EXPECT_EQ (panel.midiOutputBox.getSelectedId(), 1);
        EXPECT_TRUE (fake.enableLog.isEmpty());

        // Already enabled: the set-up is left alone.
        StandaloneSetupComponent second (fake);
        EXPECT_EQ (fake.setupCalls, 1);
    }

    TEST_F (StandaloneSetupTest, AudioSetupErrorIsShownAndThePanelWorksOn)
    {
        // Every set-up call now fails; the panel must show the fake's text after its prefix and
        // still handle MIDI choices.
        fake.setupError = "no device";
        StandaloneSetupComponent panel (fake);
        EXPECT_EQ (panel.statusLabel.getText(), "Audio setup error: no device");

        choose (panel.midiInputBox, "Keys A");
        EXPECT_EQ (fake.enableLog, juce::StringArray ("+in-a"));
    }

    // Traces the input log: choosing A then B gives +in-a, -in-a, +in-b, and each choice, the
    // refresh's included, is reported through onMidiInputChanged.
    TEST_F (StandaloneSetupTest, ChoosingInputBDisablesInputAButTheSameInputAgainDoesNot)
    {
        StandaloneSetupComponent panel (fake);
        juce::StringArray reported;
        panel.onMidiInputChanged = [&reported] (const juce::String& id) { reported.add (id); };

        choose (panel.midiInputBox, "Keys A");
        EXPECT_EQ (panel.statusLabel.getText(), "Set MIDI input: Keys A");
        choose (panel.midiInputBox, "Keys B");
        EXPECT_EQ (fake.enableLog, juce::StringArray ({ "+in-a", "-in-a", "+in-b" }));
        EXPECT_EQ (panel.currentInputId, "in-b");

        // A refresh chooses the same input again: enabled, never disabled.
        panel.refreshMidiDevices (true);
        EXPECT_EQ (fake.enableLog, juce::StringArray ({ "+in-a", "-in-a", "+in-b", "+in-b" }));
        // The refresh reports in-b a second time, so listeners see a repeated id.
        EXPECT_EQ (reported, juce::StringArray ({ "in-a", "in-b", "in-b" }));

        // The placeholder does nothing.
        panel.midiInputBox.setSelectedId (1, juce::sendNotificationSync);
        // Still the four entries from before; selecting item id 1 leaves both the log and the
        // current id alone.
        EXPECT_EQ (fake.enableLog.size(), 4);
        EXPECT_EQ (panel.currentInputId, "in-b");
    }

    TEST_F (StandaloneSetupTest, MissingSavedDevicesChangeNothing)
    {
        StandaloneSetupComponent panel (fake);
        choose (panel.midiInputBox, "Keys A");

        // Restoring an unlisted input clears currentInputId even though in-a was chosen, yet
        // disables nothing, so in-a stays enabled at the device layer.
        panel.restoreMidiInput ("gone");
        EXPECT_TRUE (panel.currentInputId.isEmpty());
        EXPECT_EQ (fake.enableLog, juce::StringArray ("+in-a")) << "nothing is disabled";

        panel.restoreMidiOutput ("gone");
        // Output choices from a refresh are applied later, so messages are dispatched for 50 ms
        // before checking that none arrives for an unknown id.
        rebondo::test::dispatchFor (50);
        EXPECT_EQ (fake.defaultOutputCalls, 0);
        EXPECT_TRUE (panel.currentOutputId.isEmpty());
    }

    // The refresh button re-enables the input during the click, while the output is set a second
    // time only after further dispatch; the status then shows the output text.
    TEST_F (StandaloneSetupTest, RefreshReenablesTheInputAtOnceAndTheOutputLater)
    {
        StandaloneSetupComponent panel (fake);
        choose (panel.midiInputBox, "Keys B");
        choose (panel.midiOutputBox, "Synth");
        // Choosing Synth applies it at once; the refresh must bring the count to 2.
        ASSERT_EQ (fake.defaultOutputCalls, 1);

        rebondo::test::clickButton (panel.refreshButton);
        // clickButton dispatches messages; check the order through the logs instead.
        EXPECT_EQ (fake.enableLog, juce::StringArray ({ "+in-b", "+in-b" }));
        // Waits up to 2000 ms for the delayed second output call.
        rebondo::test::dispatchUntil ([&] { return fake.defaultOutputCalls == 2; }, 2000);
        EXPECT_EQ (fake.defaultOutput, "out-s");
        EXPECT_EQ (panel.statusLabel.getText(), "Set MIDI output: Synth");
    }

    TEST_F (StandaloneSetupTest, RefreshStatusComesBeforeTheAsynchronousOutputText)
    {
        StandaloneSetupComponent panel (fake);
        choose (panel.midiInputBox, "Keys B");
        choose (panel.midiOutputBox, "Synth");

        // The call returns with the input re-enabled, the output not yet applied and the refreshed
        // status shown; the delayed output later overwrites that status.
        panel.refreshMidiDevices (true);
        EXPECT_EQ (fake.enableLog.size(), 2) << "input re-enabled synchronously";
        EXPECT_EQ (fake.defaultOutputCalls, 1) << "output not yet";
        EXPECT_EQ (panel.statusLabel.getText(), "MIDI devices refreshed.");

        rebondo::test::dispatchUntil ([&] { return fake.defaultOutputCalls == 2; }, 2000);
        EXPECT_EQ (panel.statusLabel.getText(), "Set MIDI output: Synth");
    }

    // With restore false only the lists are rebuilt: no enable or output call, and the chosen
    // names stay shown even when a new device shifts their positions.
    TEST_F (StandaloneSetupTest, RefreshWithoutRestoreOnlyShowsTheDevices)
    {
        StandaloneSetupComponent panel (fake);
        choose (panel.midiInputBox, "Keys B");
        choose (panel.midiOutputBox, "Synth");
        const auto enables = fake.enableLog.size();

        // A box press reloads the lists before they open.
        fake.inputs.insert (0, juce::MidiDeviceInfo ("Keys New", "in-new"));
        // The press goes straight to the panel's mouseDown rather than through a window; the
        // display test below covers a real press.
        panel.mouseDown (rebondo::test::mouseEventAt (panel.midiInputBox, 5.0f, 5.0f));

        EXPECT_EQ (fake.enableLog.size(), enables);
        EXPECT_EQ (fake.defaultOutputCalls, 1);
        // Keys New, Keys A, Keys B and the placeholder.
        EXPECT_EQ (panel.midiInputBox.getNumItems(), 4);
        EXPECT_EQ (panel.midiInputBox.getText(), "Keys B");
        EXPECT_EQ (panel.midiOutputBox.getText(), "Synth");
        EXPECT_EQ (panel.statusLabel.getText(), "MIDI devices refreshed.");

        // A vanished device shows the placeholder.
        fake.inputs.remove (2);
        panel.refreshMidiDevices (false);
        EXPECT_EQ (panel.midiInputBox.getSelectedId(), 1);
        // A refresh without restore keeps the remembered id even when its device is gone.
        EXPECT_EQ (panel.currentInputId, "in-b");
    }

    TEST_F (StandaloneSetupTest, NamelessDevicesDoNotShiftTheOthers)
    {
        // A device with an empty name is left out of the box, yet choosing Keys B must still
        // enable in-b and not the blank one.
        fake.inputs = devices ({ { "", "in-blank" }, { "Keys B", "in-b" } });
        StandaloneSetupComponent panel (fake);
        EXPECT_EQ (panel.midiInputBox.getNumItems(), 2);

        choose (panel.midiInputBox, "Keys B");
        EXPECT_EQ (fake.enableLog, juce::StringArray ("+in-b"));

        panel.refreshMidiDevices (false);
        EXPECT_EQ (panel.midiInputBox.getText(), "Keys B");
    }

    // The panic button must call onPanic once, show its status and touch no MIDI device.
    TEST_F (StandaloneSetupTest, PanicReportsAndCallsOnPanic)
    {
        StandaloneSetupComponent panel (fake);
        int panics = 0;
        panel.onPanic = [&panics] { ++panics; };

        rebondo::test::clickButton (panel.panicButton);
        EXPECT_EQ (panics, 1);
        EXPECT_EQ (panel.statusLabel.getText(), "Panic button pressed.");
        EXPECT_TRUE (fake.enableLog.isEmpty());
        EXPECT_EQ (fake.defaultOutputCalls, 0);
    }

    TEST_F (StandaloneSetupTest, LayoutAtTheSettingsPanelSize)
    {
        StandaloneSetupComponent panel (fake);
        // Every expected rectangle below depends on this size, so a layout change means updating
        // them together.
        panel.setSize (352, 263);

        EXPECT_EQ (panel.midiInputLabel.getBounds(), Rect (10, 10, 92, 28));
        EXPECT_EQ (panel.midiOutputLabel.getBounds(), Rect (10, 44, 92, 28));
        EXPECT_EQ (panel.midiInputBox.getBounds(), Rect (104, 10, 236, 28));
        EXPECT_EQ (panel.midiOutputBox.getBounds(), Rect (104, 44, 236, 28));
        EXPECT_EQ (panel.refreshButton.getBounds(), Rect (12, 80, 72, 22));
        EXPECT_EQ (panel.panicButton.getBounds(), Rect (88, 80, 66, 22));
        EXPECT_EQ (panel.statusLabel.getBounds(), Rect (10, 108, 332, 30));
        EXPECT_EQ (panel.channelSelector.getBounds(), Rect (10, 142, 332, 100));
    }

    TEST_F (StandaloneSetupTest, PreviewSoundControlsShareTheButtonRow)
    {
        StandaloneSetupComponent panel (fake);
        panel.setSize (352, 263);

        const Rect row (10, 78, 332, 26); // the row of "Refresh" and "Panic"
        const juce::Component* others[] = { &panel.midiInputLabel, &panel.midiInputBox, &panel.midiOutputLabel,
                                            &panel.midiOutputBox, &panel.refreshButton, &panel.panicButton,
                                            &panel.statusLabel, &panel.channelSelector };
        // Cast to Component* so both controls share one loop type; each must sit inside the button
        // row, be at least 60 wide and overlap no other control.
        for (const juce::Component* control : { (juce::Component*) &panel.soundButton, (juce::Component*) &panel.volumeSlider })
        {
            EXPECT_TRUE (control->isVisible());
            EXPECT_TRUE (row.contains (control->getBounds())) << control->getBounds().toString();
            EXPECT_GE (control->getWidth(), 60);
            for (auto* other : others)
                EXPECT_FALSE (control->getBounds().intersects (other->getBounds())) << other->getBounds().toString();
        }
        EXPECT_FALSE (panel.soundButton.getBounds().intersects (panel.volumeSlider.getBounds()));
        // The sound control starts toggled on with a fixed label.
        EXPECT_EQ (panel.soundButton.getButtonText(), "SOUND");
        EXPECT_TRUE (panel.soundButton.getToggleState());
    }

    //==========================================================================
    class StandaloneWiringTest : public StandaloneSetupTest
    {
    protected:
        // A fresh processor per test; its properties file lives under the fixture's empty home.
        std::unique_ptr<CaromelAudioProcessor> processor = std::make_unique<CaromelAudioProcessor>();

        // The processor's own properties object, which the panel wiring writes into.
        juce::PropertiesFile& settings() { return *processor->getStandaloneProperties(); }

        // What a later run of the app reads from disk.
        juce::String storedValue (const char* key)
        {
            // A second PropertiesFile built from the same options reads the file from disk, so
            // these checks pass only if the wiring saves at once rather than after the delayed
            // save; absent keys give the marker text.
            juce::PropertiesFile reread (standalonePropertiesOptions());
            return reread.getValue (key, "<missing>");
        }
    };

    // A stored mask of 0 is shown as no channel selected, yet the processor is given all 16
    // channels, so a saved empty selection does not silence the engine.
    TEST_F (StandaloneWiringTest, SavedMaskZeroShowsAllOffWhileTheProcessorPlaysOnAll)
    {
        settings().setValue (StandaloneSettingsKeys::channelMask, 0);
        StandaloneSetupComponent panel (fake);
        connectStandaloneSetup (panel, *processor, settings());

        EXPECT_EQ (panel.channelSelector.getChannelMask(), 0);
        EXPECT_EQ (processor->allowedMidiChannelMask.load(), 0xFFFF);
    }

    TEST_F (StandaloneWiringTest, MissingMaskShowsAllOnAndReportsAreStoredAsGiven)
    {
        // The processor starts with a single bit set so the test can see the wiring reset it to
        // all channels.
        processor->setAllowedMidiChannelMask (0x0001);
        StandaloneSetupComponent panel (fake);
        connectStandaloneSetup (panel, *processor, settings());

        EXPECT_EQ (panel.channelSelector.getChannelMask(), 0xFFFF);
        EXPECT_EQ (processor->allowedMidiChannelMask.load(), 0xFFFF);

        // None stores 0 but leaves the processor on all channels, the same rule as a saved 0.
        rebondo::test::clickButton (panel.channelSelector.noneButton);
        EXPECT_EQ (storedValue (StandaloneSettingsKeys::channelMask), "0");
        EXPECT_EQ (processor->allowedMidiChannelMask.load(), 0xFFFF);

        // Button index 2 alone gives mask 1 << 2 = 4, stored as decimal text and applied to the
        // processor as is.
        rebondo::test::clickButton (panel.channelSelector.channelButtons[2]);
        EXPECT_EQ (storedValue (StandaloneSettingsKeys::channelMask), "4");
        EXPECT_EQ (processor->allowedMidiChannelMask.load(), 0x0004);
    }

    // Saved devices are applied on connect: in-b enabled first and never disabled, out-s set after
    // dispatch, mask 0x0005 shown and applied; later choices are written straight to the file.
    TEST_F (StandaloneWiringTest, SavedDevicesAreRestoredAndChoicesRemembered)
    {
        settings().setValue (StandaloneSettingsKeys::midiInput, "in-b");
        settings().setValue (StandaloneSettingsKeys::midiOutput, "out-s");
        settings().setValue (StandaloneSettingsKeys::channelMask, 0x0005);

        StandaloneSetupComponent panel (fake);
        connectStandaloneSetup (panel, *processor, settings());
        rebondo::test::dispatchUntil ([&] { return fake.defaultOutput == "out-s"; }, 2000);

        EXPECT_EQ (fake.enableLog[0], "+in-b");
        EXPECT_FALSE (fake.enableLog.contains ("-in-b"));
        EXPECT_EQ (fake.defaultOutput, "out-s");
        EXPECT_EQ (panel.channelSelector.getChannelMask(), 0x0005);
        EXPECT_EQ (processor->allowedMidiChannelMask.load(), 0x0005);

        choose (panel.midiInputBox, "Keys A");
        EXPECT_EQ (storedValue (StandaloneSettingsKeys::midiInput), "in-a");
        choose (panel.midiOutputBox, "IAC Driver Bus 1");
        EXPECT_EQ (storedValue (StandaloneSettingsKeys::midiOutput), "out-iac");
    }

    TEST_F (StandaloneWiringTest, AMissingSavedOutputIsReplacedByTheIacDefault)
    {
        // An unlisted saved output falls back to the IAC default, which is stored too, while no
        // input key is written; it is checked without dispatching, so the fallback happens during
        // connect.
        settings().setValue (StandaloneSettingsKeys::midiOutput, "unplugged");
        StandaloneSetupComponent panel (fake);
        connectStandaloneSetup (panel, *processor, settings());

        EXPECT_EQ (fake.defaultOutput, "out-iac");
        EXPECT_EQ (storedValue (StandaloneSettingsKeys::midiOutput), "out-iac");
        EXPECT_EQ (storedValue (StandaloneSettingsKeys::midiInput), "<missing>");
    }

    TEST_F (StandaloneWiringTest, PanicSilencesTheEngineAtTheNextBlock)
    {
        StandaloneSetupComponent panel (fake);
        connectStandaloneSetup (panel, *processor, settings());

        // Plays a note, checks that a quiet block has no all-notes-off, then after the panic click
        // expects the next block to carry one per MIDI channel and at least one note-off.
        processor->prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        // Channel 1, note 60, velocity 100 at sample 0; the note-off expected after the panic is
        // for this note.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor->processBlock (audio, midi);

        // Counts one kind of message in the buffer processBlock leaves in midi.
        auto countAllNotesOff = [] (const juce::MidiBuffer& buffer)
        {
            int count = 0;
            for (const auto m : buffer)
                if (m.getMessage().isAllNotesOff())
                    ++count;
            return count;
        };
        auto countNoteOffs = [] (const juce::MidiBuffer& buffer)
        {
            int count = 0;
            for (const auto m : buffer)
                if (m.getMessage().isNoteOff())
                    ++count;
            return count;
        };

        // The same buffer carries input and output, so it is cleared before each block.
        midi.clear();
        processor->processBlock (audio, midi);
        EXPECT_EQ (countAllNotesOff (midi), 0);

        rebondo::test::clickButton (panel.panicButton);
        EXPECT_EQ (panel.statusLabel.getText(), "Panic button pressed.");

        midi.clear();
        processor->processBlock (audio, midi);
        // 16, one all-notes-off per MIDI channel.
        EXPECT_EQ (countAllNotesOff (midi), 16);
        EXPECT_GE (countNoteOffs (midi), 1) << "the launched note is stopped";
    }

    TEST_F (StandaloneWiringTest, PreviewSoundIsOnAtFirstAndItsChangesAreKept)
    {
        // Starts off and quiet so the test sees the wiring turn the sound on at full volume when
        // nothing is stored.
        processor->previewSound.setEnabled (false);
        processor->previewSound.setVolume (0.3f);
        {
            StandaloneSetupComponent panel (fake);
            connectStandaloneSetup (panel, *processor, settings());

            EXPECT_TRUE (panel.soundButton.getToggleState());
            EXPECT_EQ (panel.volumeSlider.getValue(), 1.0);
            EXPECT_TRUE (processor->previewSound.isEnabled());
            EXPECT_EQ (processor->previewSound.getVolume(), 1.0f);

            rebondo::test::clickButton (panel.soundButton);
            EXPECT_FALSE (processor->previewSound.isEnabled());
            EXPECT_FALSE (panel.volumeSlider.isEnabled());
            // Turning the sound off also disables the volume slider and stores 0.
            EXPECT_EQ (storedValue (StandaloneSettingsKeys::previewSound), "0");

            panel.volumeSlider.setValue (0.5, juce::sendNotificationSync);
            EXPECT_EQ (processor->previewSound.getVolume(), 0.5f);
            EXPECT_EQ (storedValue (StandaloneSettingsKeys::previewVolume).getDoubleValue(), 0.5);
        }

        // The next start of the app restores both.
        auto next = std::make_unique<CaromelAudioProcessor>();
        // Set on so that the stored off state, not a default, must be what turns it off.
        next->previewSound.setEnabled (true);
        StandaloneSetupComponent panel (fake);
        // The second processor reads the same file under the same home, as a later run would.
        connectStandaloneSetup (panel, *next, *next->getStandaloneProperties());
        EXPECT_FALSE (panel.soundButton.getToggleState());
        EXPECT_EQ (panel.volumeSlider.getValue(), 0.5);
        EXPECT_FALSE (next->previewSound.isEnabled());
        EXPECT_EQ (next->previewSound.getVolume(), 0.5f);
    }

    TEST_F (StandaloneWiringTest, GarbledPreviewVolumesReadAsFullOrTheNearestEnd)
    {
        // Text that does not parse, nan and the empty string read as 1.0; numbers are clamped to
        // 0..1, so -3 gives 0 and 7.5 gives 1, and 1e400, beyond double range, still reads as 1.
        const std::pair<const char*, float> cases[] = { { "loud", 1.0f }, { "nan", 1.0f }, { "", 1.0f }, { "-3", 0.0f },
                                                        { "7.5", 1.0f }, { "0.25", 0.25f }, { "1e400", 1.0f } };
        for (auto [text, expected] : cases)
        {
            settings().setValue (StandaloneSettingsKeys::previewVolume, text);
            // A new panel per case, each connect reading the value just stored.
            StandaloneSetupComponent panel (fake);
            connectStandaloneSetup (panel, *processor, settings());
            EXPECT_EQ (processor->previewSound.getVolume(), expected) << text;
            EXPECT_EQ ((float) panel.volumeSlider.getValue(), expected) << text;
        }
    }

    // Expects one properties object per processor, returned again on each call and stored as a
    // file named from the app options in the fresh home; a value saved by one processor is read by
    // the next.
    TEST (StandalonePropertiesTest, OneFilePerProcessorWithTheAppOptions)
    {
        rebondo::test::ScopedFreshHome home;
        juce::File file;
        {
            CaromelAudioProcessor processor;
            auto* first = processor.getStandaloneProperties();
            ASSERT_NE (first, nullptr);
            EXPECT_EQ (processor.getStandaloneProperties(), first);

            const auto options = standalonePropertiesOptions();
            EXPECT_EQ (options.applicationName, "Rebondo");
            EXPECT_EQ (options.filenameSuffix, "settings");
            EXPECT_EQ (options.folderName, "Orvanta/Rebondo");
            EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
            EXPECT_FALSE (options.commonToAllUsers);
            EXPECT_FALSE (options.ignoreCaseOfKeyNames);
            // Writes are held back 3000 ms, which is why the test calls saveIfNeeded itself.
            EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
            EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);

            file = first->getFile();
            EXPECT_EQ (file, options.getDefaultFile());
            EXPECT_TRUE (file.isAChildOf (home.folder())) << file.getFullPathName();
            EXPECT_EQ (file.getFileName(), "Rebondo.settings");

            first->setValue ("selectedUiColour", "ff6495ed");
            // Forces the write before the processor goes away.
            ASSERT_TRUE (first->saveIfNeeded());
        }

        ASSERT_TRUE (file.existsAsFile());
        CaromelAudioProcessor next;
        EXPECT_EQ (next.getStandaloneProperties()->getValue ("selectedUiColour"), "ff6495ed");
    }
}

namespace
{
    // Remembers how many entries a box held when its list was put up.
    struct ListOpeningLookAndFeel : public juce::LookAndFeel_V4
    {
        // Stays -1 until a popup is built for the box, so the wait below can tell an opened list
        // from none.
        int entriesWhenOpened = -1;

        // Called while the box's popup menu is being shown, so the count is the list as it opened,
        // after any refresh the press caused.
        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override
        {
            entriesWhenOpened = box.getNumItems();
            return LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
        }
    };

    // A real press through the window, the way JUCE delivers the operating
    // system's: needs an X display (rebondo_display_tests runs it under xvfb-run).
    TEST (StandaloneSetupOnDisplay, APressOnADeviceBoxLabelRefreshesTheListBeforeItOpens)
    {
        // Skips rather than fails when no display is set.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (rebondo_display_tests runs these under xvfb-run)";

        const rebondo::test::ScopedFreshHome home;
        FakeMidiDevices fake;
        fake.inputs = devices ({ { "Keys A", "in-a" } });
        fake.outputs = devices ({ { "Synth", "out-s" } });

        StandaloneSetupComponent panel (fake);
        ListOpeningLookAndFeel lookAndFeel;
        panel.midiOutputBox.setLookAndFeel (&lookAndFeel);
        panel.setBounds (100, 100, 352, 263);
        // addToDesktop gives the panel a peer, the window through which the raw mouse events below
        // are sent.
        panel.addToDesktop (0);
        panel.setVisible (true);
        auto* peer = panel.getPeer();
        ASSERT_NE (peer, nullptr);

        // The box's label covers all of it but the arrow.
        juce::Label* label = nullptr;
        // The box's Label child is its text area; the last one found is kept.
        for (auto* c : panel.midiOutputBox.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                label = l;
        ASSERT_NE (label, nullptr);
        const auto at = panel.getLocalPoint (label, label->getLocalBounds().getCentre());
        // Confirms the press lands on the label and not on the box's arrow.
        ASSERT_EQ (panel.getComponentAt (at), label);

        // Added after construction: the list opens with 3 entries, placeholder, Synth and Synth
        // New, only if the press refreshed it first.
        fake.outputs.add (juce::MidiDeviceInfo ("Synth New", "out-new"));
        // Cleared so the refreshed status can only come from this press.
        panel.statusLabel.setText ({}, juce::dontSendNotification);

        const auto now = juce::Time::currentTimeMillis();
        // Sends one raw mouse event through the peer at the label's centre in panel coordinates.
        auto send = [&] (juce::ModifierKeys mods, juce::int64 time)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        };
        // A move, a left-button press 10 ms later and a release at 60 ms, in the order a real
        // click arrives.
        send (juce::ModifierKeys(), now);
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), now + 10);
        send (juce::ModifierKeys(), now + 60);

        // Waits up to 3000 ms for the popup to be built.
        rebondo::test::dispatchUntil ([&] { return lookAndFeel.entriesWhenOpened >= 0; }, 3000);
        EXPECT_EQ (lookAndFeel.entriesWhenOpened, 3) << "the list opened with the new device in it";
        EXPECT_EQ (panel.statusLabel.getText(), "MIDI devices refreshed.");

        juce::PopupMenu::dismissAllActiveMenus();
        rebondo::test::dispatchFor (50);
        // lookAndFeel is declared after the panel and so destroyed first; the box must drop it
        // before then.
        panel.midiOutputBox.setLookAndFeel (nullptr);
        panel.removeFromDesktop();
    }

    TEST (StandaloneSetupRealDevicesTest, BuildsOnAnUninitialisedDeviceManager)
    {
        // A device manager that was never initialised: the panel must still build, show either the
        // greeting or an error status, and list every system MIDI output after the placeholder.
        juce::AudioDeviceManager manager;
        StandaloneSetupComponent panel (manager);

        // Without sound hardware the set-up may fail; it is reported, not fatal.
        const auto status = panel.statusLabel.getText();
        EXPECT_TRUE (status == "Select IAC Driver Bus 1 for DAW." || status.startsWith ("Audio setup error: ")) << status;
        EXPECT_EQ (panel.midiInputBox.getItemText (0), "Select MIDI Input...");
        EXPECT_EQ (panel.midiOutputBox.getNumItems(), juce::MidiOutput::getAvailableDevices().size() + 1);
    }
}
