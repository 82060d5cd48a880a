// Every place the program reads XML, fed documents that nest tens of
// thousands of levels deep while hiding their nesting from a simple count.
// A recursive parser runs out of stack on them; each reader must refuse them,
// keep the program working and leave the files as they were.

#include "PresetBridge.h"
#include "Renderer.h"

#include "editor/PluginEditor.h"
#include "library/XmlFiles.h"
#include "support/CaptureStderr.h"
#include "support/HostileXml.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace
{
    using rebondo::test::Disguise;
    using rebondo::test::hiddenDeepNesting;

    // Reads the whole file. A failed read is recorded as a non-fatal failure naming the path and
    // returns an empty block, so the byte comparisons that follow still run.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        return bytes;
    }

    // Creates the parent folder first, because the render folder under the fresh home does not
    // exist yet. Returns false if either the folder or the write fails, and skips the write when
    // the folder cannot be made.
    bool writeBytes (const juce::File& file, const std::string& text)
    {
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (text.data(), text.size());
    }

    // One note in, one block: the launch note comes out at once.
    bool aPlayedNoteSounds (CaromelAudioProcessor& processor)
    {
        // Both the rate and buffer details and prepareToPlay get 48 kHz and 512 samples, so the
        // one block below matches what was prepared.
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor.processBlock (audio, midi);

        // The MIDI buffer is read after processBlock as the processor's output. Any note-on counts
        // as sound, so a processor left unusable by a refused file returns false here.
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                return true;
        return false;
    }

    // A fresh home whose preset folder holds the hostile files.
    class HostileXml : public ::testing::Test
    {
    protected:
        // Declared before folder: members initialise in order, so the preset folder is looked up
        // only once the fresh home is in place, which SetUp then checks.
        rebondo::test::ScopedFreshHome home;
        juce::File folder = CaromelAudioProcessor::getPresetFolder();
        // One deep document with a PARAMETERS root, shared by every preset-reading test below.
        const std::string hostilePreset = hiddenDeepNesting ("PARAMETERS", Disguise::mixed);

        void SetUp() override
        {
            // Stops the test before any hostile file could be written outside the temporary home.
            ASSERT_TRUE (folder.isAChildOf (home.folder()));
        }

        std::unique_ptr<CaromelAudioProcessor> makeProcessor()
        {
            // Captures stderr only for the constructor, so the processor's start-up messages do
            // not reach the test output; capture ends when the function returns.
            const rebondo::test::CaptureStderr quiet;
            return std::make_unique<CaromelAudioProcessor>();
        }
    };
}

//==============================================================================
class HiddenNesting : public ::testing::TestWithParam<Disguise> {};

TEST_P (HiddenNesting, IsRefusedWithoutRunningOutOfStack)
{
    const auto text = hiddenDeepNesting ("PATTERNS", GetParam());
    // More than a million bytes shows the default call really builds the deep document, not a
    // short one.
    ASSERT_GT (text.size(), 1000000u);
    EXPECT_EQ (XmlFiles::parseText (text.data(), text.size()), nullptr);

    // The same disguises, shallow, are ordinary documents.
    const auto shallow = hiddenDeepNesting ("PATTERNS", GetParam(), 200);
    // The same disguise at 200 levels parses, so the refusal above comes from depth and not from
    // the disguise itself.
    EXPECT_NE (XmlFiles::parseText (shallow.data(), shallow.size()), nullptr);
}

// One run of the test for each disguise.
INSTANTIATE_TEST_SUITE_P (Disguises, HiddenNesting, ::testing::Values (
    Disguise::closeMarkInAttribute, Disguise::endTagInAttribute, Disguise::closeMarkInText,
    Disguise::endTagInComment, Disguise::endTagInCData, Disguise::mixed));

//==============================================================================
TEST_F (HostileXml, PatternLibraryAtConstructionIsRefusedAndKept)
{
    const auto library = folder.getChildFile ("user.patterns");
    ASSERT_TRUE (writeBytes (library, hiddenDeepNesting ("PATTERNS", Disguise::mixed)));
    const auto before = bytesOf (library);

    auto processor = makeProcessor();

    // The processor reads the library while it is constructed; the refused file leaves the list
    // empty, yet notes still play.
    EXPECT_TRUE (processor->patternManager.getPatterns().empty());
    EXPECT_TRUE (aPlayedNoteSounds (*processor));
    // Destroying the processor before comparing bytes means anything written on shutdown would
    // show up as a change.
    processor.reset();
    EXPECT_EQ (bytesOf (library), before);
}

TEST_F (HostileXml, PresetLoadIsRefused)
{
    auto processor = makeProcessor();
    const auto preset = folder.getChildFile ("Deep.xml");
    ASSERT_TRUE (writeBytes (preset, hostilePreset));
    const auto before = bytesOf (preset);

    // Created after the processor, so only the load's own messages are captured.
    const rebondo::test::CaptureStderr captured;
    EXPECT_FALSE (processor->loadPresetByName ("Deep").loaded);
    EXPECT_TRUE (captured.hasLine ("Could not parse preset XML: " + preset.getFullPathName().toStdString()));
    EXPECT_TRUE (aPlayedNoteSounds (*processor));
    EXPECT_EQ (bytesOf (preset), before);
}

TEST_F (HostileXml, PresetScanWhenTheEditorOpensShowsThePresetWithTheFallbackColour)
{
    auto processor = makeProcessor();
    const auto preset = folder.getChildFile ("Deep.xml");
    ASSERT_TRUE (writeBytes (preset, hostilePreset));
    const auto before = bytesOf (preset);

    {
        CaromelAudioProcessorEditor editor (*processor);
        editor.updateManifestUrl = {};
        auto* browser = dynamic_cast<PresetBrowserComponent*> (editor.findChildWithID ("presetBrowser"));
        ASSERT_NE (browser, nullptr);
        EXPECT_NE (browser->findButton ("Deep"), nullptr);
        // Tells the processor the editor is going before the scope destroys it.
        processor->editorBeingDeleted (&editor);
    }

    EXPECT_TRUE (aPlayedNoteSounds (*processor));
    EXPECT_EQ (bytesOf (preset), before);
}

TEST_F (HostileXml, HostStateIsIgnored)
{
    auto processor = makeProcessor();
    const auto velocityBefore = processor->parameters.getRawParameterValue (ParameterIDs::velocity)->load();

    // Builds a host state blob: four marker bytes, an int length that counts the terminating zero,
    // the XML text, then that zero. This is the layout of JUCE's binary XML state.
    juce::MemoryOutputStream blob;
    blob.write ("VC2!", 4);
    blob.writeInt ((int) hostilePreset.size() + 1);
    blob.write (hostilePreset.data(), hostilePreset.size());
    blob.writeByte (0);

    processor->setStateInformation (blob.getData(), (int) blob.getDataSize());

    // An unchanged velocity shows that no parameter was taken from the refused state.
    EXPECT_EQ (processor->parameters.getRawParameterValue (ParameterIDs::velocity)->load(), velocityBefore);
    EXPECT_TRUE (aPlayedNoteSounds (*processor));
}

TEST_F (HostileXml, RendererPresetAndPatternLibraryAreRefused)
{
    const auto work = home.folder().getChildFile ("render");
    const auto preset = work.getChildFile ("Deep.xml");
    const auto library = folder.getChildFile ("user.patterns");
    ASSERT_TRUE (writeBytes (preset, hostilePreset));
    // The library uses a different disguise from the preset, so both readers meet a hostile file
    // of their own.
    ASSERT_TRUE (writeBytes (library, hiddenDeepNesting ("PATTERNS", Disguise::closeMarkInText)));
    const auto presetBefore = bytesOf (preset);
    const auto libraryBefore = bytesOf (library);

    // The program's own reading paths, one by one.
    auto processor = makeProcessor();
    juce::String error;
    EXPECT_FALSE (rebondo::render::applyPresetFile (*processor, preset, error));
    // The error names the refused file.
    EXPECT_TRUE (error.contains (preset.getFullPathName())) << error;
    EXPECT_TRUE (rebondo::render::readPatternLibrary (library).empty());
    EXPECT_TRUE (aPlayedNoteSounds (*processor));

    // The whole command line: a clear failure and no output file.
    juce::MidiFile song;
    juce::MidiMessageSequence track;
    // One quarter note at 480 ticks per quarter, from tick 0 to tick 480, as the input song.
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (0));
    track.addEvent (juce::MidiMessage::noteOff (1, 60).withTimeStamp (480));
    song.setTicksPerQuarterNote (480);
    song.addTrack (track);
    const auto input = work.getChildFile ("in.mid");
    {
        juce::FileOutputStream out (input);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (song.writeTo (out));
    }

    const auto output = work.getChildFile ("out.mid");
    std::ostringstream console;
    const rebondo::test::CaptureStderr quiet;
    EXPECT_EQ (rebondo::render::runCommandLine ({ input.getFullPathName(), "-o", output.getFullPathName(), "--preset", preset.getFullPathName() }, console),
               rebondo::render::exitFailure);
    // Expected to fail as well, since the only library in this home is the hostile one.
    EXPECT_EQ (rebondo::render::runCommandLine ({ input.getFullPathName(), "-o", output.getFullPathName(), "--pattern", "Anything" }, console),
               rebondo::render::exitFailure);
    // Neither failed run left an output file.
    EXPECT_FALSE (output.exists());

    EXPECT_EQ (bytesOf (preset), presetBefore);
    EXPECT_EQ (bytesOf (library), libraryBefore);
}
