/*
 * Checks how EditorScale turns stored text into a scale and picks a scale for a window size, and
 * how CaromelAudioProcessor saves and restores editorScale through its state. The helpers wrap
 * getStateInformation and the XML to binary conversions, so a test can read a saved state as XML,
 * edit an attribute and feed it back to setStateInformation. The fixture gives each test a source
 * and a target processor built inside a ScopedFreshHome. The expected values show the scale is
 * kept between 0.75 and 2, and text that cannot be read as a finite number means 1.
 */
#include "engine/EditorScale.h"
#include "engine/PluginProcessor.h"
#include "support/CaptureStderr.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    std::unique_ptr<CaromelAudioProcessor> makeProcessor()
    {
        // The CaptureStderr is held only while the processor is built, so anything it prints then
        // stays out of the test output.
        const rebondo::test::CaptureStderr quiet;
        return std::make_unique<CaromelAudioProcessor>();
    }

    juce::MemoryBlock stateOf (CaromelAudioProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
    {
        // Gives null when the blob does not hold XML, which is why callers assert on the result
        // before using it.
        return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    }

    juce::MemoryBlock blobOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        return blob;
    }

    class EditorScaleState : public ::testing::Test
    {
    protected:
        // Declared before the processors, so it is constructed first and both processors are built
        // inside that home; it is also destroyed after them.
        rebondo::test::ScopedFreshHome home;
        std::unique_ptr<CaromelAudioProcessor> source = makeProcessor();
        std::unique_ptr<CaromelAudioProcessor> target = makeProcessor();
    };
}

TEST (EditorScaleTest, StoredTextIsReadWithinTheLimitsAndGarbageMeansOne)
{
    // In-range values pass unchanged and surrounding spaces are trimmed; finite values out of
    // range are clamped, so 0.5 becomes 0.75 and 1e300 becomes 2; empty text, trailing text, a
    // comma decimal, nan, inf and 1e999 (treated like inf) all give 1.
    const std::pair<const char*, float> cases[] = {
        { "1.5", 1.5f }, { "1", 1.0f }, { " 1.25 ", 1.25f }, { "0.75", 0.75f }, { "2", 2.0f },
        { "0.5", 0.75f }, { "-3", 0.75f }, { "0", 0.75f }, { "9", 2.0f }, { "1e300", 2.0f },
        { "", 1.0f }, { "abc", 1.0f }, { "1.5x", 1.0f }, { "1,5", 1.0f }, { "nan", 1.0f },
        { "inf", 1.0f }, { "-inf", 1.0f }, { "1e999", 1.0f }, { "+", 1.0f }, { "1.5 2", 1.0f },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_FLOAT_EQ (EditorScale::fromText (text), expected) << '"' << text << '"';

    // toText must write enough digits that an uneven value such as 1.29625 reads back exactly.
    for (float scale : { 0.75f, 1.0f, 1.29625f, 1.5f, 2.0f })
        EXPECT_FLOAT_EQ (EditorScale::fromText (EditorScale::toText (scale)), scale);
}

TEST (EditorScaleTest, ScaleForASizeFitsTheLayoutInsideIt)
{
    struct Case { int width, height; float scale; };
    // Each expected scale equals the smaller of width / 800 and height / 600, kept within 0.75 and
    // 2: 1000 x 600 gives min (1.25, 1.0) = 1.0, 300 x 600 gives 0.375 raised to 0.75, and 4000 x
    // 3000 gives 5 lowered to 2.
    const Case cases[] = {
        { 800, 600, 1.0f }, { 1200, 900, 1.5f }, { 600, 450, 0.75f }, { 1600, 1200, 2.0f },
        { 1000, 600, 1.0f }, { 800, 1200, 1.0f },   // the smaller ratio wins
        { 4000, 3000, 2.0f }, { 300, 600, 0.75f }, { 0, 0, 0.75f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (EditorScale::forSize (c.width, c.height), c.scale) << c.width << " x " << c.height;
}

TEST_F (EditorScaleState, ScaleSurvivesAStateRoundTrip)
{
    source->editorScale = 1.5f;
    const auto blob = stateOf (*source);

    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    // The saved state holds the scale as the attribute text "1.5".
    EXPECT_EQ (xml->getStringAttribute (EditorScale::stateAttribute), "1.5");

    target->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (target->editorScale.load(), 1.5f);
}

TEST_F (EditorScaleState, AbsentOrBrokenScaleInTheStateMeansOneAndWildOnesAreLimited)
{
    auto xml = xmlOf (stateOf (*source));
    ASSERT_NE (xml, nullptr);

    // A nullptr entry means the attribute is removed from the state instead of set.
    const std::pair<const char*, float> cases[] = {
        { nullptr, 1.0f }, { "garbage", 1.0f }, { "", 1.0f }, { "nan", 1.0f }, { "100", 2.0f }, { "0.01", 0.75f },
    };
    for (const auto& [text, expected] : cases)
    {
        // Reset to 1.75, which no case expects, before each load, so a load that left the scale
        // untouched would fail the check.
        target->editorScale = 1.75f;
        if (text == nullptr)
            xml->removeAttribute (EditorScale::stateAttribute);
        else
            xml->setAttribute (EditorScale::stateAttribute, text);

        const auto blob = blobOf (*xml);
        target->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (target->editorScale.load(), expected) << (text == nullptr ? "(absent)" : text);
    }

    // A state the processor refuses leaves the scale alone.
    target->editorScale = 1.75f;
    // This root tag is not the processor's own, so setStateInformation ignores the blob and the
    // attribute "1" in it is never applied.
    juce::XmlElement other ("SOMETHING_ELSE");
    other.setAttribute (EditorScale::stateAttribute, "1");
    const auto blob = blobOf (other);
    target->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (target->editorScale.load(), 1.75f);
}
