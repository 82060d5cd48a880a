/*
 * Reads XML through its own non-recursive Reader and writes it through a temporary file. parseText
 * on bytes checks the size, cuts at the first zero byte, strips a UTF-8 mark and requires valid
 * UTF-8; it then hands a juce::String to the String overload. That overload strips a leading
 * U+FEFF and runs Reader::readDocument. The Reader walks one character pointer forward, keeping a
 * stack of open elements whose children are attached when each one closes. A parse failure
 * anywhere returns null and discards the partial tree. Writing serialises into memory, writes a
 * hidden temporary file, measures it and then replaces the target.
 */
#include "XmlFiles.h"

#include "TextDecoding.h"

#include <cstring>
#include <string>
#include <vector>

namespace XmlFiles
{
    namespace
    {
        using Pointer = juce::String::CharPointerType;

        bool isXmlSpace (juce::juce_wchar c)
        {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        }

        // A mismatch on the text's zero terminator returns before p moves further, so the
        // comparison never reads past the end of p.
        bool startsWith (Pointer p, const char* text)
        {
            for (; *text != 0; ++text, ++p)
                if (*p != (juce::juce_wchar) (unsigned char) *text)
                    return false;
            return true;
        }

        // Zero and the surrogate range are refused, so "&#0;" and "&#xD800;" fail the document.
        bool isUnicodeScalar (juce::int64 code)
        {
            return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        }

        void appendCharacter (std::string& out, juce::juce_wchar c)
        {
            // Eight bytes hold the longest UTF-8 sequence with room to spare; the written length
            // comes from how far the writer advanced.
            char buffer[8] = {};
            juce::CharPointer_UTF8 writer (buffer);
            writer.write (c);
            out.append (buffer, (size_t) (writer.getAddress() - buffer));
        }

        juce::String toString (const std::string& utf8)
        {
            return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
        }

        // Builds the tree with a stack of open elements instead of recursion,
        // and attaches each element's children when it closes (prepending, as
        // appending walks the whole list each time).
        class Reader
        {
        public:
            // p points into `text`, so the string must stay alive for as long as the Reader reads.
            explicit Reader (const juce::String& text) : p (text.getCharPointer()) {}

            std::unique_ptr<juce::XmlElement> readDocument()
            {
                skipSpace();

                // The declaration is skipped to its "?>" without looking at its contents.
                if (startsWith (p, "<?xml") && ! skipPast ("?>"))
                    return {};

                // Comments may come before the root; a DTD or a processing
                // instruction fails there as a tag name.
                for (;;)
                {
                    skipSpace();

                    if (! startsWith (p, "<!--"))
                        break;

                    p += 4;
                    if (! skipPast ("-->"))
                        return {};
                }

                // Anything else here, such as text before the root or the end of the input, gives
                // null.
                if (*p != '<')
                    return {};

                return readElementTree();
            }

        private:
            // Children collect here while the element is open and move into the element only when
            // it closes.
            struct OpenElement
            {
                std::unique_ptr<juce::XmlElement> element;
                std::vector<std::unique_ptr<juce::XmlElement>> children;
            };

            Pointer p;

            void skipSpace()
            {
                while (isXmlSpace (*p))
                    ++p;
            }

            // Moves past the terminator; false when the text ends first.
            bool skipPast (const char* terminator)
            {
                // On failure p is left at the end of the text, and every caller then returns null.
                for (; ! p.isEmpty(); ++p)
                {
                    if (startsWith (p, terminator))
                    {
                        p += (int) std::strlen (terminator);
                        return true;
                    }
                }

                return false;
            }

            // The zero terminator ends a name, so readName stops at the end of the text.
            static bool endsName (juce::juce_wchar c)
            {
                return c == 0 || isXmlSpace (c) || c == '/' || c == '>' || c == '<' || c == '='
                    || c == '"' || c == '\'' || c == '&';
            }

            bool readName (juce::String& name)
            {
                const auto start = p;
                while (! endsName (*p))
                    ++p;

                name = juce::String (start, p);
                // An empty name is refused explicitly, such as for "< a>" where a space follows
                // '<'.
                return name.isNotEmpty() && juce::XmlElement::isValidXmlName (name);
            }

            // On '&': one of the five predefined entities or a reference to a
            // character, appended as UTF-8.
            bool readReference (std::string& out)
            {
                // Steps over the '&' that readCharacters stopped on.
                ++p;

                static const std::pair<const char*, char> named[] = {
                    { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
                };

                for (const auto& [name, character] : named)
                {
                    const auto length = (int) std::strlen (name);
                    // Each length includes the ';'. The comparison ignores case, so "&AMP;" is
                    // accepted as '&'.
                    if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                    {
                        p += length;
                        out += character;
                        return true;
                    }
                }

                if (*p != '#')
                    return false;

                ++p;
                const bool hex = *p == 'x' || *p == 'X';
                if (hex)
                    ++p;

                juce::int64 code = 0;
                int digits = 0;

                // If the text ends before ';', the zero character is not a digit and the reference
                // fails, so the loop cannot run off the end.
                for (; *p != ';'; ++p)
                {
                    const int value = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                          : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);

                    // At most 8 digits keeps the value small: "&#x" followed by 8 digits is at
                    // most 0xFFFFFFFF, and isUnicodeScalar then refuses anything past 0x10FFFF.
                    // Example: "&#x41;" gives 65, 'A'.
                    if (value < 0 || ++digits > 8)
                        return false;

                    code = code * (hex ? 16 : 10) + value;
                }

                ++p;

                // "&#;" and "&#x;" have no digits and fail.
                if (digits == 0 || ! isUnicodeScalar (code))
                    return false;

                appendCharacter (out, (juce::juce_wchar) code);
                return true;
            }

            // Characters up to the stop character or the end of the text,
            // references decoded.
            bool readCharacters (juce::juce_wchar stop, std::string& out)
            {
                // Returns true both at the stop character and at the end of the text; callers tell
                // the two apart by looking at *p.
                for (;;)
                {
                    const auto start = p;
                    while (*p != stop && *p != '&' && ! p.isEmpty())
                        ++p;

                    // The span between the two pointers is copied byte for byte, so ordinary text
                    // is not re-encoded.
                    out.append (start.getAddress(), (size_t) (p.getAddress() - start.getAddress()));

                    if (*p != '&')
                        return true;

                    if (! readReference (out))
                        return false;
                }
            }

            // Just past '<': the name and the attributes. selfClosed tells
            // whether the tag ended with "/>".
            std::unique_ptr<juce::XmlElement> readStartTag (bool& selfClosed)
            {
                juce::String name;
                if (! readName (name))
                    return {};

                auto element = std::make_unique<juce::XmlElement> (name);

                for (int attributes = 0;; ++attributes)
                {
                    skipSpace();

                    // "/>" is tested before '>', because both begin a tag's end.
                    if (startsWith (p, "/>"))
                    {
                        p += 2;
                        selfClosed = true;
                        return element;
                    }

                    if (*p == '>')
                    {
                        ++p;
                        selfClosed = false;
                        return element;
                    }

                    juce::String attributeName;
                    // The limit is checked before each further attribute name, so the 257th
                    // attribute fails the document.
                    if (attributes >= maxAttributesPerElement || ! readName (attributeName))
                        return {};

                    skipSpace();
                    if (*p != '=')
                        return {};

                    ++p;
                    skipSpace();

                    // An unquoted value ends the element there, empty, and
                    // what follows is read as text: JUCE's parser did so, and
                    // a damaged host state or preset keeps its other values.
                    const auto quote = *p;
                    if (quote != '"' && quote != '\'')
                    {
                        selfClosed = true;
                        return element;
                    }

                    ++p;
                    std::string value;
                    // The second test catches text that ended inside the quotes, where
                    // readCharacters still returns true.
                    if (! readCharacters (quote, value) || *p != quote)
                        return {};

                    ++p;

                    // Later duplicates are read and then dropped, so the first value wins.
                    if (! element->hasAttribute (attributeName))
                        element->setAttribute (juce::Identifier (attributeName), toString (value));
                }
            }

            static void addText (OpenElement& parent, const juce::String& text)
            {
                parent.children.emplace_back (juce::XmlElement::createTextElement (text));
            }

            static std::unique_ptr<juce::XmlElement> close (OpenElement& open)
            {
                // Prepending from the back restores document order: for A, B, C it prepends C,
                // then B, then A.
                for (auto child = open.children.rbegin(); child != open.children.rend(); ++child)
                    open.element->prependChildElement (child->release());

                // The released pointers are null by now; clearing only empties the vector.
                open.children.clear();
                return std::move (open.element);
            }

            // On the '<' of the root element.
            std::unique_ptr<juce::XmlElement> readElementTree()
            {
                // The stack's size is the depth of the element being read, so the loop needs no
                // recursion.
                std::vector<OpenElement> open;

                for (;;)
                {
                    // Text is read only inside an element. Before the root, readDocument has
                    // already placed p on '<'.
                    if (! open.empty() && *p != '<')
                    {
                        // Text; blanks alone are dropped.
                        std::string text;
                        // Text that runs to the end leaves an element open, so the document is
                        // refused.
                        if (! readCharacters ('<', text) || p.isEmpty())
                            return {};

                        // " \n " is dropped, but " a " is kept whole with its blanks.
                        if (text.find_first_not_of (" \t\r\n") != std::string::npos)
                            addText (open.back(), toString (text));
                        continue;
                    }

                    if (! open.empty() && startsWith (p, "<!--"))
                    {
                        p += 4;
                        if (! skipPast ("-->"))
                            return {};
                        continue;
                    }

                    // CDATA content is kept verbatim: references inside it are not decoded.
                    if (! open.empty() && startsWith (p, "<![CDATA["))
                    {
                        p += 9;
                        const auto start = p;
                        while (! p.isEmpty() && ! startsWith (p, "]]>"))
                            ++p;

                        if (p.isEmpty())
                            return {};

                        addText (open.back(), juce::String (start, p));
                        p += 3;
                        continue;
                    }

                    // p[1] is safe here: p is on '<', so the next character is at worst the
                    // terminator.
                    if (! open.empty() && p[1] == '/')
                    {
                        // Whatever the end tag names, it closes the innermost
                        // open element, as it always has in this program.
                        if (! skipPast (">"))
                            return {};

                        // The element is closed before it is popped, because close reads from the
                        // stack entry.
                        auto finished = close (open.back());
                        open.pop_back();

                        // The root has closed, so whatever follows in the text is never read.
                        if (open.empty())
                            return finished;

                        open.back().children.push_back (std::move (finished));
                        continue;
                    }

                    // A start tag, one level below the open ones.
                    if ((int) open.size() >= maxNestingDepth)
                        return {};

                    // The check above lets the stack hold at most maxNestingDepth elements. With
                    // 200 open, any further start tag is refused, self-closing or not, before it
                    // is read.
                    ++p;
                    bool selfClosed = false;
                    auto element = readStartTag (selfClosed);
                    if (element == nullptr)
                        return {};

                    // A self-closing root is the whole document.
                    if (! selfClosed)
                        open.push_back ({ std::move (element), {} });
                    else if (open.empty())
                        return element;
                    else
                        open.back().children.push_back (std::move (element));
                }
            }
        };
    }

    std::unique_ptr<juce::XmlElement> parseText (const void* data, size_t numBytes)
    {
        // The size is checked before any byte is scanned.
        if (data == nullptr || numBytes == 0 || numBytes > maxDocumentBytes)
            return {};

        auto* text = static_cast<const char*> (data);

        // Everything after a zero byte is ignored, as a C string would be.
        size_t length = 0;
        while (length < numBytes && text[length] != 0)
            ++length;

        // A leading byte-order mark is allowed.
        if (length >= 3 && (uint8_t) text[0] == 0xef && (uint8_t) text[1] == 0xbb && (uint8_t) text[2] == 0xbf)
        {
            text += 3;
            length -= 3;
        }

        // Invalid UTF-8 is refused here rather than reinterpreted as TextDecoding::decode would.
        if (length == 0 || ! TextDecoding::isValidUtf8 (text, length))
            return {};

        return parseText (juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length)));
    }

    std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
    {
        auto start = text.getCharPointer();
        // Strips a mark that came in as a character, for example from a String built elsewhere.
        if (*start == 0xfeff)
            ++start;

        // The limit applies to the whole text, mark included, measured as UTF-8.
        if (start.isEmpty() || text.getNumBytesAsUTF8() > maxDocumentBytes)
            return {};

        // Copies the text from after the mark; the copy stays alive through readDocument, as
        // Reader requires.
        const juce::String body (start);
        return Reader (body).readDocument();
    }

    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        // The size is checked before loading, so a large file is never read into memory.
        if (file.getSize() > (juce::int64) maxDocumentBytes || ! file.loadFileAsData (bytes))
            return {};

        return parseText (bytes.getData(), bytes.getSize());
    }

    juce::Result write (const juce::XmlElement& xml, const juce::File& target)
    {
        // An empty juce::File has no path to write to.
        if (target == juce::File())
            return juce::Result::fail ("The name cannot be used for a file.");

        juce::MemoryOutputStream text;
        // The whole document is serialised into memory first, so the byte overload can measure the
        // result against a known length.
        xml.writeTo (text, juce::XmlElement::TextFormat());
        return write (text.getData(), text.getDataSize(), target);
    }

    juce::Result write (const void* data, size_t numBytes, const juce::File& target)
    {
        if (target == juce::File())
            return juce::Result::fail ("The name cannot be used for a file.");

        if (target.isDirectory())
            return juce::Result::fail ("A folder of that name is in the way.");

        // The temporary file sits beside the target, hidden. JUCE's TemporaryFile deletes it when
        // it goes out of scope, so every early return below leaves no leftover.
        const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        // Example: "The file could not be created (Access denied)." with a reason, or "The file
        // could not be created." without one.
        auto failed = [] (const juce::String& what, const juce::Result& status)
        {
            return juce::Result::fail (status.failed() && status.getErrorMessage().isNotEmpty()
                                           ? what + " (" + status.getErrorMessage() + ")."
                                           : what + ".");
        };

        {
            // The inner scope closes the stream before the size is measured and the file is moved.
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk())
                return failed ("The file could not be created", out.getStatus());

            if (numBytes > 0 && ! out.write (data, numBytes))
                return failed ("The file could not be written", out.getStatus());

            out.flush();

            if (out.getStatus().failed())
                return failed ("The file could not be written", out.getStatus());
        }

        // The stream does not report a short write (a full disk, a size
        // limit), so the result is measured.
        if (temporary.getFile().getSize() != (juce::int64) numBytes)
            return juce::Result::fail ("Only " + juce::String (temporary.getFile().getSize()) + " of "
                                       + juce::String ((juce::int64) numBytes)
                                       + " bytes could be written; the disk may be full.");

        // Only now is the old file replaced; every failure above leaves it untouched.
        if (! temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("The written file could not take the place of the old one.");

        return juce::Result::ok();
    }
}
