#include "PreviewVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
    struct PartialShape
    {
        double ratio;        // of the fundamental
        double amplitude;    // the four add up to 1
        double decaySeconds; // time constant at middle C
    };

    // Fundamental, octave and double octave of a tuned bar, and a short
    // inharmonic "tink" for the strike.
    constexpr PartialShape shapes[] = {
        { 1.0,  0.55, 1.5 },
        { 2.0,  0.20, 0.8 },
        { 4.0,  0.15, 0.35 },
        { 5.43, 0.10, 0.05 },
    };

    constexpr double middleC = 261.6255653005986;

    // Higher notes ring shorter, as on a real bar.
    double decayScale (double frequency)
    {
        return juce::jlimit (0.35, 1.6, std::pow (middleC / frequency, 0.35));
    }

    double perSample (double timeConstantSeconds, double sampleRate)
    {
        return std::exp (-1.0 / (timeConstantSeconds * sampleRate));
    }
}

bool PreviewVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<PreviewSound*> (sound) != nullptr;
}

void PreviewVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    const double sampleRate = getSampleRate();
    const double frequency = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber);
    const double level = (double) peakLevel * (double) juce::jlimit (0.0f, 1.0f, velocity);
    const double scale = decayScale (frequency);

    for (size_t i = 0; i < partials.size(); ++i)
    {
        auto& p = partials[i];
        const auto& shape = shapes[i];
        const double partialFrequency = frequency * shape.ratio;
        const double omega = juce::MathConstants<double>::twoPi * partialFrequency / sampleRate;

        // Partials near or above Nyquist would alias: left out.
        p.level = partialFrequency < 0.45 * sampleRate ? level * shape.amplitude : 0.0;
        p.decay = perSample (shape.decaySeconds * scale, sampleRate);
        p.re = 1.0;
        p.im = 0.0;
        p.stepRe = std::cos (omega);
        p.stepIm = std::sin (omega);
    }

    attackGain = 0.0;
    attackStep = 1.0 / juce::jmax (1.0, attackSeconds * sampleRate);
    releaseGain = 1.0;
    releaseFactor = perSample (releaseSeconds, sampleRate);
    releasing = false;

    // A slight spread by pitch, low notes left and high ones right; neither
    // side ever gets more than the voice's level.
    const float pan = juce::jlimit (-1.0f, 1.0f, (float) (midiNoteNumber - 66) / 42.0f) * 0.35f;
    gainLeft = 1.0f - juce::jmax (0.0f, pan);
    gainRight = 1.0f + juce::jmin (0.0f, pan);
}

void PreviewVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        releasing = true;
        return;
    }

    clearCurrentNote();
    for (auto& p : partials)
        p.level = 0.0;
}

void PreviewVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (getCurrentlyPlayingNote() < 0)
        return;

    const int numChannels = output.getNumChannels();
    float* left = numChannels > 0 ? output.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? output.getWritePointer (1) : nullptr;
    const float leftGain = right != nullptr ? gainLeft : 1.0f;
    const double stopBelow = silenceLevel * (double) peakLevel;

    // Short chunks, one partial at a time: cheap even in a debug build.
    constexpr int chunkSize = 64;
    double mix[chunkSize];

    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (chunkSize, numSamples - done);
        std::fill (mix, mix + n, 0.0);
        double envelope = 0.0;

        for (auto& p : partials)
        {
            if (p.level <= 0.0)
                continue;

            double re = p.re, im = p.im, level = p.level;
            const double stepRe = p.stepRe, stepIm = p.stepIm, decay = p.decay;
            for (int i = 0; i < n; ++i)
            {
                mix[i] += level * im;
                const double nextRe = re * stepRe - im * stepIm;
                im = re * stepIm + im * stepRe;
                re = nextRe;
                level *= decay;
            }
            p.re = re;
            p.im = im;
            p.level = level;
            envelope += level;
        }

        float* l = left != nullptr ? left + startSample + done : nullptr;
        float* r = right != nullptr ? right + startSample + done : nullptr;
        for (int i = 0; i < n; ++i)
        {
            const float sample = (float) (mix[i] * attackGain * releaseGain);
            attackGain = juce::jmin (1.0, attackGain + attackStep);
            if (releasing)
                releaseGain *= releaseFactor;
            if (l != nullptr)
                l[i] += sample * leftGain;
            if (r != nullptr)
                r[i] += sample * gainRight;
        }
        done += n;

        if (envelope * releaseGain < stopBelow)
        {
            clearCurrentNote();
            for (auto& p : partials)
                p.level = 0.0;
            return;
        }
    }

    // Rounding slowly changes the phasors' length; put it back once a block.
    for (auto& p : partials)
    {
        const double length = std::sqrt (p.re * p.re + p.im * p.im);
        if (length > 0.0)
        {
            p.re /= length;
            p.im /= length;
        }
    }
}
