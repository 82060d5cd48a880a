#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The one sound of the preview instrument: every note on every channel.
class PreviewSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// A small mallet: a few sine partials, each struck at once and dying away on
// its own time, higher ones sooner. Velocity sets the level. A note-off
// fades the rest out quickly; a note that has died away frees the voice even
// while its key is still held.
class PreviewVoice : public juce::SynthesiserVoice
{
public:
    // The most one voice ever outputs on a channel (velocity 127, the strike):
    // 32 voices struck together stay within full scale without any clipping.
    static constexpr float peakLevel = 1.0f / 32.0f;

    // Below this (relative to peakLevel) the voice stops: about -94 dB, far
    // under the last bit of a 24-bit file, and long before denormal numbers.
    static constexpr double silenceLevel = 2.0e-5;

    static constexpr double attackSeconds = 0.001;
    static constexpr double releaseSeconds = 0.08; // time constant of the fade after note-off

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

private:
    struct Partial
    {
        double level = 0.0;       // current amplitude, falls by decay every sample
        double decay = 1.0;
        double re = 1.0, im = 0.0; // unit phasor; the output is its imaginary part
        double stepRe = 1.0, stepIm = 0.0;
    };

    static constexpr int numPartials = 4;
    std::array<Partial, numPartials> partials {};

    double attackGain = 0.0, attackStep = 0.0;
    double releaseGain = 1.0, releaseFactor = 1.0;
    bool releasing = false;
    float gainLeft = 1.0f, gainRight = 1.0f;
};
