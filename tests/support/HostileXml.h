#pragma once

#include <string>

namespace rebondo::test
{
    // Ways of opening one nesting level while hiding it from a count that
    // looks only at "<", "</" and "/>": each opener holds one close mark
    // where a real parser sees none (inside an attribute value, in text, in
    // a comment, in a CDATA section).
    enum class Disguise
    {
        closeMarkInAttribute,    // <a v="/>">
        endTagInAttribute,       // <a v="</b>">
        closeMarkInText,         // <a>/>
        endTagInComment,         // <a><!--</b>-->
        endTagInCData,           // <a><![CDATA[</b>]]>
        mixed                    // all of the above in turn
    };

    // A document of about `bytes` bytes whose root element `rootTag` holds a
    // chain of nested elements as deep as the size allows (some tens of
    // thousands of levels), every level opened in the given disguise.
    inline std::string hiddenDeepNesting (const std::string& rootTag, Disguise disguise, size_t bytes = 1024 * 1024)
    {
        static const char* const openers[] = { "<a v=\"/>\">", "<a v=\"</b>\">", "<a>/>", "<a><!--</b>-->", "<a><![CDATA[</b>]]>" };
        const std::string close = "</a>";

        std::string opening, closing;
        for (size_t level = 0; opening.size() + closing.size() < bytes; ++level)
        {
            const auto kind = disguise == Disguise::mixed ? level % 5 : (size_t) disguise;
            opening += openers[kind];
            closing += close;
        }

        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + ">" + opening + closing + "</" + rootTag + ">\n";
    }
}
