/*
 * Streams stereo float blocks into a 24-bit WAV held in a juce::TemporaryFile next to the target,
 * and gathers peak, sum of squares and frame count as the blocks pass. The calls run open(), then
 * any number of write() calls, then finish(), then commit(). commit() renames the temporary file
 * over the target only after finish() has released the writer with no failure. The shared failed
 * flag carries any write error through to both finish() and commit().
 */
#include "AudioFileWriter.h"

#include <cmath>

namespace rebondo::render
{
    juce::String formatDecibels (double gain)
    {
        // Zero or negative gain has no logarithm, so it is shown as minus infinity; otherwise it
        // is 20·log10 with one decimal, e.g. 0.5 gives -6.0 dBFS.
        if (gain <= 0.0)
            return "-inf dBFS";
        return juce::String (20.0 * std::log10 (gain), 1) + " dBFS";
    }

    AudioFileWriter::~AudioFileWriter()
    {
        writer.reset(); // before the temporary file goes
    }

    bool AudioFileWriter::open (const juce::File& file, double sampleRate, juce::String& error)
    {
        target = file;
        if (! target.getParentDirectory().isDirectory())
        {
            error = "the audio folder does not exist: " + target.getParentDirectory().getFullPathName();
            return false;
        }
        if (target.isDirectory())
        {
            error = "the audio output is a folder: " + target.getFullPathName();
            return false;
        }

        // The temporary file sits beside the target, so the later overwrite stays within one
        // folder.
        temporary = std::make_unique<juce::TemporaryFile> (target);
        auto fileStream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
        if (! fileStream->openedOk())
        {
            error = "cannot write the audio file: " + target.getFullPathName() + " (" + fileStream->getStatus().getErrorMessage() + ")";
            return false;
        }

        juce::WavAudioFormat wav;
        // Kept as a raw pointer so write() and finish() can check the stream's status after the
        // writer takes it over.
        stream = fileStream.get();
        writer.reset (wav.createWriterFor (fileStream.get(), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            stream = nullptr;
            error = "cannot write a WAV file at " + juce::String (sampleRate) + " Hz: " + target.getFullPathName();
            return false;
        }
        // Released only on success; on the failure paths above, the unique_ptr still deletes the
        // stream.
        fileStream.release(); // the writer owns it now
        return true;
    }

    void AudioFileWriter::write (const juce::AudioBuffer<float>& block)
    {
        const int n = block.getNumSamples();
        if (writer == nullptr || failed || n <= 0 || block.getNumChannels() <= 0)
            return;

        const float* left = block.getReadPointer (0);
        // With one channel both pointers name channel 0, so mono lands on both sides and counts
        // twice in the sum of squares.
        const float* right = block.getReadPointer (juce::jmin (1, block.getNumChannels() - 1));
        for (int i = 0; i < n; ++i)
        {
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            sumOfSquares += (double) left[i] * left[i] + (double) right[i] * right[i];
        }
        frames += n;

        const float* channels[] = { left, right };
        failed = ! writer->writeFromFloatArrays (channels, 2, n) || ! stream->getStatus().wasOk();
    }

    bool AudioFileWriter::finish (juce::String& error)
    {
        if (writer == nullptr)
        {
            error = "the audio file was not opened";
            return false;
        }
        if (! failed)
        {
            // The final header, then everything out to the disk.
            failed = ! writer->flush();
            stream->flush();
            failed = failed || ! stream->getStatus().wasOk();
        }
        // Deleting the writer also closes its stream; commit() requires writer to be null, so
        // finish() must run first.
        writer.reset();
        stream = nullptr;

        if (failed)
        {
            error = "writing the audio file failed: " + target.getFullPathName();
            return false;
        }
        return true;
    }

    bool AudioFileWriter::commit (juce::String& error)
    {
        // Refuses unless open() succeeded, finish() has run and nothing failed.
        if (temporary == nullptr || failed || writer != nullptr || ! temporary->overwriteTargetFileWithTemporary())
        {
            error = "cannot replace the audio file: " + target.getFullPathName();
            return false;
        }
        return true;
    }

    AudioLevels AudioFileWriter::levels() const
    {
        AudioLevels result;
        result.peak = peak;
        result.frames = frames;
        // Divides by 2·frames because every frame adds two squared samples; e.g. a constant ±0.5
        // signal gives sqrt(0.25) = 0.5.
        result.rms = frames > 0 ? std::sqrt (sumOfSquares / (2.0 * (double) frames)) : 0.0;
        return result;
    }
}
