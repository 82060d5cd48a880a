/*
 * Checks how the processor saves and restores its state for a host: the exact layout of the saved
 * blob, which values come back on load, and that foreign or broken blobs change nothing and print
 * nothing. Each test builds a blob with getStateInformation, with JUCE's binary-XML helper, or
 * byte by byte through rawBlob, and feeds it to setStateInformation on a second processor.
 * Parameters are read back through allValues in the order of ParameterIDs::all, so two lists
 * compare parameter by parameter. The fixture gives every test a fresh home directory before
 * either processor is built.
 */
#include "engine/PluginProcessor.h"
#include "support/CaptureStderr.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    using rebondo::test::CaptureStderr;

    std::unique_ptr<CaromelAudioProcessor> makeProcessor()
    {
        // The processor is built while stderr is captured, so whatever construction prints stays
        // out of the test output and out of later captures.
        const CaptureStderr quiet;
        return std::make_unique<CaromelAudioProcessor>();
    }

    std::vector<float> allValues (CaromelAudioProcessor& processor)
    {
        // One value per entry of ParameterIDs::all, in that order, so two processors' lists can be
        // compared element by element and an index names its parameter.
        std::vector<float> values;
        for (auto* id : ParameterIDs::all)
            values.push_back (processor.parameters.getRawParameterValue (id)->load());
        return values;
    }

    // Moves every parameter away from its starting value: a quarter of the
    // way in from the far end of its range.
    void changeEveryParameter (CaromelAudioProcessor& processor)
    {
        for (auto* id : ParameterIDs::all)
        {
            auto* parameter = processor.parameters.getParameter (id);
            // getValue is the normalised 0..1 value, so the choice is made on that scale whatever
            // the parameter's real range.
            const float current = parameter->getValue();
            // Either branch lands away from the current value: 0.1 becomes 0.75, 0.6 becomes 0.25,
            // and exactly 0.5 also goes to 0.25. The host-notifying setter sends the change down
            // the same path a host edit takes.
            parameter->setValueNotifyingHost (current < 0.5f ? 0.75f : 0.25f);
        }
    }

    juce::MemoryBlock blobWithText (const juce::String& text)
    {
        juce::MemoryBlock blob;
        // Wraps parsed XML in JUCE's own binary framing, giving a well-formed blob whose only
        // fault can be its content.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), blob);
        return blob;
    }

    // Builds a blob by hand: the magic word and the stated length are written as given,
    // independent of the text that follows, so tests can make either one wrong.
    juce::MemoryBlock rawBlob (uint32_t magic, int32_t statedLength, const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        // statedLength is not checked against text.size(); callers pass larger, smaller, zero or
        // negative values on purpose.
        out.writeInt (statedLength);
        out.write (text.data(), text.size());
        // The trailing zero matches the terminator that saved blobs carry.
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    class HostState : public ::testing::Test
    {
    protected:
        // Declared before the processors, so by member initialisation order the fresh home exists
        // before either processor is constructed.
        rebondo::test::ScopedFreshHome home;
        std::unique_ptr<CaromelAudioProcessor> source = makeProcessor();
        std::unique_ptr<CaromelAudioProcessor> target = makeProcessor();
    };
}

TEST_F (HostState, BlobIsJucesBinaryXmlOfTheParameterTree)
{
    juce::MemoryBlock blob;
    source->getStateInformation (blob);

    // The layout is a four-byte magic, a four-byte length, the text and a terminating zero byte,
    // so any blob with text is larger than 9 bytes.
    ASSERT_GT (blob.getSize(), 9u);
    // The magic is checked both as a little-endian integer and as its four raw bytes, which pins
    // the byte order of the saved data.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    EXPECT_EQ (memcmp (blob.getData(), "VC2!", 4), 0);
    // The stated length counts only the text: the total size minus the 8 header bytes and the
    // final zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4)), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    // Reads the text from offset 8, right after the header, relying on the trailing zero to end
    // it.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (blob.getData()) + 8));
    // The XML must be written on a single line, with no line breaks.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // Besides the parameters, the root carries the pattern name and the UI colour as attributes;
    // these are a fresh instance's values.
    EXPECT_EQ (xml->getStringAttribute ("pattern_name"), "Major Triad");
    EXPECT_EQ (xml->getStringAttribute ("ui_colour"), "ff20b2aa");
    // One child element per parameter, and no more.
    EXPECT_EQ (xml->getNumChildElements(), (int) ParameterIDs::all.size());
}

TEST_F (HostState, RoundTripsEveryParameterButNotPatternMaskOrColour)
{
    changeEveryParameter (*source);
    // Pattern, note mask and colour are set differently on the two sides so the test can see
    // whether loading overwrites them.
    source->setCurrentPattern ("Source Pattern", { 0, 1 });
    source->noteMask = 661;
    source->uiColour = juce::Colour (0xff010203);

    target->setCurrentPattern ("Target Pattern", { 5 });
    target->noteMask = 1365;
    target->uiColour = juce::Colour (0xff040506);
    // Guards the premise: if the lists already matched, the round trip would prove nothing.
    ASSERT_NE (allValues (*source), allValues (*target));

    juce::MemoryBlock blob;
    source->getStateInformation (blob);

    // The capture starts only here, so it holds just what the load prints.
    const CaptureStderr captured;
    target->setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (allValues (*target), allValues (*source));
    // The load prints one line per parameter; the expected text formats the loaded value with
    // juce::String, so it matches whatever float formatting the load uses.
    EXPECT_TRUE (captured.hasLine ("Loaded param: max_bounces = " + juce::String (target->parameters.getRawParameterValue (ParameterIDs::maxBounces)->load()).toStdString()));

    // The target keeps its own pattern, mask and colour: even though the pattern name and colour
    // are written into the blob, loading leaves them alone.
    EXPECT_EQ (target->getCurrentPatternName(), "Target Pattern");
    EXPECT_EQ (target->getCurrentPatternSteps(), (std::vector<int> { 5 }));
    EXPECT_EQ (target->noteMask.load(), 1365);
    EXPECT_EQ (target->uiColour, juce::Colour (0xff040506));

    // The engine follows the restored values.
    EXPECT_FLOAT_EQ (target->decayFactor.load(), source->decayFactor.load());
    EXPECT_EQ (target->monoMode.load(), source->monoMode.load());
}

TEST_F (HostState, AFreshInstancesBlobBringsBackEveryParameter)
{
    // Undo, A/B compare or a host preset taken from a fresh instance.
    const auto fresh = allValues (*source);
    juce::MemoryBlock blob;
    source->getStateInformation (blob);

    // Decodes the blob with JUCE's reader to look at what a fresh instance writes for parameters
    // still at their defaults.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), (int) ParameterIDs::all.size());
    // Every parameter must carry a value attribute even at its default, so that loading the blob
    // can reset each changed parameter.
    for (auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");

    changeEveryParameter (*target);
    const auto changed = allValues (*target);
    // Confirms changeEveryParameter moved every parameter, naming the first one that did not.
    for (size_t i = 0; i < fresh.size(); ++i)
        ASSERT_NE (changed[i], fresh[i]) << ParameterIDs::all[i];

    const CaptureStderr quiet;
    target->setStateInformation (blob.getData(), (int) blob.getSize());
    // After the load the target must equal the fresh instance exactly, with every default back.
    EXPECT_EQ (allValues (*target), fresh);
}

TEST_F (HostState, AcceptsALowerCaseRootAndALengthPastTheData)
{
    // The root is in lower case, unlike the PARAMETERS root that saving writes.
    const std::string text = "<parameters><PARAM id=\"velocity\" value=\"12\"/></parameters>";
    // A stated length of 100000 runs far past the actual text; the load still succeeds with what
    // is there.
    const auto blob = rawBlob (0x21324356, 100000, text);

    const CaptureStderr quiet;
    target->setStateInformation (blob.getData(), (int) blob.getSize());
    // The PARAM value 12 arrives as the parameter's own value, not as a normalised one.
    EXPECT_FLOAT_EQ (target->parameters.getRawParameterValue (ParameterIDs::velocity)->load(), 12.0f);
}

TEST_F (HostState, IgnoresBlobsThatAreNotOurState)
{
    // A well-formed parameter text, so a case built from it fails only for the reason its label
    // gives.
    const std::string good = "<PARAMETERS><PARAM id=\"velocity\" value=\"12\"/></PARAMETERS>";

    struct Case { const char* label; juce::MemoryBlock blob; };
    // In order: no bytes at all; a header stating 5 bytes with no text; a magic differing in its
    // lowest byte; zero and negative lengths; a length of 20 that cuts the XML off early; text
    // that is not XML; a foreign root; invalid UTF-8 bytes; a DOCTYPE declaring an entity that
    // refers to itself; and a declared non-UTF-8 encoding.
    const Case cases[] = {
        { "empty", {} },
        { "eightBytes", juce::MemoryBlock ("VC2!\x05\0\0\0", 8) },
        { "wrongMagic", rawBlob (0x21324357, (int32_t) good.size(), good) },
        { "zeroLength", rawBlob (0x21324356, 0, good) },
        { "negativeLength", rawBlob (0x21324356, -5, good) },
        { "cutShort", rawBlob (0x21324356, 20, good) },
        { "notXml", rawBlob (0x21324356, 12, "hello world!") },
        { "otherRoot", blobWithText ("<OTHER><PARAM id=\"velocity\" value=\"12\"/></OTHER>") },
        { "badUtf8", rawBlob (0x21324356, 64, "<PARAMETERS><PARAM id=\"velocity\" value=\"12\"/>\xff\xfe</PARAMETERS>") },
        { "doctype", rawBlob (0x21324356, 200, "<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;\">]><PARAMETERS><PARAM id=\"velocity\" value=\"&a;\"/></PARAMETERS>") },
        { "latin1Declared", rawBlob (0x21324356, 200, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><OTHER/>") },
    };

    const auto before = allValues (*target);

    for (const auto& c : cases)
    {
        // A fresh capture per case, so any output is tied to the case that printed it.
        const CaptureStderr captured;
        target->setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        // A rejected blob must be silent as well as without effect.
        EXPECT_EQ (captured.text(), "") << c.label;
        EXPECT_EQ (allValues (*target), before) << c.label;
    }

    // A null pointer with a non-zero size must also be ignored.
    target->setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (*target), before);
}
