/*
 * Tests how the processor writes, reads and checks its preset files inside a fresh home folder.
 * Each PresetFiles test builds its processor after ScopedFreshHome exists, so the first-run preset
 * folder and pattern library are on disk before the test body runs. The helpers silence stderr
 * during construction and loading, read and set parameters through the value tree, and build
 * preset documents in the saved layout. The parameterised suites write hand-made root attributes
 * through writePreset and load them, to pin down how patterns and note masks are resolved. The
 * free-standing tests check the step-text parser and the XML parameter writer without a folder.
 */
#include "engine/PluginProcessor.h"
#include "library/FactoryContent.h"
#include "support/CaptureStderr.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    using rebondo::test::CaptureStderr;

    // Construction prints diagnostics; the capture object lives until the processor exists, so
    // that output is swallowed instead of filling the test log.
    std::unique_ptr<CaromelAudioProcessor> makeProcessor()
    {
        const CaptureStderr quiet;
        return std::make_unique<CaromelAudioProcessor>();
    }

    // Reads the real-world value that getRawParameterValue holds, so a bounce of 0.95 reads as
    // 0.95. The id must name an existing parameter, because the returned pointer is dereferenced
    // without a check.
    float valueOf (CaromelAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // setValueNotifyingHost takes a normalised value, so the real value is converted first. For
    // example, maxBounces 8.0 goes in through convertTo0to1 and reads back as 8.0 through valueOf.
    void setValue (CaromelAudioProcessor& processor, const char* id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    // Uses the same XML declaration, blank line and CRLF endings that saved files begin with, so a
    // document built here differs from a saved one only in its attributes and children.
    // rootAttributes is pasted verbatim inside the PARAMETERS start tag.
    juce::String presetDocument (const juce::String& rootAttributes, const juce::String& children)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS " + rootAttributes + ">\r\n"
             + children + "</PARAMETERS>\r\n";
    }

    // A processor in a fresh home: its first run has written the factory
    // presets and the library there.
    class PresetFiles : public ::testing::Test
    {
    protected:
        // Members initialise in declaration order, so the fresh home exists before makeProcessor
        // runs, and it is torn down only after the processor is destroyed.
        rebondo::test::ScopedFreshHome home;
        std::unique_ptr<CaromelAudioProcessor> processor = makeProcessor();
        // Read after construction, so it names the folder the processor has just filled.
        juce::File folder = CaromelAudioProcessor::getPresetFolder();

        void writePreset (const juce::String& fileName, const juce::String& text)
        {
            // An ASSERT inside a void helper returns only from the helper; the calling test
            // carries on even if the write failed.
            ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText (text));
        }

        CaromelAudioProcessor::PresetLoadResult load (const juce::String& name)
        {
            // Loads quietly for tests that only look at the result. Tests that inspect log lines
            // call loadPresetByName directly under their own capture.
            const CaptureStderr quiet;
            return processor->loadPresetByName (name);
        }

        juce::String currentPattern() const
        {
            // Joins the name and steps as "name:steps", so one string comparison checks both; for
            // example "Fifth:0,7".
            return processor->getCurrentPatternName() + ":" + PatternManager::stepsToText (processor->getCurrentPatternSteps());
        }

        // Every file below the home folder, as relative paths.
        juce::StringArray filesInHome() const
        {
            juce::StringArray files;
            // Recurses into subfolders and lists directories as well, so a stray folder created by
            // a save would also change the list.
            for (const auto& entry : juce::RangedDirectoryIterator (home.folder(), true, "*", juce::File::findFilesAndDirectories))
                files.add (entry.getFile().getRelativePathFrom (home.folder()));
            // Sorts case-sensitively, so two listings compare equal whatever order the directory
            // iterator returns.
            files.sort (false);
            return files;
        }
    };
}

//==============================================================================
TEST_F (PresetFiles, FolderIsBelowTheApplicationDataFolder)
{
    // The preset folder is the application data folder plus a fixed relative path. The second
    // check shows that the fresh home redirects that location into the test's own folder.
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Audio/Presets/Orvanta/Rebondo"));
    EXPECT_TRUE (folder.getFullPathName().startsWith (home.folder().getFullPathName()));
}

TEST_F (PresetFiles, FirstRunWritesTheFactoryPresetsAndStartsOnTheDefault)
{
    // Every embedded factory preset must be on disk byte for byte, not reformatted as it is
    // written.
    for (const auto& preset : FactoryContent::presets())
    {
        juce::MemoryBlock written;
        ASSERT_TRUE (folder.getChildFile (juce::String (preset.name) + ".xml").loadFileAsData (written)) << preset.name;
        EXPECT_EQ (written, juce::MemoryBlock (preset.data, preset.size)) << preset.name;
    }
    EXPECT_TRUE (folder.getChildFile ("user.patterns").existsAsFile());

    // The parameters follow the embedded default, not the layout defaults.
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::launchPos), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::bounce), 0.95f);
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::arpType), 1.0f);
    // Uses a tolerance where the stored float can differ from the decimal written in the preset by
    // rounding.
    EXPECT_NEAR (valueOf (*processor, ParameterIDs::velocity), 113.04f, 1.0e-4f);
    EXPECT_NEAR (valueOf (*processor, ParameterIDs::gravity), 85.52f, 1.0e-3f);
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::rootKey), 1.0f); // not in the preset
    // The pattern name is also kept as a property of the parameter tree's state, next to the
    // parameters.
    EXPECT_EQ (processor->parameters.state.getProperty ("pattern_name").toString(), "Major Triad");

    // ... and so does the engine.
    EXPECT_NEAR (processor->launchStrength.load(), 113.04f, 1.0e-4f);
    // The engine fields are checked separately from the parameters, to show that the default
    // reached the engine and not only the tree.
    EXPECT_FLOAT_EQ (processor->decayFactor.load(), 0.84f);
    EXPECT_NEAR (processor->ballRestitution.load(), 0.95, 1.0e-6);

    // The tree property says "Major Triad" while the current pattern is "Major Triad Oct", so the
    // two names are kept independently.
    EXPECT_EQ (currentPattern(), "Major Triad Oct:0,4,7,12");
    EXPECT_EQ (processor->currentPresetName, "Default");
    // 2741 is the starting mask that later tests expect to find on a fresh processor.
    EXPECT_EQ (processor->noteMask.load(), 2741);
}

TEST_F (PresetFiles, RestartRewritesADeletedFactoryPresetAndKeepsAnEditedOne)
{
    ASSERT_TRUE (folder.getChildFile ("Space.xml").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Horror.xml").replaceWithText ("edited"));

    // Replacing the processor runs the first-run step again against the same folder. The deleted
    // file is rewritten from the embedded data, and the edited file is left as it is.
    processor = makeProcessor();

    EXPECT_EQ (folder.getChildFile ("Space.xml").getSize(), 814);
    EXPECT_EQ (folder.getChildFile ("Horror.xml").loadFileAsString(), "edited");
}

TEST_F (PresetFiles, StartingPatternComesFromTheLibraryWhenItHasOne)
{
    // The library entry has a lower-case name and different steps. The starting pattern is still
    // found despite the change of letter case, and then takes both its name and its steps from the
    // library.
    ASSERT_TRUE (folder.getChildFile ("user.patterns").replaceWithText (
        "<PATTERNS version=\"1\"><PATTERN name=\"major triad oct\" steps=\"0,-12,24\"/></PATTERNS>"));

    processor = makeProcessor();
    EXPECT_EQ (currentPattern(), "major triad oct:0,-12,24");
}

TEST_F (PresetFiles, ConstructionGoesOnWhenThePresetFolderCannotBeMade)
{
    // The processor is destroyed first, before its folder is removed.
    processor.reset();
    folder.deleteRecursively();
    // Removes the grandparent of the preset folder and puts a plain file in its place, so the
    // folder path cannot be created.
    ASSERT_TRUE (folder.getParentDirectory().getParentDirectory().deleteRecursively());
    ASSERT_TRUE (folder.getParentDirectory().getParentDirectory().replaceWithText ("in the way"));

    const CaptureStderr captured;
    processor = std::make_unique<CaromelAudioProcessor>();

    EXPECT_TRUE (captured.hasLine ("Failed to create preset folder: " + folder.getFullPathName().toStdString()));
    // Even without a folder, construction falls back to the embedded default pattern and
    // parameters.
    EXPECT_EQ (currentPattern(), "Major Triad Oct:0,4,7,12");
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::launchPos), 0.5f);
}

//==============================================================================
TEST_F (PresetFiles, SavesTheDocumentInItsLayout)
{
    // Each root attribute gets a non-default value, so every one of them shows up in the saved
    // document.
    processor->setCurrentPattern ("Down", { 0, -3, -5 });
    processor->noteMask = 661;
    processor->noteSetRoot = 2;
    processor->noteSetScale = 4;
    setValue (*processor, ParameterIDs::bounce, 0.92f);
    setValue (*processor, ParameterIDs::maxBounces, 8.0f);

    const CaptureStderr captured;
    // The colour is written as eight hex digits with alpha first, so 0xff102030 becomes ff102030.
    ASSERT_TRUE (processor->savePresetToFile ("Mine", juce::Colour (0xff102030)));
    // A successful save writes nothing to stderr.
    EXPECT_EQ (captured.text(), "");

    const auto text = folder.getChildFile ("Mine.xml").loadFileAsString();
    // The root attributes wrap onto a second line, indented to sit under the first attribute, and
    // each PARAM is indented two spaces. The bounce value is the float 0.92 widened to double,
    // which gives 0.9200000166893005.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                  "<PARAMETERS pattern_name=\"Down\" pattern_steps=\"0,-3,-5\" ui_colour=\"ff102030\"\r\n"
                                  "            note_mask=\"661\" root=\"2\" scale=\"4\">\r\n"
                                  "  <PARAM id=\"bounce\" value=\"0.9200000166893005\"/>\r\n"))
        << text;
    // Whole numbers keep a trailing ".0".
    EXPECT_TRUE (text.contains ("  <PARAM id=\"max_bounces\" value=\"8.0\"/>\r\n"));
    EXPECT_TRUE (text.endsWith ("  <PARAM id=\"launch_pos\" value=\"0.5\"/>\r\n</PARAMETERS>\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
        ids.add (child->getStringAttribute ("id"));
    // Parameters are written in a fixed order, from bounce to launch_pos. The root key and panic
    // switch are not among them, because a preset carries neither.
    EXPECT_EQ (ids.joinIntoString (","),
               "bounce,decay,velocity,gravity,time,arp_type,dynamic,collision,max_bounces,mod,mono,"
               "decay_after_release,bottom_width,top_width,launch_pos");
}

TEST_F (PresetFiles, SavingAgainReplacesAndAnXmlEndingIsKept)
{
    // Saving twice under one name overwrites the file, so only the second colour is found. The
    // count at the end adds these two files to what the first run left in the folder.
    ASSERT_TRUE (processor->savePresetToFile ("Twice", juce::Colour (0xff000001)));
    ASSERT_TRUE (processor->savePresetToFile ("Twice", juce::Colour (0xff000002)));
    EXPECT_TRUE (folder.getChildFile ("Twice.xml").loadFileAsString().contains ("ui_colour=\"ff000002\""));

    // A name that already ends in .xml, in any letter case, is used as the file name without a
    // second ending being added.
    ASSERT_TRUE (processor->savePresetToFile ("Upper.XML", juce::Colour (0xff000003)));
    EXPECT_TRUE (folder.getChildFile ("Upper.XML").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Upper.XML.xml").exists());

    // Only the presets: no temporary files are left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 13 + 1 + 2);
}

TEST_F (PresetFiles, AFailedWriteIsReportedAndLeavesTheFolderAlone)
{
    // A folder where the file should go cannot be replaced by a preset.
    ASSERT_TRUE (folder.getChildFile ("Blocked.xml").createDirectory());

    const CaptureStderr captured;
    // The save returns false and logs one line that carries the full target path.
    EXPECT_FALSE (processor->savePresetToFile ("Blocked", juce::Colour (0xff000001)));
    EXPECT_EQ (captured.text(), "Failed to write preset file to disk: " + folder.getChildFile ("Blocked.xml").getFullPathName().toStdString() + "\n");
    // The directory that blocked the save survives, and the file count shows that nothing else was
    // left beside it.
    EXPECT_TRUE (folder.getChildFile ("Blocked.xml").isDirectory());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 13 + 1 + 1);
}

TEST_F (PresetFiles, AWriteThatFailsHalfwayKeepsThePreviousFile)
{
    const auto file = folder.getChildFile ("Kept.xml");
    ASSERT_TRUE (file.replaceWithText ("previous"));

    {
        // The size limit applies only inside this block, so later steps can write normally.
        const rebondo::test::ScopedFileSizeLimit limit (100);
        const CaptureStderr captured;
        EXPECT_FALSE (processor->savePresetToFile ("Kept", juce::Colour (0xff000001)));
        EXPECT_EQ (captured.text(), "Failed to write preset file to disk: " + file.getFullPathName().toStdString() + "\n");
    }

    // The old contents survive a write that failed partway, and the count shows that no partial
    // file was left in the folder.
    EXPECT_EQ (file.loadFileAsString(), "previous");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 13 + 1 + 1);
}

TEST_F (PresetFiles, AFailedSaveSaysWhichFileAndWhy)
{
    const CaptureStderr quiet;
    // Passing the optional failure pointer fills in the file and a readable reason. The same
    // object is reused for three failures, and each one overwrites it.
    CaromelAudioProcessor::PresetSaveFailure failure;

    ASSERT_TRUE (folder.getChildFile ("Blocked.xml").createDirectory());
    EXPECT_FALSE (processor->savePresetToFile ("Blocked", juce::Colour (0xff000001), &failure));
    EXPECT_EQ (failure.file, folder.getChildFile ("Blocked.xml"));
    EXPECT_EQ (failure.reason, "A folder of that name is in the way.");

    {
        const rebondo::test::ScopedFileSizeLimit diskFull (100);
        EXPECT_FALSE (processor->savePresetToFile ("Full", juce::Colour (0xff000001), &failure));
    }
    EXPECT_EQ (failure.file, folder.getChildFile ("Full.xml"));
    EXPECT_TRUE (failure.reason.endsWith ("bytes could be written; the disk may be full.")) << failure.reason;
    // The failed Full.xml leaves no file behind.
    EXPECT_FALSE (failure.file.exists());

    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    EXPECT_FALSE (processor->savePresetToFile ("Fresh", juce::Colour (0xff000001), &failure));
    // When the folder itself cannot be made, the file reported is the folder, not the preset file.
    EXPECT_EQ (failure.file, folder);
    EXPECT_EQ (failure.reason, "The preset folder could not be created: a file of that name is in the way.");
}

TEST_F (PresetFiles, SavingCreatesAMissingFolderOrReportsIt)
{
    ASSERT_TRUE (folder.deleteRecursively());
    // Saving creates a deleted folder again on demand.
    ASSERT_TRUE (processor->savePresetToFile ("Fresh", juce::Colour (0xff000001)));
    EXPECT_TRUE (folder.getChildFile ("Fresh.xml").existsAsFile());

    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    const CaptureStderr captured;
    EXPECT_FALSE (processor->savePresetToFile ("Fresh", juce::Colour (0xff000001)));
    EXPECT_EQ (captured.text(), "Failed to create preset folder: " + folder.getFullPathName().toStdString() + "\n");
    // The file that blocks the folder is neither removed nor overwritten.
    EXPECT_EQ (folder.loadFileAsString(), "in the way");
}

TEST_F (PresetFiles, HostileNamesReachNoFileOutsideTheFolder)
{
    // Victim.xml gives a name that escaped the folder something to overwrite or load. The listing
    // taken here must be unchanged at the end.
    ASSERT_TRUE (processor->savePresetToFile ("Victim", juce::Colour (0xff000001)));
    const auto before = filesInHome();

    // Covers empty and blank names, dot names, both kinds of path separator, an absolute path and
    // control characters. The last entry is built with charToString so that it can hold 0x7f.
    const juce::String names[] = { "", "   ", ".", "..", " .. ", "../../x", "../Rebondo2", "/tmp/x", "a/b",
                                   "a\\b", "..\\x", "line\nbreak", juce::String ("tab\tname"), juce::String ("del") + juce::String::charToString (0x7f) };

    for (const auto& name : names)
    {
        // Labels any failure with the name that caused it.
        SCOPED_TRACE (name.toStdString());
        {
            const CaptureStderr captured;
            EXPECT_FALSE (processor->savePresetToFile (name, juce::Colour (0xff000001)));
            // Each refused save logs the name exactly as it was given.
            EXPECT_EQ (captured.text(), "Invalid preset name: " + name.toStdString() + "\n");
        }

        // Set before each load, so a load that wrongly succeeded would show up as a changed name.
        processor->currentPresetName = "Victim";
        const CaptureStderr captured;
        EXPECT_FALSE (processor->loadPresetByName (name).loaded);
        // Loading such a name is not refused as invalid; it is reported as a missing file instead.
        EXPECT_TRUE (juce::String (captured.text()).startsWith ("Preset file not found: "));
        EXPECT_EQ (processor->currentPresetName, "Victim");
    }

    EXPECT_EQ (filesInHome(), before);
    // The absolute-path case is checked directly, because /tmp lies outside the home listing.
    EXPECT_FALSE (juce::File ("/tmp/x.xml").exists());

    // A leading "~" is an ordinary character, not a home folder.
    ASSERT_TRUE (processor->savePresetToFile ("~root", juce::Colour (0xff000001)));
    // Built by joining strings, so the check looks for a file literally named ~root.xml directly
    // inside the folder.
    EXPECT_TRUE (juce::File (folder.getFullPathName() + "/~root.xml").existsAsFile());
    EXPECT_TRUE (processor->loadPresetByName ("~root").loaded);
}

//==============================================================================
TEST_F (PresetFiles, LoadingTakesColourMaskParametersAndName)
{
    // The mask is set to the starting value and the root key to 5, so the test can show that a
    // load replaces the mask but keeps the root key.
    processor->noteMask = 2741;
    setValue (*processor, ParameterIDs::rootKey, 5.0f);

    // The name given may include the .xml ending; the stored preset name drops it, giving "Space".
    const auto result = load ("Space.xml");
    ASSERT_TRUE (result.loaded);
    EXPECT_TRUE (result.patternChanged);

    EXPECT_EQ (processor->currentPresetName, "Space");
    EXPECT_EQ (processor->uiColour, juce::Colour (0xffffffff));
    EXPECT_EQ (processor->noteMask.load(), 1365);
    // The flag is set because the loaded mask differs from the mask held before the load.
    EXPECT_TRUE (processor->noteSetCustom);
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::arpType), 8.0f);
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::time), 0.25f);
    EXPECT_NEAR (valueOf (*processor, ParameterIDs::launchPos), 0.15f, 1.0e-6f);
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::rootKey), 5.0f); // not in a preset

    // The library's "Minor 11", not the preset's own steps.
    EXPECT_EQ (currentPattern(), "Minor 11:0,3,7,10,17");
    // The load also updates the engine's launch strength, not only the parameter.
    EXPECT_NEAR (processor->launchStrength.load(), 104.24f, 1.0e-3f);
}

TEST_F (PresetFiles, APatternMissingFromTheLibraryKeepsThePresetsSteps)
{
    const CaptureStderr captured;
    // The preset names a pattern that is not in the library, so its own steps are used and its
    // name is kept.
    ASSERT_TRUE (processor->loadPresetByName ("Forever").loaded);
    EXPECT_EQ (currentPattern(), "Fanfare:0,7,4,7,12");
    EXPECT_TRUE (captured.hasLine ("Loaded preset pattern: Fanfare steps: 0,7,4,7,12"));
    EXPECT_TRUE (captured.hasLine ("Loaded param: bounce = 0.97"));
    EXPECT_FALSE (processor->noteSetCustom); // 2741 again
}

namespace
{
    // One row of the table: the root attributes for the preset, the expected "name:steps"
    // afterwards, and whether patternChanged must be set.
    struct PatternCase
    {
        const char* label;
        const char* attributes;
        const char* expected; // name:steps after loading
        bool changed;
    };

    // Each row runs in its own fixture, so each one gets a fresh home and a fresh processor.
    class PresetPattern : public PresetFiles, public ::testing::WithParamInterface<PatternCase> {};
}

TEST_P (PresetPattern, ResolvesAgainstTheLibrary)
{
    const auto& param = GetParam();
    // A distinctive starting pattern, so a row that leaves the pattern alone shows up as
    // "Before:1,2".
    processor->setCurrentPattern ("Before", { 1, 2 });
    // The document has no children, so only the root attributes take part.
    writePreset ("Case.xml", presetDocument (param.attributes, ""));

    const auto result = load ("Case");
    ASSERT_TRUE (result.loaded);
    EXPECT_EQ (result.patternChanged, param.changed);
    EXPECT_EQ (currentPattern(), param.expected);
}

// A library name match wins over the steps given, so "Fifth" with steps 0,4,7 gives 0,7, and names
// match case-sensitively. Otherwise pattern_steps is used, or pattern_degrees when the steps are
// absent or empty. Steps that equal a library entry take that entry's name, so "0, 4 ,7" becomes
// "Major Triad"; steps with no match keep the given name, or "Custom" when there is none. Steps
// are not range-checked and empty items are dropped. When there is no usable name or steps, the
// pattern stays and no change is reported.
INSTANTIATE_TEST_SUITE_P (Cases, PresetPattern, ::testing::Values (
    PatternCase { "degrees", "pattern_name=\"Mine\" pattern_degrees=\"0,5,9\"", "Mine:0,5,9", true },
    PatternCase { "degreesWhenStepsEmpty", "pattern_steps=\"\" pattern_degrees=\"0,-3,8\"", "Custom:0,-3,8", true },
    PatternCase { "stepsBeforeDegrees", "pattern_steps=\"0,1\" pattern_degrees=\"0,-3,8\"", "Custom:0,1", true },
    PatternCase { "stepMatch", "pattern_name=\"Unknown\" pattern_steps=\"0, 4 ,7\"", "Major Triad:0,4,7", true },
    PatternCase { "degreesStepMatch", "pattern_degrees=\"0,4,7\"", "Major Triad:0,4,7", true },
    PatternCase { "nameIsCaseSensitive", "pattern_name=\"major triad\" pattern_steps=\"0,1\"", "major triad:0,1", true },
    PatternCase { "nameWinsOverSteps", "pattern_name=\"Fifth\" pattern_steps=\"0,4,7\"", "Fifth:0,7", true },
    PatternCase { "nameWithoutSteps", "pattern_name=\"Fifth\"", "Fifth:0,7", true },
    PatternCase { "noRangeLimitHere", "pattern_steps=\"0,60,-99,,-70\"", "Custom:0,60,-99,-70", true },
    PatternCase { "unknownNameNoSteps", "pattern_name=\"Nowhere\"", "Before:1,2", false },
    PatternCase { "stepsWithoutNumbers", "pattern_name=\"Empty\" pattern_steps=\" , ,\"", "Before:1,2", false },
    PatternCase { "nothing", "ui_colour=\"ff000000\"", "Before:1,2", false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

namespace
{
    // One row: the mask attribute, the mask held before the load, and the expected mask and custom
    // flag.
    struct MaskCase
    {
        const char* label;
        const char* attributes;
        int previous;
        int expectedMask;
        bool expectedCustom;
    };

    class PresetNoteMask : public PresetFiles, public ::testing::WithParamInterface<MaskCase> {};
}

TEST_P (PresetNoteMask, LoadsTheMaskAndFlagsACustomSet)
{
    const auto& param = GetParam();
    processor->noteMask = param.previous;
    // The flag starts set, so each row shows whether loading clears it.
    processor->noteSetCustom = true;
    writePreset ("Mask.xml", presetDocument (param.attributes, ""));

    ASSERT_TRUE (load ("Mask").loaded);
    EXPECT_EQ (processor->noteMask.load(), param.expectedMask);
    EXPECT_EQ (processor->noteSetCustom, param.expectedCustom);
}

// A note_mask of 0 loads as 1. 8853 keeps only its low twelve bits: 8853 - 8192 = 661. Digits
// before other text are read, so "1365abc" gives 1365. The custom flag ends up set only when the
// loaded mask differs from the one before; with no note_mask, the mask stays and the flag is
// cleared.
INSTANTIATE_TEST_SUITE_P (Cases, PresetNoteMask, ::testing::Values (
    MaskCase { "zeroLoadsAsOne", "note_mask=\"0\"", 2741, 1, true },
    MaskCase { "sameMask", "note_mask=\"2741\"", 2741, 2741, false },
    MaskCase { "otherMask", "note_mask=\"661\"", 2741, 661, true },
    MaskCase { "lowTwelveBits", "note_mask=\"8853\"", 661, 661, false },
    MaskCase { "textAfterDigits", "note_mask=\"1365abc\"", 2741, 1365, true },
    MaskCase { "absentKeepsMask", "pattern_name=\"x\"", 661, 661, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (PresetFiles, ParametersAreClampedAndUnknownIdsReported)
{
    // Panic is switched on first, so the test can see the load leave panic mode.
    setValue (*processor, ParameterIDs::panic, 1.0f);
    ASSERT_TRUE (processor->panicMode.load());

    // Mixes out-of-range values, an unknown id, a lower-case tag, missing attributes, a foreign
    // tag and a number that overflows.
    writePreset ("Odd.xml", presetDocument ("pattern_name=\"x\"",
        "  <PARAM id=\"velocity\" value=\"500\"/>\r\n"
        "  <PARAM id=\"gravity\" value=\"-3\"/>\r\n"
        "  <PARAM id=\"nope\" value=\"1\"/>\r\n"
        "  <param id=\"arp_type\" value=\"6.6\"/>\r\n"
        "  <PARAM id=\"decay\"/>\r\n"
        "  <PARAM value=\"1\"/>\r\n"
        "  <OTHER id=\"mono\" value=\"1\"/>\r\n"
        "  <PARAM id=\"top_width\" value=\"8\"/>\r\n"
        "  <PARAM id=\"bottom_width\" value=\"1e999\"/>\r\n"
        "  <PARAM id=\"collision\" value=\"1\"/>\r\n"));

    // The decay element has no value attribute, so the current decay must survive the load.
    const auto decayBefore = valueOf (*processor, ParameterIDs::decay);

    const CaptureStderr captured;
    ASSERT_TRUE (processor->loadPresetByName ("Odd").loaded);

    // 500 is clamped to 127 and -3 to 0, while the log still shows the raw values as they were
    // read.
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::velocity), 127.0f);
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::gravity), 0.0f);
    // The lower-case "param" tag is still read, and 6.6 ends up as 7.
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::arpType), 7.0f);
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::decay), decayBefore);
    // The OTHER element is ignored, so mono stays off.
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::mono), 0.0f);
    // The overflowing 1e999 still ends up as a finite value, 8.
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::bottomWidth), 8.0f);
    EXPECT_TRUE (captured.hasLine ("Preset parameter not found: nope"));
    EXPECT_TRUE (captured.hasLine ("Loaded param: velocity = 500"));
    EXPECT_TRUE (captured.hasLine ("Loaded param: gravity = -3"));

    // Panic mode is left, the panic switch itself is not touched.
    EXPECT_FALSE (processor->panicMode.load());
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::panic), 1.0f);

    // The engine takes the widths inside the view.
    EXPECT_FLOAT_EQ (processor->topWidth.load(), PhysicsWorld::maxWidth());
    EXPECT_FLOAT_EQ (processor->bottomWidth.load(), PhysicsWorld::maxWidth());
    // The view's limit of about 7.2 lies below the 8 held by the parameters, so the engine caps
    // both widths there and marks the funnel geometry for rebuilding.
    EXPECT_NEAR (PhysicsWorld::maxWidth(), 7.2f, 1.0e-5f);
    EXPECT_TRUE (processor->funnelGeometryDirty.load());
    EXPECT_TRUE (processor->collisionEnabled.load());
}

TEST_F (PresetFiles, AMissingOrBrokenFileChangesNothing)
{
    // The root element is never closed, so parsing fails.
    writePreset ("Broken.xml", "<PARAMETERS pattern_name=\"x\" note_mask=\"1\"><PARAM id=\"velocity\" value=\"1\"/>");
    const auto velocity = valueOf (*processor, ParameterIDs::velocity);
    const auto pattern = currentPattern();

    {
        const CaptureStderr captured;
        EXPECT_FALSE (processor->loadPresetByName ("Broken").loaded);
        // A parse failure and a missing file log different messages, each with the full path.
        EXPECT_EQ (captured.text(), "Could not parse preset XML: " + folder.getChildFile ("Broken.xml").getFullPathName().toStdString() + "\n");
    }
    {
        const CaptureStderr captured;
        EXPECT_FALSE (processor->loadPresetByName ("Absent").loaded);
        EXPECT_EQ (captured.text(), "Preset file not found: " + folder.getChildFile ("Absent.xml").getFullPathName().toStdString() + "\n");
    }

    // Neither failure touched the parameters, the pattern, the mask or the preset name.
    EXPECT_EQ (valueOf (*processor, ParameterIDs::velocity), velocity);
    EXPECT_EQ (currentPattern(), pattern);
    EXPECT_EQ (processor->noteMask.load(), 2741);
    EXPECT_EQ (processor->currentPresetName, "Default");
}

TEST_F (PresetFiles, ANestedParameterElementIsFound)
{
    // The PARAMETERS element sits under another root, after a sibling, and is still found.
    writePreset ("Nested.xml", "<WRAPPER><OTHER/><PARAMETERS pattern_name=\"Fifth\" ui_colour=\"ff00ff00\">"
                               "<PARAM id=\"velocity\" value=\"12\"/></PARAMETERS></WRAPPER>");

    ASSERT_TRUE (load ("Nested").loaded);
    EXPECT_EQ (processor->uiColour, juce::Colour (0xff00ff00));
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::velocity), 12.0f);
    EXPECT_EQ (currentPattern(), "Fifth:0,7");
}

TEST_F (PresetFiles, SaveThenLoadRestoresTheSound)
{
    // Steps far outside any usual range, such as -99, survive the round trip.
    processor->setCurrentPattern ("Own", { 0, -99, 5 });
    processor->noteMask = 1365;
    setValue (*processor, ParameterIDs::decay, 0.5f);
    setValue (*processor, ParameterIDs::mono, 1.0f);
    ASSERT_TRUE (processor->savePresetToFile ("Round", juce::Colour (0xff123456)));

    processor->setCurrentPattern ("Other", { 1 });
    processor->noteMask = 2741;
    setValue (*processor, ParameterIDs::decay, 0.9f);
    setValue (*processor, ParameterIDs::mono, 0.0f);
    // monoMode is also reset directly, so only the load can switch it back on.
    processor->monoMode = false;

    ASSERT_TRUE (load ("Round").loaded);
    EXPECT_EQ (currentPattern(), "Own:0,-99,5");
    EXPECT_EQ (processor->noteMask.load(), 1365);
    EXPECT_EQ (processor->uiColour, juce::Colour (0xff123456));
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIDs::decay), 0.5f);
    EXPECT_TRUE (processor->monoMode.load());
    EXPECT_EQ (processor->currentPresetName, "Round");
}

//==============================================================================
TEST (PatternText, ParsesWithAtoiRulesAndNoLimits)
{
    struct Case { const char* text; std::vector<int> steps; };
    // Items that are empty or contain only spaces are skipped. Leading spaces and a sign are
    // accepted, text after the digits is dropped, and an item with no digits gives 0; for example
    // "x,7y,+2" gives 0,7,2.
    const Case cases[] = {
        { "0,-3,-5", { 0, -3, -5 } },
        { " 0 ,, 4 ,", { 0, 4 } },
        { "x,7y,+2", { 0, 7, 2 } },
        { "100,-200", { 100, -200 } },
        { "", {} },
        { " , ", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CaromelAudioProcessor::patternStringToVector (c.text), c.steps) << c.text;

    // Formatting is a plain comma join, with no spaces and no range check.
    EXPECT_EQ (PatternManager::stepsToText ({ 0, -3, -99, 12 }), "0,-3,-99,12");
}

TEST (PresetXml, SetParameterValueUpdatesTheFirstMatchOrAppends)
{
    // Two children already carry id "decay": the first under the wrong tag, the second under a
    // lower-case tag.
    juce::XmlElement xml ("PARAMETERS");
    xml.createNewChildElement ("OTHER")->setAttribute ("id", "decay");
    xml.createNewChildElement ("param")->setAttribute ("id", "decay");

    // Updates the lower-case param element and skips OTHER, so the first element counted as a
    // match is the first PARAM-tagged one, whatever its case. The value is written widened to
    // double.
    CaromelAudioProcessor::setXmlParameterValue (xml, "decay", 0.92f);
    // No element has id "velocity", so a new PARAM element is appended with id as its first
    // attribute and value after it.
    CaromelAudioProcessor::setXmlParameterValue (xml, "velocity", 8.0f);

    EXPECT_EQ (xml.getNumChildElements(), 3);
    EXPECT_FALSE (xml.getChildElement (0)->hasAttribute ("value"));
    EXPECT_EQ (xml.getChildElement (1)->getStringAttribute ("value"), "0.9200000166893005");
    EXPECT_EQ (xml.getChildElement (2)->getTagName(), "PARAM");
    EXPECT_EQ (xml.getChildElement (2)->getAttributeName (0), "id");
    EXPECT_EQ (xml.getChildElement (2)->getStringAttribute ("value"), "8.0");
}
