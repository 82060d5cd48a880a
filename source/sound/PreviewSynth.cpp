#include "PreviewSynth.h"

PreviewSynth::PreviewSynth()
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new PreviewVoice());
    synth.addSound (new PreviewSound());
    synth.setNoteStealingEnabled (true);
    // Every note starts at its own sample, not on a 32-sample grid.
    synth.setMinimumRenderingSubdivisionSize (1, true);
}

void PreviewSynth::prepare (double sampleRate)
{
    synth.setCurrentPlaybackSampleRate (sampleRate); // also stops every voice when the rate changes
    appliedVolume = volume.load();
    prepared = sampleRate > 0.0;
}

void PreviewSynth::render (juce::AudioBuffer<float>& audio, const juce::MidiBuffer& notes) noexcept
{
    audio.clear();

    const bool on = enabled.load() && prepared;
    if (! on)
    {
        if (wasEnabled)
            synth.allNotesOff (0, false);
        wasEnabled = false;
        return;
    }

    if (! wasEnabled)
        appliedVolume = volume.load();
    wasEnabled = true;

    const int numSamples = audio.getNumSamples();
    synth.renderNextBlock (audio, notes, 0, numSamples);

    const float target = volume.load();
    audio.applyGainRamp (0, numSamples, appliedVolume, target);
    appliedVolume = target;
}

int PreviewSynth::numSoundingVoices() const
{
    int count = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        count += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    return count;
}
