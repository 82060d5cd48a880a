#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace rebondo::render
{
    struct AudioLevels
    {
        float peak = 0.0f;  // largest absolute sample, both channels
        double rms = 0.0;   // over both channels and the whole file
        juce::int64 frames = 0;
    };

    // Decibels relative to full scale, "-inf" for silence.
    juce::String formatDecibels (double gain);

    // The render's sound as a 24-bit stereo WAV file. It is written to a
    // temporary file beside the target and moved into place only by
    // commit(), so a failed render never leaves a partial file; levels are
    // measured on the way.
    class AudioFileWriter
    {
    public:
        AudioFileWriter() = default;
        ~AudioFileWriter();

        bool open (const juce::File& target, double sampleRate, juce::String& error);

        // One block, mono or stereo (mono goes to both sides). After a
        // failure further blocks are ignored and finish() reports it.
        void write (const juce::AudioBuffer<float>& block);

        // Completes the temporary file; then commit() moves it into place.
        bool finish (juce::String& error);
        bool commit (juce::String& error);

        AudioLevels levels() const;

    private:
        juce::File target;
        std::unique_ptr<juce::TemporaryFile> temporary;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        juce::FileOutputStream* stream = nullptr; // owned by writer
        bool failed = false;
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        juce::int64 frames = 0;
    };
}
