/*
 * Checks that the processor's preview sound follows the notes the processor itself puts out. In
 * the standalone app it is heard while those notes sound and is silent before and after them. It
 * is silent when switched off, and it is never heard in plugin formats, even when switched on.
 * makeProcessor builds a processor under a chosen wrapper type. play feeds it two chords block by
 * block, follows the note-ons and note-offs left in the MIDI buffer after each block, and returns
 * one Block per block with its peak and its note flags, which each test compares with the peaks.
 */
#include "engine/PluginProcessor.h"
#include "AudioMeasures.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    using namespace rebondo::test;
    using Wrapper = juce::AudioProcessor::WrapperType;

    std::unique_ptr<CaromelAudioProcessor> makeProcessor (Wrapper type)
    {
        // The wrapper type is taken up when the processor is constructed, so it must be set just
        // before make_unique. It is reset afterwards so that processors made later in the same run
        // are not built as that wrapper.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<CaromelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    struct Block
    {
        float peak = 0.0f;
        bool noteSoundsThroughout = false; // a note was on at the start and still at the end
        bool anyNoteSounds = false;
    };

    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    // Plays two chords through the processor (held about a quarter of a
    // second) and runs on until every ball has gone, then one more second.
    // Balls bounce twice at most, which keeps the run short.
    std::vector<Block> play (CaromelAudioProcessor& processor)
    {
        // setValueNotifyingHost takes a normalised value, so 0 selects the bottom of the
        // parameter's range.
        processor.parameters.getParameter (ParameterIDs::maxBounces)->setValueNotifyingHost (0.0f);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        // The (channel, note) pairs of the processor's output that are still on.
        std::set<std::pair<int, int>> sounding;
        std::vector<Block> blocks;
        // Counts consecutive idle blocks; the run stops at 100 of them, which is 100 × 512 / 48000
        // ≈ 1.07 s.
        int quietBlocks = 0;

        // The cap of 6000 blocks, 64 s at these settings, ends the run even if the balls never
        // clear.
        for (int index = 0; index < 6000 && quietBlocks < 100; ++index)
        {
            midi.clear();
            for (int note : { 60, 64, 67 })
            {
                // The chords start at blocks 10 and 100 and end 25 blocks later, at offsets 37 and
                // 300 inside their blocks. The first note-on lands on sample 10 × 512 + 37 = 5157.
                if (index == 10 || index == 100)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 37);
                if (index == 35 || index == 125)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 300);
            }

            Block block;
            // A note carried in from the previous block counts for the whole block, until a
            // note-off inside this block says otherwise.
            block.noteSoundsThroughout = ! sounding.empty();
            block.anyNoteSounds = ! sounding.empty();

            processor.processBlock (audio, midi);

            // The buffer is read after processBlock, so the set follows the notes left in it by
            // the processor, not only the chords sent in.
            for (const auto m : midi)
            {
                const auto message = m.getMessage();
                const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());
                if (message.isNoteOn())
                {
                    sounding.insert (key);
                    block.anyNoteSounds = true;
                }
                else if (message.isNoteOff())
                {
                    sounding.erase (key);
                    // Any note-off in the block clears the flag, even if other notes stay on. Only
                    // blocks with no note-off at all get the strict sound check.
                    block.noteSoundsThroughout = false;
                }
            }
            block.noteSoundsThroughout = block.noteSoundsThroughout && ! sounding.empty();

            block.peak = std::max (peakOf (audio.getReadPointer (0), blockSize), peakOf (audio.getReadPointer (1), blockSize));
            blocks.push_back (block);

            // Idle blocks count only after block 125, the last note-off, so the gap between the
            // two chords cannot end the run.
            const bool idle = index > 125 && processor.balls.empty() && sounding.empty();
            quietBlocks = idle ? quietBlocks + 1 : 0;
        }
        return blocks;
    }

    TEST (PreviewSoundInTheApp, SoundsWhileNotesSoundAndIsSilentOtherwise)
    {
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        ASSERT_TRUE (processor->previewSound.isEnabled()) << "on by default in the app";
        const auto blocks = play (*processor);

        int soundingBlocks = 0, lastNoteBlock = -1;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            if (blocks[i].anyNoteSounds)
                lastNoteBlock = (int) i;
            if (blocks[i].noteSoundsThroughout)
            {
                ++soundingBlocks;
                EXPECT_GT (blocks[i].peak, 1.0e-4f) << "block " << i << " has a note but no sound";
            }
            EXPECT_LE (blocks[i].peak, 1.0f);
        }
        EXPECT_GT (soundingBlocks, 20);

        // Blocks 0 to 9 come before the first note-on, so they must be exactly silent.
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ (blocks[i].peak, 0.0f) << "sound before the first note, block " << i;

        // A second after the last note-off, the release tails are over.
        const int tailBlocks = (int) (sampleRate / blockSize);
        // tailBlocks is 48000 / 512 = 93.75, cut to 93 blocks, just under a second. The assert
        // makes sure the run went on long enough for the loop below to check any blocks.
        ASSERT_GT ((int) blocks.size(), lastNoteBlock + tailBlocks);
        for (size_t i = (size_t) (lastNoteBlock + tailBlocks); i < blocks.size(); ++i)
            EXPECT_EQ (blocks[i].peak, 0.0f) << "sound without notes, block " << i;
    }

    TEST (PreviewSoundInTheApp, TheSoundSwitchSilencesIt)
    {
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        processor->previewSound.setEnabled (false);
        for (const auto& block : play (*processor))
            ASSERT_EQ (block.peak, 0.0f);
    }

    class PreviewSoundInPlugins : public testing::TestWithParam<Wrapper> {};

    TEST_P (PreviewSoundInPlugins, TheAudioBusStaysSilentEvenWhenAskedForSound)
    {
        auto processor = makeProcessor (GetParam());
        // In plugin formats the sound is off by default and not allowed; switching it on must
        // still leave every block at exactly zero.
        EXPECT_FALSE (processor->previewSound.isEnabled());
        EXPECT_FALSE (processor->previewSoundAllowed());
        processor->previewSound.setEnabled (true);

        const auto blocks = play (*processor);
        int noteBlocks = 0;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // Counting note blocks shows that the silence does not come from the processor playing
            // nothing.
            noteBlocks += blocks[i].anyNoteSounds ? 1 : 0;
            ASSERT_EQ (blocks[i].peak, 0.0f) << "block " << i;
        }
        EXPECT_GT (noteBlocks, 20) << "the notes were played";
    }

    INSTANTIATE_TEST_SUITE_P (Formats, PreviewSoundInPlugins,
                              testing::Values (juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3,
                                               juce::AudioProcessor::wrapperType_AudioUnit));
}
