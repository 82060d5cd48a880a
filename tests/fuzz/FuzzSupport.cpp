/*
 * Shared helpers for the fuzz targets. fail reports a broken property and aborts, which libFuzzer
 * records as a crash. prepareProcess runs its setup once per process.
 */
#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace rebondo::fuzz
{
    [[noreturn]] void fail (const juce::String& what)
    {
        // prepareProcess leaves std::cerr in a failed state, so it is cleared first or the report
        // would be dropped.
        std::cerr.clear();
        std::cerr << "rebondo fuzz check failed: " << what.toStdString() << std::endl;
        std::abort();
    }

    void prepareProcess()
    {
        // The static local's initialiser runs only on the first call, so every later call does
        // nothing.
        static const bool done = []
        {
            // mkdtemp rewrites the XXXXXX in place, so the buffer must be writable and stay alive
            // for the atexit cleanup.
            static char home[] = "/tmp/rebondo-fuzz-home-XXXXXX";
            if (mkdtemp (home) == nullptr)
                std::abort();

            setenv ("HOME", home, 1);
            std::atexit ([] { std::filesystem::remove_all (home); });
            unsetenv ("XDG_CONFIG_HOME");
            unsetenv ("XDG_DATA_HOME");

            // The program's diagnostic lines would bury libFuzzer's report.
            std::cerr.setstate (std::ios::failbit);

            // Lives as long as the process: libFuzzer ends it with exit().
            static auto* juce = new juce::ScopedJuceInitialiser_GUI();
            juce::ignoreUnused (juce);
            return true;
        }();
        juce::ignoreUnused (done);
    }
}
