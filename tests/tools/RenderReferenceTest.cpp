// The engine's output must not change when its internals are reworked for
// speed: the demo song, rendered with the default options and seed 1, is
// compared byte for byte with a file rendered before that work.
//
// A change that is meant to alter the output (new timing rules, say) writes
// a new reference, with the same command:
//   build/tools/rebondo-render examples/rebondo-demo.mid --seed 1 -o tests/tools/reference/rebondo-demo-seed1.mid
#include "Renderer.h"

#include <gtest/gtest.h>

#include <sstream>

TEST (RenderReference, DemoSongRendersToTheReferenceBytes)
{
    const juce::File sourceDir (REBONDO_SOURCE_DIR);
    const auto input = sourceDir.getChildFile ("examples/rebondo-demo.mid");
    const auto reference = sourceDir.getChildFile ("tests/tools/reference/rebondo-demo-seed1.mid");
    ASSERT_TRUE (input.existsAsFile());
    ASSERT_TRUE (reference.existsAsFile());

    const auto output = juce::File::createTempFile ("rebondo-reference.mid");
    std::ostringstream summary;
    ASSERT_EQ (rebondo::render::runCommandLine ({ input.getFullPathName(), "-o", output.getFullPathName(), "--seed", "1" }, summary),
               rebondo::render::exitOk);

    juce::MemoryBlock rendered, expected;
    ASSERT_TRUE (output.loadFileAsData (rendered));
    ASSERT_TRUE (reference.loadFileAsData (expected));
    output.deleteFile();

    const auto* a = static_cast<const juce::uint8*> (rendered.getData());
    const auto* b = static_cast<const juce::uint8*> (expected.getData());
    size_t firstDifference = 0;
    while (firstDifference < rendered.getSize() && firstDifference < expected.getSize() && a[firstDifference] == b[firstDifference])
        ++firstDifference;

    EXPECT_EQ (rendered.getSize(), expected.getSize());
    EXPECT_EQ (firstDifference, expected.getSize()) << "first differing byte at offset " << firstDifference;
}
