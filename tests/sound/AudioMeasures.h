/*
 * Measures rendered sample buffers for sound tests: peak and RMS level, subnormal detection and
 * pitch. Pitch finding chains the helpers: hannWindowed tapers a buffer, spectrumAt evaluates one
 * frequency of it with a Goertzel recurrence, strongestFrequency searches with spectrumAt from
 * coarse to fine, and centsBetween compares the result with a reference.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// Small measuring tools for tests of rendered sound.
namespace rebondo::test
{
    // Largest absolute sample, 0 for count 0; starting at 0 lets all-negative input still report
    // its magnitude.
    inline float peakOf (const float* samples, size_t count)
    {
        float peak = 0.0f;
        for (size_t i = 0; i < count; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        return peak;
    }

    inline float peakOf (const std::vector<float>& samples) { return peakOf (samples.data(), samples.size()); }

    // Summed in double to limit rounding over long buffers; an empty vector returns 0 instead of
    // dividing by zero.
    inline double rmsOf (const std::vector<float>& samples)
    {
        double sum = 0.0;
        for (float s : samples)
            sum += (double) s * s;
        return samples.empty() ? 0.0 : std::sqrt (sum / (double) samples.size());
    }

    // True as soon as one sample is subnormal; zero does not count.
    inline bool hasSubnormal (const std::vector<float>& samples)
    {
        for (float s : samples)
            if (std::fpclassify (s) == FP_SUBNORMAL)
                return true;
        return false;
    }

    // `x` under a Hann window, ready for spectrumAt.
    inline std::vector<double> hannWindowed (const std::vector<float>& x)
    {
        // Divides by n, the periodic form: the window is 0 at i = 0 but does not return to 0 at
        // the last sample; empty input gives an empty result.
        std::vector<double> out (x.size());
        const double n = (double) x.size();
        for (size_t i = 0; i < x.size(); ++i)
            out[i] = (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / n)) * x[i];
        return out;
    }

    // Spectral magnitude of windowed samples at any frequency (Goertzel).
    inline double spectrumAt (const std::vector<double>& windowed, double frequency, double sampleRate)
    {
        // Goertzel works at any frequency, not only bin centres; 1000 Hz at 48000 gives
        // coefficient 2cos(π/24) ≈ 1.983.
        const double coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (double v : windowed)
        {
            const double s0 = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Magnitude from the last two states; the max with 0 keeps a tiny negative from rounding
        // out of sqrt.
        return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
    }

    // The frequency of the strongest spectral peak between 20 Hz and
    // Nyquist: the best bin of a short window's spectrum, then the best bin
    // of the whole window near it, then refined between its neighbours.
    inline double strongestFrequency (const std::vector<float>& x, double sampleRate)
    {
        // Returns the grid frequency with the largest magnitude; ties keep the lower one, and a
        // range with from above to returns from.
        const auto bestOnGrid = [sampleRate] (const std::vector<double>& windowed, double from, double to, double step)
        {
            double best = from, bestMagnitude = -1.0;
            for (double f = from; f <= to; f += step)
                if (const double m = spectrumAt (windowed, f, sampleRate); m > bestMagnitude)
                {
                    bestMagnitude = m;
                    best = f;
                }
            return best;
        };

        // At most the first 2048 samples for the coarse pass; at 48000 Hz that gives bins of
        // 23.4375 Hz.
        const std::vector<float> start (x.begin(), x.begin() + (std::ptrdiff_t) std::min<size_t> (x.size(), 2048));
        const double coarseBin = sampleRate / (double) start.size();
        // Starts at the first bin at or above 20 Hz: ceil(20 / 23.4375) = 1, so 23.44 Hz.
        const double coarse = bestOnGrid (hannWindowed (start), std::ceil (20.0 / coarseBin) * coarseBin, sampleRate / 2, coarseBin);

        const auto windowed = hannWindowed (x);
        const double fineBin = sampleRate / (double) x.size();
        // Searches one coarse bin either side at the whole buffer's finer resolution.
        const double fine = bestOnGrid (windowed, coarse - coarseBin, coarse + coarseBin, fineBin);

        double low = fine - fineBin, high = fine + fineBin;
        // Ternary search over two fine bins, which assumes a single peak between them; each round
        // keeps two thirds, so 60 rounds leave about 3e-11 of the width.
        for (int i = 0; i < 60; ++i)
        {
            const double a = low + (high - low) / 3.0, b = high - (high - low) / 3.0;
            if (spectrumAt (windowed, a, sampleRate) < spectrumAt (windowed, b, sampleRate))
                low = a;
            else
                high = b;
        }
        return 0.5 * (low + high);
    }

    inline double centsBetween (double frequency, double reference)
    {
        // 1200 cents per octave: 880 against 440 gives 1200, and 466.16 against 440 about 100.
        return 1200.0 * std::log2 (frequency / reference);
    }
}
