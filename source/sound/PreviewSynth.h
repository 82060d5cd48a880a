#pragma once

#include "PreviewVoice.h"

#include <atomic>

// The standalone app's preview sound: plays the notes Rebondo sends, on
// every channel, with the mallet voice. 32 voices; when all are busy the
// Synthesiser steals one.
//
// prepare() on the host's thread before playback; render() on the audio
// thread only; the switch and the volume from any thread.
class PreviewSynth
{
public:
    static constexpr int numVoices = 32;

    PreviewSynth();

    void prepare (double sampleRate);

    // Replaces what `audio` holds with the sound of `notes` (positions are
    // sample offsets into the block). Silent while switched off; switching
    // off stops every voice. Never allocates.
    void render (juce::AudioBuffer<float>& audio, const juce::MidiBuffer& notes) noexcept;

    void setEnabled (bool on) noexcept { enabled.store (on); }
    bool isEnabled() const noexcept { return enabled.load(); }

    // Linear gain, 0 to 1; changes glide over one block.
    void setVolume (float gain) noexcept { volume.store (juce::jlimit (0.0f, 1.0f, gain)); }
    float getVolume() const noexcept { return volume.load(); }

    // Voices still sounding (the audio thread, or while nothing plays).
    int numSoundingVoices() const;

private:
    // juce::Synthesiser with its own choice of the voice to steal, made over
    // a fixed array: JUCE 7's version empties its list with Array::clear,
    // which frees it, so every steal allocated on the audio thread.
    class Synthesiser : public juce::Synthesiser
    {
    protected:
        juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;
    };

    Synthesiser synth;
    std::atomic<bool> enabled { false };
    std::atomic<float> volume { 1.0f };

    // Audio thread
    bool wasEnabled = false;
    float appliedVolume = 1.0f;
    bool prepared = false;
};
