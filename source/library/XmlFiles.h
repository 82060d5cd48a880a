#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading and writing the program's XML files (presets, pattern library,
// host state) so that hostile or damaged input can neither crash the parser
// nor leave a half-written file behind.
//
// Every XML text the program reads goes through parseText: its reader works
// without recursion and refuses documents nested more deeply than
// maxNestingDepth, so neither reading nor destroying the tree (juce::XmlElement
// frees its children recursively) can run out of stack.
namespace XmlFiles
{
    // Files and blobs larger than this are refused unread.
    inline constexpr size_t maxDocumentBytes = 4 * 1024 * 1024;

    // Elements nested more deeply than this are refused (the root is level 1).
    inline constexpr int maxNestingDepth = 200;

    // Elements with more attributes than this are refused (setting an
    // attribute searches the ones already there).
    inline constexpr int maxAttributesPerElement = 256;

    // Parses UTF-8 text (up to the first zero byte; a leading byte-order mark
    // is allowed). Returns null for text that is not valid UTF-8 or that
    // the reader refuses (see the String overload).
    std::unique_ptr<juce::XmlElement> parseText (const void* data, size_t numBytes);

    // Parses a document of an optional declaration, comments, elements,
    // attributes in quotes, text, CDATA sections, the five predefined
    // entities and references to characters. Returns null for anything else:
    // a DTD, a processing instruction, another entity, a name XML does not
    // allow, an element left open, or nesting or attributes beyond the limits
    // above. As JUCE's own parser did, it lets an end tag close the innermost
    // element whatever it names, keeps the first of repeated attributes, ends
    // an element (empty) at an unquoted attribute value, and ignores whatever
    // follows the root element.
    std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

    // Reads and parses a UTF-8 file; null when it cannot be read, is larger
    // than maxDocumentBytes or does not parse.
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

    // Writes the document with the default text format into a temporary file
    // beside the target, then moves it over the target: a failed write leaves
    // the previous file as it was. A failure says why, in words for the user.
    juce::Result write (const juce::XmlElement& xml, const juce::File& target);

    // The same for raw bytes.
    juce::Result write (const void* data, size_t numBytes, const juce::File& target);
}
