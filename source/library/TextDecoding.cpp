/*
 * Turns the raw bytes of a text file into a juce::String. It picks UTF-16 by byte-order mark,
 * otherwise UTF-8 when the strict check in isValidUtf8 passes, and otherwise one byte per
 * character through a table for 0x80..0x9f. Every path ends at the first zero character. Each
 * decoder collects code points in a vector and converts them once through fromCodePoints.
 */
#include "TextDecoding.h"

#include <vector>

namespace TextDecoding
{
    namespace
    {
        // Windows-1252 at 0x80..0x9f; the five bytes it leaves undefined keep
        // their Latin-1 meaning.
        constexpr juce::juce_wchar windows1252High[32] = {
            0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
            0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
            0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
            0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178
        };

        // Appends the terminating zero in place, which CharPointer_UTF32 needs to find the end;
        // the caller's vector is changed.
        juce::String fromCodePoints (std::vector<juce::juce_wchar>& characters)
        {
            characters.push_back (0);
            return juce::String (juce::CharPointer_UTF32 (characters.data()));
        }

        // A trailing odd byte is ignored, since the loop needs two bytes for each unit.
        juce::String fromUtf16 (const uint8_t* bytes, size_t numBytes, bool bigEndian)
        {
            std::vector<juce::juce_wchar> characters;
            characters.reserve (numBytes / 2);

            auto unitAt = [&] (size_t i)
            {
                return bigEndian ? (juce::juce_wchar) ((bytes[i] << 8) | bytes[i + 1])
                                 : (juce::juce_wchar) ((bytes[i + 1] << 8) | bytes[i]);
            };

            for (size_t i = 0; i + 1 < numBytes; i += 2)
            {
                const auto unit = unitAt (i);
                if (unit == 0)
                    break;

                const bool high = unit >= 0xd800 && unit <= 0xdbff;
                const bool low = unit >= 0xdc00 && unit <= 0xdfff;

                // i + 3 < numBytes makes sure a whole second unit exists before it is read.
                if (high && i + 3 < numBytes)
                {
                    const auto next = unitAt (i + 2);
                    if (next >= 0xdc00 && next <= 0xdfff)
                    {
                        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                        // 0x1F600.
                        characters.push_back (0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
                        // Together with the loop's own step of 2, this skips both units of the
                        // pair.
                        i += 2;
                        continue;
                    }
                }

                // A surrogate without its partner stands for nothing.
                characters.push_back (high || low ? (juce::juce_wchar) 0xfffd : unit);
            }

            return fromCodePoints (characters);
        }

        juce::String fromWindows1252 (const uint8_t* bytes, size_t numBytes)
        {
            std::vector<juce::juce_wchar> characters;
            characters.reserve (numBytes);

            for (size_t i = 0; i < numBytes && bytes[i] != 0; ++i)
            {
                const auto byte = bytes[i];
                // Bytes below 0x80 and from 0xa0 up keep their own value as the code point.
                characters.push_back (byte >= 0x80 && byte < 0xa0 ? windows1252High[byte - 0x80] : (juce::juce_wchar) byte);
            }

            return fromCodePoints (characters);
        }
    }

    bool isValidUtf8 (const char* text, size_t numBytes)
    {
        auto* bytes = reinterpret_cast<const uint8_t*> (text);

        for (size_t i = 0; i < numBytes;)
        {
            const auto lead = bytes[i];
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            uint32_t code = 0, smallest = 0;

            // A lead byte from 0x80 to 0xbf, or from 0xf8 up, fails at the final else.
            if ((lead & 0xe0) == 0xc0)      { extra = 1; code = lead & 0x1fu; smallest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; code = lead & 0x0fu; smallest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; code = lead & 0x07u; smallest = 0x10000; }
            else return false;

            // Example: i = 5, numBytes = 7, extra = 2 needs bytes 6 and 7, but only 2 remain, so
            // it fails.
            if (numBytes - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = bytes[i + k];
                if ((next & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (next & 0x3fu);
            }

            // C0 80 decodes to 0, which is below 0x80 (overlong); ED A0 80 decodes to 0xD800, a
            // surrogate; F4 90 80 80 decodes to 0x110000, which is past the limit.
            if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }

    juce::String decode (const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return {};

        auto* bytes = static_cast<const uint8_t*> (data);

        // FF FE marks little endian and FE FF big endian; the mark itself is skipped.
        if (numBytes >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe)
            return fromUtf16 (bytes + 2, numBytes - 2, false);

        if (numBytes >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff)
            return fromUtf16 (bytes + 2, numBytes - 2, true);

        // The UTF-8 mark is removed before the check, so it never appears in the result.
        if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            bytes += 3;
            numBytes -= 3;
        }

        size_t length = 0;
        while (length < numBytes && bytes[length] != 0)
            ++length;

        const auto* text = reinterpret_cast<const char*> (bytes);
        if (isValidUtf8 (text, length))
            return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));

        // Text that fails the strict check is read one byte per character, so decoding never fails
        // on non-empty input.
        return fromWindows1252 (bytes, length);
    }
}
