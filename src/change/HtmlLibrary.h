#pragma once

#include <memory>

// libxml2's HTML parser, loaded when a page first needs it and let go when
// nothing holds it any more. Most of the time no watched page changed, and
// the library then costs the program no memory.
namespace HtmlLibrary {

// The parser's functions (HtmlParserFunctions.h).
struct Functions;

// While a Lease lives, the library stays loaded. The parser is set up on the
// thread that loads it and torn down, then unloaded, by whoever drops the
// last lease; parses must not outlive their lease.
using Lease = std::shared_ptr<const Functions>;

// The library, loaded if no lease holds it now. Throws std::runtime_error
// with the loader's reason when it cannot be loaded.
Lease Hold();

// Whether the library is loaded now (for tests and measurements).
bool Loaded();

} // namespace HtmlLibrary
