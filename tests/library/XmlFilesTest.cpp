/*
 * Checks XmlFiles::parseText against a table of texts, each paired with whether a non-null element
 * must come back, then checks XmlFiles::write. Only success or failure of parsing is compared,
 * never the parsed content. The writing test expects an existing file to be replaced by a UTF-8
 * declaration, CRLF line ends and the element, with no extra file left in the folder. Each failing
 * write must return false and leave the folder's contents as they were.
 */
#include "library/XmlFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    // The label becomes the test name through the generator at the end of the suite, so each label
    // must be unique and usable as a test name.
    struct ParseCase
    {
        const char* label;
        std::string text;
        bool parses;
    };

    // Writes depth opening tags, then depth closing tags, so depth 2 gives "<a><a></a></a>" and
    // the length is 7 times depth; the suite expects 200 levels to parse and 100000 to be
    // rejected.
    std::string deeplyNested (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<a>";
        for (int i = 0; i < depth; ++i) text += "</a>";
        return text;
    }

    // Empty fixture that only carries the ParseCase parameter.
    class XmlText : public ::testing::TestWithParam<ParseCase> {};
}

TEST_P (XmlText, ParsesOnlyWhatIsSafeToParse)
{
    const auto& param = GetParam();
    // Pointer and size are passed together, so bytes after a zero stay inside the given size; the
    // stopsAtZero case hands over 12 bytes with a zero after "<A/>" and still expects success.
    const auto xml = XmlFiles::parseText (param.text.data(), param.text.size());
    EXPECT_EQ (xml != nullptr, param.parses);
}

INSTANTIATE_TEST_SUITE_P (Cases, XmlText, ::testing::Values (
    ParseCase { "plain", "<A b=\"1\"><C/></A>", true },
    ParseCase { "declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<A/>", true },
    ParseCase { "otherEncodingDeclared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A/>", true },
    ParseCase { "byteOrderMark", "\xef\xbb\xbf<A/>", true },
    ParseCase { "entities", "<A b=\"&amp;&lt;&gt;&quot;&apos;&#1;&#x263A;\">&AMP;</A>", true },
    ParseCase { "utf8Text", "<A b=\"caf\xc3\xa9\"/>", true },
    ParseCase { "stopsAtZero", std::string ("<A/>\0garbage", 12), true },
    ParseCase { "comment", "<A><!-- <9bad> --><B/></A>", true },
    ParseCase { "nestedTwoHundred", deeplyNested (200), true },
    ParseCase { "empty", "", false },
    ParseCase { "unterminatedDeclaration", "<?xml version=\"1.0\" <A/>", false },
    ParseCase { "notWellFormed", "<A><B></A>", false },
    ParseCase { "invalidUtf8", "<A b=\"\xff\"/>", false },
    ParseCase { "overlongUtf8", "<P\xc0\xad" "AME b=\"1\"/>", false },
    ParseCase { "surrogateInUtf8", "<A b=\"\xed\xa0\x80\"/>", false },
    ParseCase { "beyondUnicodeInUtf8", "<A b=\"\xf4\x90\x80\x80\"/>", false },
    ParseCase { "truncatedUtf8", "<A b=\"\xe2\x82\"/>", false },
    ParseCase { "fourByteUtf8", "<A b=\"\xf0\x9f\x8e\xb5\"/>", true },
    ParseCase { "processingInstructionInText", "<A><?pi?>text</A>", false },
    ParseCase { "doctype", "<!DOCTYPE A [<!ENTITY e \"&e;\">]><A>&e;</A>", false },
    ParseCase { "unknownEntity", "<A>&nbsp;</A>", false },
    ParseCase { "referenceAtTheEnd", "<A b=\"&#x", false },
    ParseCase { "referenceBeyondUnicode", "<A>&#x110000;</A>", false },
    ParseCase { "referenceToZero", "<A>&#0;</A>", false },
    ParseCase { "surrogateReference", "<A>&#xD800;</A>", false },
    ParseCase { "digitTagName", "<A><9B/></A>", false },
    ParseCase { "digitAttributeName", "<A 9b=\"1\"/>", false },
    ParseCase { "digitNameAfterBrokenAttribute", "<A><B c<![CDATA[=\"1\"/><9C/></A>", false },
    ParseCase { "digitNameAfterUnquotedValue", "<A><B c=d=\"1<9C\"/></A>", false },
    ParseCase { "tooDeep", deeplyNested (100000), false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST (XmlFileWriting, ReplacesTheTargetThroughATemporaryFile)
{
    const rebondo::test::ScopedFreshHome home;
    const auto target = home.folder().getChildFile ("doc.xml");
    // The target already holds "old", so the write must replace an existing file rather than
    // create a new one.
    ASSERT_TRUE (target.replaceWithText ("old"));

    juce::XmlElement xml ("DOC");
    xml.setAttribute ("a", "1");
    ASSERT_TRUE (XmlFiles::write (xml, target));
    EXPECT_EQ (target.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DOC a=\"1\"/>\r\n");
    // Exactly one entry in the folder means no temporary file is left beside the target.
    EXPECT_EQ (home.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A folder in the way and a missing parent both fail without side effects.
    const auto folder = home.folder().getChildFile ("folder.xml");
    // A directory carrying the target's name must make the write fail and must survive it.
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (XmlFiles::write (xml, folder));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (XmlFiles::write (xml, home.folder().getChildFile ("missing/doc.xml")));
    EXPECT_FALSE (XmlFiles::write (xml, juce::File()));
    // Two entries, doc.xml and folder.xml: the missing parent was not created and the default File
    // wrote nothing.
    EXPECT_EQ (home.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}
