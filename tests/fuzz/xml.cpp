// The XML reader on arbitrary bytes: it must return, refuse or build a tree
// no deeper than its limit, and whatever it builds must read back the same
// after writing.

#include "FuzzSupport.h"
#include "library/XmlFiles.h"

#include <vector>

namespace
{
    // Depth and text children without recursion.
    void measure (const juce::XmlElement& root, int& depth, bool& hasText)
    {
        std::vector<std::pair<const juce::XmlElement*, int>> stack { { &root, 1 } };
        depth = 0;
        hasText = false;

        while (! stack.empty())
        {
            const auto [element, level] = stack.back();
            stack.pop_back();
            depth = juce::jmax (depth, level);
            hasText = hasText || element->isTextElement();

            rebondo::fuzz::check (element->isTextElement() || element->getNumAttributes() <= XmlFiles::maxAttributesPerElement,
                                  "too many attributes kept");

            for (auto* child : element->getChildIterator())
                stack.push_back ({ child, level + 1 });
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    rebondo::fuzz::prepareProcess();

    const auto xml = XmlFiles::parseText (data, size);
    if (xml == nullptr)
        return 0;

    int depth = 0;
    bool hasText = false;
    measure (*xml, depth, hasText);
    rebondo::fuzz::check (depth <= XmlFiles::maxNestingDepth, "nesting of " + juce::String (depth) + " accepted");

    // Text children change with the writer's layout; the rest must survive.
    if (! hasText)
    {
        const auto written = xml->toString();
        const auto reread = XmlFiles::parseText (written);
        rebondo::fuzz::check (reread != nullptr && reread->isEquivalentTo (xml.get(), false),
                              "a tree does not read back after writing:\n" + written);
    }

    return 0;
}
