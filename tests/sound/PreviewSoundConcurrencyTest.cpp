// The "SOUND" switch and the volume are set on the message thread while the
// audio thread plays. Meant for ThreadSanitizer (REBONDO_TSAN), where a data
// race fails it; elsewhere it checks that the sound survives the switching.

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    TEST (PreviewSoundConcurrency, SwitchAndVolumeAgainstTheAudioThread)
    {
        CaromelAudioProcessor p;
        p.setRateAndBufferSizeDetails (16000.0, 128);
        p.prepareToPlay (16000.0, 128);
        p.previewSound.setEnabled (true);

        std::atomic<bool> done { false };
        std::atomic<int> loudBlocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            for (int block = 0; block < 400; ++block)
            {
                midi.clear();
                if (block % 10 == 0)
                    for (int n : { 60, 64, 67 })
                        midi.addEvent (juce::MidiMessage::noteOn (1 + block % 16, n, (juce::uint8) 110), block % 128);
                if (block % 10 == 6)
                    for (int n : { 60, 64, 67 })
                        midi.addEvent (juce::MidiMessage::noteOff (1 + (block - 6) % 16, n), 0);
                p.processBlock (buffer, midi);
                if (buffer.getMagnitude (0, 128) > 0.0f)
                    ++loudBlocks;
                EXPECT_LE (buffer.getMagnitude (0, 128), 1.0f);
            }
            done = true;
        });

        juce::Random random (9);
        while (! done)
        {
            p.previewSound.setEnabled (random.nextInt (4) != 0);
            p.previewSound.setVolume (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        audio.join();

        EXPECT_GT (loudBlocks.load(), 0);
    }
}
