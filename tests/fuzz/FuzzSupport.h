#pragma once

#include <juce_core/juce_core.h>

namespace rebondo::fuzz
{
    // Once per process: HOME (and the XDG folders) pointed at a fresh
    // temporary folder, so that nothing a target does reaches the user's
    // files, JUCE's message manager set up, and std::cerr (the program's
    // diagnostic lines) silenced.
    void prepareProcess();

    // A broken property: says which on standard error and aborts, which
    // libFuzzer reports as a crash with the input that caused it.
    [[noreturn]] void fail (const juce::String& what);

    inline void check (bool condition, const juce::String& what)
    {
        if (! condition)
            fail (what);
    }
}
