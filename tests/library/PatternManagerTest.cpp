/*
 * Tests the pattern library manager against files on disk. The PatternLibraryFile fixture gives
 * each test a fresh home with a presets folder and points the manager at user.patterns there.
 * Tests write text, call loadPatternsFromDisk, then check the list in memory, while namesOnDisk
 * uses a second manager to prove that a change reached the file. Later groups cover seeding a
 * missing library from the factory list, reading several text encodings and writing UTF-8 back,
 * and moving an unreadable library aside under the next free numbered name before the first save
 * replaces it.
 */
#include "library/FactoryContent.h"
#include "library/PatternManager.h"
#include "library/XmlFiles.h"
#include "support/CaptureStderr.h"
#include "support/FileSizeLimit.h"
#include "support/HostileXml.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
    // Builds the exact layout the saver writes: declaration, blank line, CRLF line ends and a
    // version attribute. The rootTag parameter lets tests try other roots.
    juce::String libraryDocument (const juce::String& children, const juce::String& rootTag = "PATTERNS")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + rootTag + " version=\"1\">\r\n"
             + children + "</" + rootTag + ">\r\n";
    }

    // A library read from a file of our own making in a fresh home.
    class PatternLibraryFile : public ::testing::Test
    {
    protected:
        rebondo::test::ScopedFreshHome home;
        juce::File folder = home.folder().getChildFile ("presets");
        PatternManager manager;

        void SetUp() override
        {
            // The home is new, so the folder must be made before any library can be written.
            folder.createDirectory();
            manager.patternFile = folder.getChildFile ("user.patterns");
        }

        void loadText (const juce::String& text)
        {
            ASSERT_TRUE (manager.patternFile.replaceWithText (text));
            const rebondo::test::CaptureStderr quiet;
            manager.loadPatternsFromDisk();
        }

        // Names and steps are pasted in unescaped, so entries must not hold quotes or ampersands.
        void loadLibrary (std::initializer_list<std::pair<const char*, const char*>> entries)
        {
            juce::String children;
            for (const auto& [name, steps] : entries)
                children << "  <PATTERN name=\"" << name << "\" steps=\"" << steps << "\"/>\r\n";
            loadText (libraryDocument (children));
        }

        std::vector<juce::String> names() const
        {
            std::vector<juce::String> result;
            for (const auto& pattern : manager.patterns)
                result.push_back (pattern.name);
            return result;
        }

        // What a fresh manager reads back from the file.
        std::vector<juce::String> namesOnDisk() const
        {
            // A separate manager, so the result reflects only what the file holds, not the list in
            // memory.
            PatternManager reader;
            reader.patternFile = manager.patternFile;
            const rebondo::test::CaptureStderr quiet;
            reader.loadPatternsFromDisk();
            std::vector<juce::String> result;
            for (const auto& pattern : reader.patterns)
                result.push_back (pattern.name);
            return result;
        }
    };

    struct StepsCase
    {
        const char* text;
        std::vector<int> expected;
    };

    class LibraryStepsText : public PatternLibraryFile, public ::testing::WithParamInterface<StepsCase> {};
}

TEST_P (LibraryStepsText, ReadsWithTheLibraryLimits)
{
    const auto& param = GetParam();
    loadLibrary ({ { "P", param.text } });

    // An empty expected list means no step survived, and the whole entry is dropped.
    if (param.expected.empty())
    {
        EXPECT_TRUE (manager.patterns.empty());
    }
    else
    {
        ASSERT_EQ (manager.patterns.size(), 1u);
        EXPECT_EQ (manager.patterns[0].steps, param.expected);
    }
}

// Worked readings: empty fields and non-numeric text read as 0, and leading digits are kept
// ("7abc" gives 7). Steps outside -48..48 are dropped, except -99, which is kept. An overflowing
// number is dropped. At most 16 steps are kept, counted after dropping, so a leading 60 does not
// use up one of the 16.
INSTANTIATE_TEST_SUITE_P (Cases, LibraryStepsText, ::testing::Values (
    StepsCase { "0,,4", { 0, 0, 4 } },
    StepsCase { " 3 ,  -5 ,7 ", { 3, -5, 7 } },
    StepsCase { "x,5", { 0, 5 } },
    StepsCase { "7abc,-2x", { 7, -2 } },
    StepsCase { "0,60,-99,4", { 0, -99, 4 } },
    StepsCase { "48,-48,49,-49,-98,-100", { 48, -48 } },
    StepsCase { "+5,-0", { 5, 0 } },
    StepsCase { "99999999999999999999,1", { 1 } },
    StepsCase { "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } },
    StepsCase { "60,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } },
    StepsCase { ",", { 0, 0 } },
    StepsCase { "", {} },
    StepsCase { "60,-60", {} }));

TEST_F (PatternLibraryFile, SkipsNamelessEntriesAndTrimsNames)
{
    // Names are trimmed. Blank or missing names, other tags and entries without steps are skipped.
    // The lower-case tag is still read.
    loadText (libraryDocument ("  <PATTERN name=\"  Spaced  \" steps=\"1\"/>\r\n"
                               "  <PATTERN name=\"   \" steps=\"1\"/>\r\n"
                               "  <PATTERN steps=\"1\"/>\r\n"
                               "  <OTHER name=\"Other\" steps=\"1\"/>\r\n"
                               "  <pattern name=\"Lower\" steps=\"2\"/>\r\n"
                               "  <PATTERN name=\"NoSteps\"/>\r\n"));

    EXPECT_EQ (names(), (std::vector<juce::String> { "Spaced", "Lower" }));
}

TEST_F (PatternLibraryFile, ReadsNothingFromAWrongRootOrABrokenFile)
{
    // A wrong root, an unclosed root, text that is not XML, and an empty file.
    const juce::String cases[] = {
        libraryDocument ("  <PATTERN name=\"A\" steps=\"1\"/>\r\n", "PRESETS"),
        "<PATTERNS><PATTERN name=\"A\" steps=\"1\"/>",
        "not xml at all",
        "",
    };

    for (const auto& text : cases)
    {
        // Seeded with a stale entry each time, to show a failed load clears the list rather than
        // leaving old content.
        manager.patterns = { { "Stale", { 1 } } };
        loadText (text);
        EXPECT_TRUE (manager.patterns.empty()) << text;
    }

    // Lower-case root: accepted.
    loadText (libraryDocument ("  <PATTERN name=\"A\" steps=\"1\"/>\r\n", "patterns"));
    EXPECT_EQ (manager.patterns.size(), 1u);
}

TEST_F (PatternLibraryFile, ReportsWhereItReads)
{
    manager.patternFile = folder.getChildFile ("missing.patterns");
    const rebondo::test::CaptureStderr captured;
    manager.loadPatternsFromDisk();
    // Exactly one line, printed even when the file is missing.
    EXPECT_EQ (captured.text(), "Loading patterns from: " + manager.patternFile.getFullPathName().toStdString() + "\n");
}

TEST_F (PatternLibraryFile, FindsTrimmedNamesIgnoringCaseFirstMatchWins)
{
    // Both case variants are kept on load. Lookup trims and ignores case, returns the first match,
    // and does no prefix matching.
    loadLibrary ({ { "Major Triad", "0,4,7" }, { "MAJOR TRIAD", "0,3" }, { "Fifth", "0,7" } });

    const auto* found = manager.findPatternByName ("  major triad ");
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->name, "Major Triad");
    EXPECT_EQ (found->steps, (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (manager.findPatternByName ("Fift"), nullptr);
    EXPECT_EQ (manager.findPatternByName (""), nullptr);
}

TEST_F (PatternLibraryFile, SavesEveryEntryInOrderWithNegativeSteps)
{
    // The ampersand must come out as &amp; and negative steps as written.
    manager.patterns = { { "Down", { 0, -3, -5 } }, { "Rest & Go", { 0, -99, 12 } } };
    ASSERT_TRUE (manager.savePatternsToDisk());

    const auto text = manager.patternFile.loadFileAsString();
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                     "<PATTERNS version=\"1\">\r\n"
                     "  <PATTERN name=\"Down\" steps=\"0,-3,-5\"/>\r\n"
                     "  <PATTERN name=\"Rest &amp; Go\" steps=\"0,-99,12\"/>\r\n"
                     "</PATTERNS>\r\n");

    // Nothing but the library itself is left in the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counted again with hidden files included, so no hidden temporary file is left from the
    // write.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (PatternLibraryFile, SaveFailsWithoutAUsableFile)
{
    manager.patterns = { { "A", { 1 } } };

    manager.patternFile = juce::File();
    EXPECT_FALSE (manager.savePatternsToDisk());

    // A plain file sits where the parent folder should be. The save fails and the file's content
    // is untouched.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    manager.patternFile = blocker.getChildFile ("user.patterns");
    EXPECT_FALSE (manager.savePatternsToDisk());
    EXPECT_EQ (blocker.loadFileAsString(), "a file, not a folder");

    // A folder at the library's path makes the save fail without replacing the folder.
    manager.patternFile = folder.getChildFile ("a folder");
    manager.patternFile.createDirectory();
    EXPECT_FALSE (manager.savePatternsToDisk());
    EXPECT_TRUE (manager.patternFile.isDirectory());
}

TEST_F (PatternLibraryFile, AWriteThatFailsHalfwayKeepsThePreviousFile)
{
    loadLibrary ({ { "Fifth", "0,7" } });
    const auto before = manager.patternFile.loadFileAsString();

    {
        // Caps file size at 40 bytes for this block only, shorter than the new document, so its
        // write cannot complete.
        const rebondo::test::ScopedFileSizeLimit limit (40);
        EXPECT_FALSE (manager.addOrUpdatePattern ("Longer Name", { 0, 1, 2, 3, 4, 5, 6, 7 }, false));
    }

    // The list in memory has the entry; the file does not.
    EXPECT_EQ (names(), (std::vector<juce::String> { "Fifth", "Longer Name" }));
    // The file keeps its earlier content, and the single-file count shows no partial file was left
    // beside it.
    EXPECT_EQ (manager.patternFile.loadFileAsString(), before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (PatternLibraryFile, AddsAppendsOverwritesOrRefuses)
{
    loadLibrary ({ { "Fifth", "0,7" } });
    const auto before = manager.patternFile.loadFileAsString();

    // A duplicate name differing only in case is refused without overwrite, and blank names and
    // empty steps are always refused. None of these touch the file.
    EXPECT_FALSE (manager.addOrUpdatePattern ("FIFTH", { 1 }, false));
    EXPECT_FALSE (manager.addOrUpdatePattern ("   ", { 1 }, true));
    EXPECT_FALSE (manager.addOrUpdatePattern ("New", {}, true));
    EXPECT_EQ (manager.patternFile.loadFileAsString(), before);
    EXPECT_EQ (manager.patterns[0].steps, (std::vector<int> { 0, 7 }));

    // With overwrite, a trimmed, case-different name matches "Fifth", keeps the stored spelling
    // and replaces the steps. The 60 is written even though the reader drops it on load.
    EXPECT_TRUE (manager.addOrUpdatePattern ("  fifth ", { 0, -99, 60 }, true));
    ASSERT_EQ (manager.patterns.size(), 1u);
    EXPECT_EQ (manager.patterns[0].name, "Fifth");
    EXPECT_EQ (manager.patterns[0].steps, (std::vector<int> { 0, -99, 60 }));

    // New names are trimmed and appended at the end.
    EXPECT_TRUE (manager.addOrUpdatePattern ("  Brand New ", { 2 }, false));
    EXPECT_EQ (names(), (std::vector<juce::String> { "Fifth", "Brand New" }));
    EXPECT_EQ (namesOnDisk(), names());
    EXPECT_TRUE (manager.patternFile.loadFileAsString().contains ("steps=\"0,-99,60\""));
}

TEST_F (PatternLibraryFile, RenamesAllowingACaseChangeButNoClash)
{
    loadLibrary ({ { "Fourth", "0,5" }, { "Fifth", "0,7" } });

    // Renaming an entry to a case variant of its own name is allowed.
    EXPECT_TRUE (manager.renamePattern ("Fifth", "FIFTH"));
    EXPECT_EQ (names(), (std::vector<juce::String> { "Fourth", "FIFTH" }));

    // A target matching another entry in any case, a missing source and a blank target are each
    // refused, leaving names unchanged.
    EXPECT_FALSE (manager.renamePattern ("fifth", "fourth"));
    EXPECT_FALSE (manager.renamePattern ("Missing", "Other"));
    EXPECT_FALSE (manager.renamePattern ("Fourth", "  "));
    EXPECT_EQ (names(), (std::vector<juce::String> { "Fourth", "FIFTH" }));

    EXPECT_TRUE (manager.renamePattern (" fourth ", "  Quarta  "));
    EXPECT_EQ (names(), (std::vector<juce::String> { "Quarta", "FIFTH" }));
    EXPECT_EQ (namesOnDisk(), names());
}

TEST_F (PatternLibraryFile, DeletesKeepingTheOrderOfTheRest)
{
    loadLibrary ({ { "A", "1" }, { "B", "2" }, { "C", "3" } });

    EXPECT_FALSE (manager.deletePattern ("D"));
    EXPECT_TRUE (manager.deletePattern (" b "));
    EXPECT_EQ (names(), (std::vector<juce::String> { "A", "C" }));
    EXPECT_EQ (namesOnDisk(), names());

    // Deleting survives a failed write in memory only.
    manager.patternFile = juce::File();
    EXPECT_FALSE (manager.deletePattern ("A"));
    EXPECT_EQ (names(), (std::vector<juce::String> { "C" }));
}

//==============================================================================
namespace
{
    class PatternLibrarySeeding : public ::testing::Test
    {
    protected:
        rebondo::test::ScopedFreshHome home;
        // Nested several levels deep, so initialise has to create the whole path.
        juce::File folder = home.folder().getChildFile ("Audio/Presets/Orvanta/Rebondo");

        PatternManager initialised()
        {
            PatternManager manager;
            const rebondo::test::CaptureStderr quiet;
            manager.initialise (folder);
            return manager;
        }
    };
}

TEST_F (PatternLibrarySeeding, SeedsAMissingFileFromTheFactoryList)
{
    auto manager = initialised();

    const auto file = folder.getChildFile ("user.patterns");
    EXPECT_EQ (manager.patternFile, file);
    // Initialise points the manager at user.patterns in the folder and, finding no file, writes
    // the factory list there: 36 entries from Unison to Triumph.
    ASSERT_EQ (manager.patterns.size(), 36u);
    EXPECT_EQ (manager.patterns.front().name, "Unison");
    EXPECT_EQ (manager.patterns.back().name, "Triumph");

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    const auto factory = FactoryContent::patternList();
    // The written file equals the factory bytes exactly, so seeding copies the factory data rather
    // than saving the parsed list.
    EXPECT_EQ (written, juce::MemoryBlock (factory.data, factory.size));
}

TEST_F (PatternLibrarySeeding, RestoresADeletedFileButKeepsAnEmptiedOrBrokenOne)
{
    {
        auto manager = initialised();
        // Each delete saves, so the loop ends with an existing but empty library.
        while (! manager.patterns.empty())
            ASSERT_TRUE (manager.deletePattern (manager.patterns.front().name));
    }
    // An emptied library is not reseeded, a broken one is kept as it is, and only a deleted file
    // brings the factory list back.
    EXPECT_TRUE (initialised().patterns.empty());

    const auto file = folder.getChildFile ("user.patterns");
    ASSERT_TRUE (file.replaceWithText ("broken <"));
    EXPECT_TRUE (initialised().patterns.empty());
    EXPECT_EQ (file.loadFileAsString(), "broken <");

    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (initialised().patterns.size(), 36u);
}

TEST_F (PatternLibrarySeeding, ReportsAFolderThatCannotBeCreated)
{
    // A file named Audio blocks the folder path, so folder creation fails; the manager still
    // reports where it reads and ends with no patterns.
    ASSERT_TRUE (home.folder().getChildFile ("Audio").replaceWithText ("in the way"));

    PatternManager manager;
    const rebondo::test::CaptureStderr captured;
    manager.initialise (folder);

    EXPECT_TRUE (captured.hasLine ("Failed to create preset folder: " + folder.getFullPathName().toStdString()));
    EXPECT_TRUE (captured.hasLine ("Loading patterns from: " + folder.getChildFile ("user.patterns").getFullPathName().toStdString()));
    EXPECT_TRUE (manager.patterns.empty());
}

//==============================================================================
namespace
{
    struct EncodingCase
    {
        const char* label;
        std::string bytes;
        std::vector<juce::String> names;
    };

    // Writes the byte-order mark, then each 16-bit unit as two bytes in the chosen order; for
    // example 'A' (0x0041) becomes 41 00 little-endian. Characters beyond 16 bits are already two
    // units in the u16string.
    std::string utf16 (const std::u16string& text, bool bigEndian)
    {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (auto unit : text)
        {
            const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        }
        return bytes;
    }

    const juce::String cafe = juce::String::fromUTF8 ("Caf\xc3\xa9");
    const juce::String euroQuotes = juce::String::fromUTF8 ("\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d \xc2\x81");
    const juce::String note = juce::String::fromUTF8 ("Note \xf0\x9f\x8e\xb5");

    class LibraryEncoding : public PatternLibraryFile, public ::testing::WithParamInterface<EncodingCase> {};
}

TEST_P (LibraryEncoding, ReadsTheNamesAndWritesThemBackAsUtf8)
{
    const auto& param = GetParam();
    ASSERT_TRUE (manager.patternFile.replaceWithData (param.bytes.data(), param.bytes.size()));
    {
        const rebondo::test::CaptureStderr quiet;
        manager.loadPatternsFromDisk();
    }
    EXPECT_EQ (names(), param.names);

    // Adding an entry forces a save, so the file is rewritten by the program whatever encoding it
    // was read in.
    ASSERT_TRUE (manager.addOrUpdatePattern ("Added", { 1 }, false));
    auto expected = param.names;
    expected.push_back ("Added");
    EXPECT_EQ (namesOnDisk(), expected);

    juce::MemoryBlock written;
    ASSERT_TRUE (manager.patternFile.loadFileAsData (written));
    const auto* text = static_cast<const char*> (written.getData());
    // Written as the program writes every library: UTF-8 (JUCE's writer
    // puts characters past ASCII as references), whatever it was read as.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text, (int) written.getSize()));
    // The first 38 bytes are the UTF-8 declaration, so no byte-order mark precedes it.
    EXPECT_EQ (std::string (text, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // No zero byte, so UTF-16 input is not written back as UTF-16.
    EXPECT_EQ (std::memchr (text, 0, written.getSize()), nullptr);
    // A readable library in any of these encodings is never moved aside.
    EXPECT_FALSE (folder.getChildFile ("user.patterns.unreadable").exists());
}

// The last two cases hold bytes that are not valid UTF-8 and have no declaration; their expected
// names show each byte read as one character. The lambda names each run after its label.
INSTANTIATE_TEST_SUITE_P (Table, LibraryEncoding, ::testing::Values (
    EncodingCase { "utf8", "<PATTERNS><PATTERN name=\"Caf\xc3\xa9\" steps=\"1\"/></PATTERNS>", { cafe } },
    EncodingCase { "utf8WithMark", "\xef\xbb\xbf<PATTERNS><PATTERN name=\"Caf\xc3\xa9\" steps=\"1\"/></PATTERNS>", { cafe } },
    EncodingCase { "utf16LittleEndian", utf16 (u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<PATTERNS><PATTERN name=\"Caf\u00e9\" steps=\"1\"/>"
                                                u"<PATTERN name=\"Note \U0001F3B5\" steps=\"2\"/></PATTERNS>", false), { cafe, note } },
    EncodingCase { "utf16BigEndian", utf16 (u"<PATTERNS><PATTERN name=\"Note \U0001F3B5\" steps=\"2\"/></PATTERNS>", true), { note } },
    EncodingCase { "latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<PATTERNS><PATTERN name=\"Caf\xe9\" steps=\"1\"/></PATTERNS>", { cafe } },
    EncodingCase { "overlongUtf8IsNotUtf8", "<PATTERNS><PATTERN name=\"A\xc0\xad" "B\" steps=\"1\"/></PATTERNS>",
                   { juce::String::fromUTF8 ("A\xc3\x80\xc2\xad" "B") } },
    EncodingCase { "windows1252", "<PATTERNS><PATTERN name=\"\x80 \x93x\x94 \x81\" steps=\"1\"/><PATTERN name=\"Caf\xe9\" steps=\"1\"/></PATTERNS>",
                   { euroQuotes, cafe } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
namespace
{
    struct UnreadableCase
    {
        const char* label;
        // A function, so large inputs are built only when their case runs.
        std::function<std::string()> bytes;
    };

    class UnreadableLibrary : public PatternLibraryFile, public ::testing::WithParamInterface<UnreadableCase> {};

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        return bytes;
    }
}

TEST_P (UnreadableLibrary, IsMovedAsideByteForByteBeforeTheFirstSave)
{
    const auto original = GetParam().bytes();
    ASSERT_TRUE (manager.patternFile.replaceWithData (original.data(), original.size()));
    const auto file = manager.patternFile.getFullPathName().toStdString();

    {
        const rebondo::test::CaptureStderr captured;
        manager.loadPatternsFromDisk();
        EXPECT_TRUE (manager.patterns.empty());
        // Loading leaves the list empty and logs that the file will be moved aside at the first
        // save.
        EXPECT_TRUE (captured.hasLine ("Could not read the pattern library " + file
                                       + "; it is kept and will be moved aside before the library is saved"));
    }

    // Reading changes nothing on disk.
    EXPECT_EQ (contentOf (manager.patternFile), juce::MemoryBlock (original.data(), original.size()));

    const auto aside = folder.getChildFile ("user.patterns.unreadable");
    {
        const rebondo::test::CaptureStderr captured;
        // The first save moves the original to user.patterns.unreadable and logs the move.
        ASSERT_TRUE (manager.addOrUpdatePattern ("Kept", { 0, 7 }, false));
        EXPECT_TRUE (captured.hasLine ("The pattern library " + file + " could not be read; moved it to "
                                       + aside.getFullPathName().toStdString() + " before saving a new one"));
    }

    EXPECT_EQ (contentOf (aside), juce::MemoryBlock (original.data(), original.size()));
    const std::string saved = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PATTERNS version=\"1\">\r\n"
                              "  <PATTERN name=\"Kept\" steps=\"0,7\"/>\r\n</PATTERNS>\r\n";
    // The new library holds only the new entry; nothing is carried over from the unreadable file.
    EXPECT_EQ (contentOf (manager.patternFile), juce::MemoryBlock (saved.data(), saved.size()));

    // Later saves write over the new library only.
    ASSERT_TRUE (manager.deletePattern ("Kept"));
    // A later save rewrites only the new library; the set-aside copy stays byte for byte, and the
    // folder holds exactly two files.
    EXPECT_EQ (contentOf (aside), juce::MemoryBlock (original.data(), original.size()));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

INSTANTIATE_TEST_SUITE_P (Table, UnreadableLibrary, ::testing::Values (
    UnreadableCase { "broken", [] { return std::string ("<PATTERNS><PATTERN name=\"Lost\" steps=\"1\"/>"); } },
    UnreadableCase { "otherDocument", [] { return std::string ("<PRESETS><PATTERN name=\"Lost\" steps=\"1\"/></PRESETS>"); } },
    UnreadableCase { "overTheSizeLimit", []
                     {
                         std::string text = "<PATTERNS><PATTERN name=\"Lost\" steps=\"1\"/>";
                         // Padding with spaces past maxDocumentBytes keeps the document well
                         // formed, so only its size gets it refused.
                         text.append (XmlFiles::maxDocumentBytes, ' ');
                         return text + "</PATTERNS>";
                     } },
    UnreadableCase { "hiddenDeepNesting", [] { return rebondo::test::hiddenDeepNesting ("PATTERNS", rebondo::test::Disguise::mixed); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (PatternLibraryFile, EachUnreadableFileGetsTheNextFreeNumber)
{
    // Each round writes a new broken file, loads it and saves. The set-aside name takes the next
    // free number: no suffix, then .1, then .2.
    for (const char* name : { "user.patterns.unreadable", "user.patterns.unreadable.1", "user.patterns.unreadable.2" })
    {
        ASSERT_TRUE (manager.patternFile.replaceWithText (juce::String ("broken ") + name));
        const rebondo::test::CaptureStderr quiet;
        manager.loadPatternsFromDisk();
        ASSERT_TRUE (manager.addOrUpdatePattern ("P", { 1 }, true));
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), juce::String ("broken ") + name);
    }

    // placeAsideFor only returns the next free name, .3 here, without creating the file.
    EXPECT_EQ (PatternManager::placeAsideFor (manager.patternFile), folder.getChildFile ("user.patterns.unreadable.3"));
    EXPECT_EQ (names(), (std::vector<juce::String> { "P" }));
}

TEST_F (PatternLibrarySeeding, AnUnreadableLibraryIsKeptUntilTheFirstSave)
{
    const auto file = folder.getChildFile ("user.patterns");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("broken <"));

    auto manager = initialised();
    // Clearing the list does not touch the file; the broken bytes stay until a save.
    manager.patterns.clear();
    EXPECT_EQ (file.loadFileAsString(), "broken <");

    // A file that disappeared before the save is not looked for.
    ASSERT_TRUE (file.deleteFile());
    const rebondo::test::CaptureStderr quiet;
    // The broken file was deleted before the save, so the save succeeds and nothing is moved
    // aside.
    ASSERT_TRUE (manager.addOrUpdatePattern ("P", { 1 }, false));
    EXPECT_FALSE (folder.getChildFile ("user.patterns.unreadable").exists());
}
