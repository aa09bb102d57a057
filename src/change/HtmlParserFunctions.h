/*
 * Defines the table a lease points to; the pointer types must match libxml2's own declarations,
 * because the symbols are found by name and cast, which no compiler checks.
 */
#pragma once

#include "change/HtmlLibrary.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

namespace HtmlLibrary {

// The parser's functions that the readable text uses.
struct Functions {
    void (*InitParser)();
    void (*CleanupParser)();
    htmlParserCtxtPtr (*CreateMemoryParserCtxt)(const char* buffer, int size);
    int (*CtxtUseOptions)(htmlParserCtxtPtr context, int options);
    int (*SwitchEncoding)(xmlParserCtxtPtr context, xmlCharEncoding encoding);
    int (*ParseDocument)(htmlParserCtxtPtr context);
    void (*FreeDoc)(xmlDocPtr document);
    void (*FreeParserCtxt)(htmlParserCtxtPtr context);
};

} // namespace HtmlLibrary
