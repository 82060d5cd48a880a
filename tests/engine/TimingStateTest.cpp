/*
 * Checks that the note timing, sync division and app tempo travel through plugin state blobs and
 * preset files. Each test saves from one processor and restores into a second, so a value can only
 * arrive by being read back. Construction and restores run while a CaptureStderr is alive, and a
 * fresh home folder holds the presets the tests write.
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
        const CaptureStderr quiet;
        return std::make_unique<CaromelAudioProcessor>();
    }

    void setTiming (CaromelAudioProcessor& p, NoteTiming t, SyncDivision d, double tempo)
    {
        p.timing.setNoteTiming (t);
        p.timing.setSyncDivision (d);
        p.timing.setAppTempo (tempo);
    }

    void expectTiming (const CaromelAudioProcessor& p, NoteTiming t, SyncDivision d, double tempo)
    {
        EXPECT_EQ (p.timing.getNoteTiming(), t);
        EXPECT_EQ (p.timing.getSyncDivision(), d);
        // appTempo is atomic and is read with load. Exact equality holds because each expected
        // tempo is one that was written.
        EXPECT_EQ (p.timing.appTempo.load(), tempo);
    }

    class TimingState : public ::testing::Test
    {
    protected:
        // Declared before the processors, so the fresh home exists while they are built and
        // outlives them.
        rebondo::test::ScopedFreshHome home;
        std::unique_ptr<CaromelAudioProcessor> source = makeProcessor();
        std::unique_ptr<CaromelAudioProcessor> target = makeProcessor();

        void restore (const juce::MemoryBlock& blob)
        {
            const CaptureStderr quiet;
            target->setStateInformation (blob.getData(), (int) blob.getSize());
        }
    };
}

TEST_F (TimingState, HostStateCarriesTimingSyncAndTempoOnItsRoot)
{
    setTiming (*source, NoteTiming::exact, SyncDivision::eighthTriplet, 97.0);
    juce::MemoryBlock blob;
    source->getStateInformation (blob);

    // The state is JUCE's binary-wrapped XML, and the three settings sit as attributes on its root
    // element.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("timing"), "EXACT");
    EXPECT_EQ (xml->getStringAttribute ("sync"), "1/8T");
    EXPECT_EQ (xml->getDoubleAttribute ("tempo"), 97.0);

    restore (blob);
    expectTiming (*target, NoteTiming::exact, SyncDivision::eighthTriplet, 97.0);
}

TEST_F (TimingState, StateWithoutTheSettingsLoadsAsBlockAndOff)
{
    // A blob from before these settings existed: the default state is one.
    juce::MemoryBlock blob;
    source->getStateInformation (blob);
    // A default processor writes no timing attribute, so its blob looks like one saved before
    // these settings existed.
    EXPECT_FALSE (juce::String::createStringFromData (blob.getData(), (int) blob.getSize()).contains ("timing="));

    // The target is moved away from the defaults first, so the restore must visibly reset timing
    // and sync. The tempo stays 150 because a blob without one leaves the current tempo in place.
    setTiming (*target, NoteTiming::exact, SyncDivision::quarter, 150.0);
    restore (blob);
    expectTiming (*target, NoteTiming::block, SyncDivision::off, 150.0);
}

TEST_F (TimingState, PresetsRoundTripTheSettingsAndOldPresetsLoadAsBlockAndOff)
{
    setTiming (*source, NoteTiming::exact, SyncDivision::sixteenth, 132.0);
    {
        const CaptureStderr quiet;
        ASSERT_TRUE (source->savePresetToFile ("Timed", juce::Colour (0xff20b2aa)));
    }
    // The preset was written into the fresh home, so this reads the file just saved.
    const auto text = CaromelAudioProcessor::getPresetFile ("Timed").loadFileAsString();
    EXPECT_TRUE (text.contains ("timing=\"EXACT\"")) << text;
    EXPECT_TRUE (text.contains ("sync=\"1/16\"")) << text;

    {
        const CaptureStderr quiet;
        ASSERT_TRUE (target->loadPresetByName ("Timed").loaded);
    }
    expectTiming (*target, NoteTiming::exact, SyncDivision::sixteenth, 132.0);

    // Every factory preset predates the settings.
    {
        const CaptureStderr quiet;
        ASSERT_TRUE (target->loadPresetByName ("Space").loaded);
    }
    // Space carries no timing attributes, so timing and sync fall back while the tempo of 132 set
    // just before stays.
    expectTiming (*target, NoteTiming::block, SyncDivision::off, 132.0);
}
