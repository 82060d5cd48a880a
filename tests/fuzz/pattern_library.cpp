// The pattern library reader on an arbitrary user.patterns, then a save
// through the library. Everything happens in a temporary home. A file the
// reader refuses must end up beside the new library byte for byte; the new
// library must read back as the list in memory.

#include "FuzzSupport.h"
#include "library/PatternManager.h"

#include <cstring>

namespace
{
    std::vector<juce::String> namesOf (const std::vector<PatternDefinition>& list)
    {
        std::vector<juce::String> names;
        for (const auto& pattern : list)
            names.push_back (pattern.name);
        return names;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    rebondo::fuzz::prepareProcess();

    static const auto folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("patterns");
        f.createDirectory();
        return f;
    }();

    const auto file = folder.getChildFile ("user.patterns");
    const auto aside = folder.getChildFile ("user.patterns.unreadable");
    rebondo::fuzz::check (file.replaceWithData (data, size) || size == 0, "cannot write the input");
    if (size == 0)
        file.create();

    PatternManager manager;
    manager.patternFile = file;
    {
        manager.loadPatternsFromDisk();
        const bool readable = PatternManager::readPatternList (data, size).has_value();
        rebondo::fuzz::check (manager.addOrUpdatePattern ("Fuzz Saved", { 0, 7, -99 }, true), "the save failed");

        if (readable)
        {
            rebondo::fuzz::check (! aside.exists(), "a readable library was moved aside");
        }
        else
        {
            juce::MemoryBlock kept;
            // (MemoryBlock's == hands memcmp a null pointer when both are empty.)
            rebondo::fuzz::check (aside.loadFileAsData (kept) && kept.getSize() == size
                                      && (size == 0 || std::memcmp (kept.getData(), data, size) == 0),
                                  "the unreadable library was not kept byte for byte");
            aside.deleteFile();
        }
    }

    juce::MemoryBlock saved;
    rebondo::fuzz::check (file.loadFileAsData (saved), "the saved library cannot be read");
    const auto reread = PatternManager::readPatternList (saved.getData(), saved.getSize());
    rebondo::fuzz::check (reread.has_value() && namesOf (*reread) == namesOf (manager.patterns),
                          "the saved library does not read back as the list in memory");

    for (size_t i = 0; i < manager.patterns.size(); ++i)
        rebondo::fuzz::check ((*reread)[i].steps == manager.patterns[i].steps, "steps changed on the way to disk");

    return 0;
}
