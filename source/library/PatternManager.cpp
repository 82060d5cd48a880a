/*
 * Keeps a named list of semitone step patterns in memory and mirrors it to one XML library file.
 * initialise seeds that file from the factory list when it is missing and then loads it;
 * readPatternList turns the file's bytes into entries, reading each step string with
 * parseLibrarySteps and parseLeadingInt. Each edit changes the in-memory list first and then
 * rewrites the whole file through savePatternsToDisk. A file that fails to load is remembered in
 * unreadableFile, and the next save moves it aside first, refusing to write if that move fails.
 */
#include "PatternManager.h"

#include "FactoryContent.h"
#include "TextDecoding.h"
#include "XmlFiles.h"
#include "engine/Diagnostics.h"

#include <limits>

//==============================================================================
juce::String PatternManager::stepsToText (const std::vector<int>& steps)
{
    // Each step becomes its decimal text, joined by commas without spaces, so {0, -3, 12} gives
    // "0,-3,12" and an empty list gives an empty string; parseLibrarySteps reads this form back.
    juce::StringArray pieces;
    for (auto step : steps)
        pieces.add (juce::String (step));
    return pieces.joinIntoString (",");
}

int PatternManager::parseLeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    // The cap is one past the int maximum so that a negative input can still reach the int
    // minimum: "-2147483648" accumulates to 2147483648, is negated, and stays inside the final
    // clamp.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    // Reading stops at the first non-digit, so "12abc" gives 12, and "abc" or an empty piece gives
    // 0.
    while (*p >= '0' && *p <= '9')
    {
        // Clamping after every digit keeps the 64-bit accumulator from overflowing on long digit
        // runs; "99999999999" stops growing at the cap and comes back as the int maximum.
        value = juce::jmin (limit, value * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

std::vector<int> PatternManager::parseLibrarySteps (const juce::String& text)
{
    std::vector<int> steps;

    if (text.isEmpty())
        return steps;

    int start = 0;
    for (;;)
    {
        const int comma = text.indexOfChar (start, ',');
        // Each piece runs from start to the next comma, or to the end when no comma is left, and
        // is trimmed before reading.
        const auto piece = text.substring (start, comma < 0 ? text.length() : comma).trim();
        const int value = parseLeadingInt (piece);

        // Out-of-range values are dropped rather than clamped, while a piece without digits reads
        // as 0 and is kept; "0, 12, x, 60, -99" yields {0, 12, 0, -99}.
        if (value == rest || (value >= minStep && value <= maxStep))
        {
            steps.push_back (value);
            // Once 16 values are kept, later pieces are ignored even when they are valid.
            if ((int) steps.size() >= maxSteps)
                break;
        }

        if (comma < 0)
            break;

        start = comma + 1;
    }

    return steps;
}

//==============================================================================
int PatternManager::indexOf (const juce::String& name) const
{
    // The search is linear, trimmed and case-insensitive, and the first match wins;
    // readPatternList does not drop repeated names, so a later duplicate is never found.
    const auto wanted = name.trim();

    for (size_t i = 0; i < patterns.size(); ++i)
        if (patterns[i].name.equalsIgnoreCase (wanted))
            return (int) i;

    return -1;
}

const PatternDefinition* PatternManager::findPatternByName (const juce::String& name) const
{
    const int index = indexOf (name);
    // The pointer refers into the vector, so a later add or delete can invalidate it.
    return index < 0 ? nullptr : &patterns[(size_t) index];
}

std::optional<std::vector<PatternDefinition>> PatternManager::readPatternList (const void* data, size_t numBytes)
{
    // Null data or a document larger than XmlFiles::maxDocumentBytes is refused before any
    // decoding.
    if (data == nullptr || numBytes > XmlFiles::maxDocumentBytes)
        return std::nullopt;

    const auto xml = XmlFiles::parseText (TextDecoding::decode (data, numBytes));
    // A document that does not parse, or whose root is not PATTERNS in any case, counts as
    // unreadable; a readable library with no usable entries returns an empty list instead.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PATTERNS"))
        return std::nullopt;

    std::vector<PatternDefinition> list;

    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PATTERN"))
            continue;

        PatternDefinition definition;
        definition.name = child->getStringAttribute ("name").trim();
        definition.steps = parseLibrarySteps (child->getStringAttribute ("steps"));

        // Entries with a blank name or with no kept steps are dropped without notice.
        if (definition.name.isNotEmpty() && ! definition.steps.empty())
            list.push_back (std::move (definition));
    }

    return list;
}

std::vector<PatternDefinition> PatternManager::parsePatternList (const void* data, size_t numBytes)
{
    // Callers that must tell an unreadable document from an empty library use readPatternList
    // instead.
    return readPatternList (data, numBytes).value_or (std::vector<PatternDefinition>());
}

void PatternManager::loadPatternsFromDisk()
{
    patterns.clear();
    // Clearing first means a missing file leaves an empty list and no pending file to move aside.
    unreadableFile = juce::File();
    writeDiagnosticLine ("Loading patterns from: " + patternFile.getFullPathName());

    if (patternFile == juce::File() || ! patternFile.existsAsFile())
        return;

    juce::MemoryBlock bytes;
    std::optional<std::vector<PatternDefinition>> list;

    // The size is checked before loading, so an oversized file is never read into memory; that
    // case, a failed load and an unparseable document all take the branch below.
    if (patternFile.getSize() <= (juce::int64) XmlFiles::maxDocumentBytes && patternFile.loadFileAsData (bytes))
        list = readPatternList (bytes.getData(), bytes.getSize());

    if (! list.has_value())
    {
        // Remembering the file here is what makes the next save move it aside instead of writing
        // over it.
        unreadableFile = patternFile;
        writeDiagnosticLine ("Could not read the pattern library " + patternFile.getFullPathName()
                             + "; it is kept and will be moved aside before the library is saved");
        return;
    }

    patterns = std::move (*list);
}

juce::File PatternManager::placeAsideFor (const juce::File& libraryFile)
{
    const auto base = libraryFile.getFullPathName() + ".unreadable";

    // Tries "name.unreadable", then "name.unreadable.1" up to ".9999"; an empty File means every
    // candidate exists, and the caller then refuses to save.
    for (int number = 0; number < 10000; ++number)
    {
        const juce::File candidate (number == 0 ? base : base + "." + juce::String (number));
        if (! candidate.exists())
            return candidate;
    }

    return {};
}

bool PatternManager::moveUnreadableFileAside()
{
    if (unreadableFile == juce::File())
        return true;

    // Only the file that was refused, and only while it is still there.
    if (unreadableFile != patternFile || ! unreadableFile.existsAsFile())
    {
        unreadableFile = juce::File();
        return true;
    }

    const auto aside = placeAsideFor (unreadableFile);
    // On failure the marker is kept, so every later save tries the move again and keeps refusing
    // until it succeeds.
    if (aside == juce::File() || ! unreadableFile.moveFileTo (aside))
    {
        writeDiagnosticLine ("Could not move the unreadable pattern library " + unreadableFile.getFullPathName()
                             + " aside; the library was not saved");
        return false;
    }

    writeDiagnosticLine ("The pattern library " + unreadableFile.getFullPathName() + " could not be read; moved it to "
                         + aside.getFullPathName() + " before saving a new one");
    unreadableFile = juce::File();
    return true;
}

bool PatternManager::savePatternsToDisk()
{
    // Returning before anything is built means a refused library is never written over.
    if (patternFile == juce::File() || ! moveUnreadableFileAside())
        return false;

    juce::XmlElement root ("PATTERNS");
    root.setAttribute ("version", 1);

    for (const auto& pattern : patterns)
    {
        auto* child = root.createNewChildElement ("PATTERN");
        child->setAttribute ("name", pattern.name);
        child->setAttribute ("steps", stepsToText (pattern.steps));
    }

    // The folder is recreated if it has gone since initialise; any failure then shows up as a
    // false from the write.
    const auto folder = patternFile.getParentDirectory();
    if (! folder.isDirectory())
        folder.createDirectory();

    return XmlFiles::write (root, patternFile);
}

bool PatternManager::addOrUpdatePattern (const juce::String& name, const std::vector<int>& steps, bool overwrite)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || steps.empty())
        return false;

    const int existing = indexOf (trimmed);

    // Names are matched trimmed and ignoring case, so "Bass " updates an existing "bass" instead
    // of adding a second entry, and the stored name keeps its spelling.
    if (existing < 0)
        patterns.push_back ({ trimmed, steps });
    else if (overwrite)
        patterns[(size_t) existing].steps = steps;
    else
        return false;

    // The list is changed before saving, so a false from the save still leaves the change in
    // memory.
    return savePatternsToDisk();
}

bool PatternManager::renamePattern (const juce::String& oldName, const juce::String& newName)
{
    const auto trimmed = newName.trim();
    if (trimmed.isEmpty())
        return false;

    const int source = indexOf (oldName);
    if (source < 0)
        return false;

    const int clash = indexOf (trimmed);
    // A clash with the same entry is allowed, so renaming "bass" to "Bass" changes only the case.
    if (clash >= 0 && clash != source)
        return false;

    patterns[(size_t) source].name = trimmed;
    return savePatternsToDisk();
}

bool PatternManager::deletePattern (const juce::String& name)
{
    const int index = indexOf (name);
    if (index < 0)
        return false;

    // Later entries shift down by one.
    patterns.erase (patterns.begin() + index);
    return savePatternsToDisk();
}

void PatternManager::initialise (const juce::File& presetFolder)
{
    bool folderReady = presetFolder.isDirectory();

    if (! folderReady)
    {
        // If the folder cannot be made, the path is still set and loaded below; loading finds no
        // file and leaves an empty list.
        folderReady = presetFolder.createDirectory().wasOk() && presetFolder.isDirectory();
        if (! folderReady)
            writeDiagnosticLine ("Failed to create preset folder: " + presetFolder.getFullPathName());
    }

    const auto file = presetFolder.getChildFile ("user.patterns");

    // The factory list is written only when no file exists, so an existing file, even an
    // unreadable one, is never replaced here.
    if (folderReady && ! file.exists())
    {
        const auto factory = FactoryContent::patternList();
        if (! XmlFiles::write (factory.data, factory.size, file))
            writeDiagnosticLine ("Failed to initialise user patterns: " + file.getFullPathName());
    }

    patternFile = file;
    loadPatternsFromDisk();
}
