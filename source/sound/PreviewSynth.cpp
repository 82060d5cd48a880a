/*
 * Plays incoming notes through a juce::Synthesiser holding 32 PreviewVoice objects and one
 * PreviewSound. prepare sets the sample rate; render clears the block, renders the notes only
 * while the atomic switch is on and a valid rate has been set, then applies a gain ramp from the
 * last applied volume to the current one. The atomics may be written from any thread, while
 * wasEnabled, appliedVolume and prepared belong to the audio thread. The nested Synthesiser picks
 * which voice to steal using a fixed-size array.
 */
#include "PreviewSynth.h"

#include <algorithm>
#include <array>

PreviewSynth::PreviewSynth()
{
    // The synthesiser takes ownership of the added voices and the sound.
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
    // A rate of zero or below leaves the synth unprepared, so render stays silent.
    prepared = sampleRate > 0.0;
}

void PreviewSynth::render (juce::AudioBuffer<float>& audio, const juce::MidiBuffer& notes) noexcept
{
    audio.clear();

    const bool on = enabled.load() && prepared;
    if (! on)
    {
        // Only on the on-to-off transition: voices are cut without a tail, so switching back on
        // never resumes old notes.
        if (wasEnabled)
            synth.allNotesOff (0, false);
        wasEnabled = false;
        return;
    }

    // After being off, the volume jumps straight to its target. For example, if it changed from 1
    // to 0.2 while off, the first block plays at 0.2 instead of gliding down from 1.
    if (! wasEnabled)
        appliedVolume = volume.load();
    wasEnabled = true;

    const int numSamples = audio.getNumSamples();
    synth.renderNextBlock (audio, notes, 0, numSamples);

    const float target = volume.load();
    // With appliedVolume 1, a target of 0.5 and 512 samples, the gain falls linearly from 1 to 0.5
    // across the block.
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

// The same heuristics as juce::Synthesiser::findVoiceToSteal: the oldest
// voice first, but keep the lowest and the highest held notes unless
// nothing else is left.
juce::SynthesiserVoice* PreviewSynth::Synthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const
{
    // Holds at most numVoices voices and skips any beyond that. low and top track the lowest and
    // highest notes that are held and not yet released.
    std::array<juce::SynthesiserVoice*, numVoices> usable {};
    size_t count = 0;
    juce::SynthesiserVoice* low = nullptr; // lowest sounding note not yet released
    juce::SynthesiserVoice* top = nullptr; // highest one

    for (auto* voice : voices)
    {
        if (count == usable.size() || ! voice->canPlaySound (sound))
            continue;

        usable[count++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    if (count == 0)
        return nullptr;

    // Sorted oldest first, so each search below returns the oldest match.
    std::sort (usable.begin(), usable.begin() + (std::ptrdiff_t) count,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    if (top == low)
        top = nullptr; // a single held note: only the lowest is kept

    const auto oldest = [&] (auto&& acceptable) -> juce::SynthesiserVoice*
    {
        for (size_t i = 0; i < count; ++i)
            if (acceptable (usable[i]))
                return usable[i];
        return nullptr;
    };
    const auto unprotected = [low, top] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    // Preferences in order: a voice already on the same note, then an unprotected released voice,
    // then an unprotected voice whose key is up, then any unprotected voice. With 32 held notes
    // from 40 to 71, the oldest voice other than 40 and 71 is taken.
    if (auto* found = oldest ([midiNoteNumber] (const juce::SynthesiserVoice* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return found;
    if (auto* found = oldest ([&] (const juce::SynthesiserVoice* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return found;
    if (auto* found = oldest ([&] (const juce::SynthesiserVoice* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return found;
    if (auto* found = oldest (unprotected))
        return found;

    // Reached only when every usable voice is the lowest or highest held note.
    return top != nullptr ? top : low;
}
