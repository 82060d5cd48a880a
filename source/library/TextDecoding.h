#pragma once

#include <juce_core/juce_core.h>

// Text files as users leave them after editing by hand.
namespace TextDecoding
{
    // Decodes UTF-16 (little or big endian) after its byte-order mark, UTF-8
    // with or without one, and anything that is not valid UTF-8 as
    // Windows-1252 (Latin-1 where that leaves a byte undefined). Stops at the
    // first zero character.
    juce::String decode (const void* data, size_t numBytes);

    // Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
    // (JUCE's own check lets overlong forms through, and a juce::String
    // holding one miscounts its bytes: written out, it loses characters.)
    bool isValidUtf8 (const char* text, size_t numBytes);
}
