/*
 * Opens libxml2 with dlopen on demand and shares one table of its function pointers through a
 * shared_ptr whose deleter closes the library again. Hold returns the live table if there is one;
 * otherwise it loads, resolves and sets up a new one. One mutex covers loading, unloading and the
 * state both use.
 */
#include "change/HtmlParserFunctions.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

#ifndef POSTWARDEN_LIBXML2_SONAME
#define POSTWARDEN_LIBXML2_SONAME "libxml2.so.2"
#endif

namespace HtmlLibrary {

namespace {

std::mutex lock;
// Weak, so that remembering the table does not itself keep the library loaded.
std::weak_ptr<const Functions> current;
// Briefly 2 when a new load begins before the old one's deleter gets the lock.
int loaded = 0; // libraries opened and not closed yet

struct Load : Functions {
    void* Library = nullptr;
};

template <typename Function> void Find(void* library, const char* name, Function& into) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("libxml2 lacks ") + name);
    }
    into = reinterpret_cast<Function>(symbol);
}

// The last lease of one load went. A new load may have begun meanwhile (it
// opened the library once more and found the parser set up): then only
// this load's reference goes.
void Unload(const Functions* functions) {
    // Functions has no virtual destructor, so the delete below needs the full type.
    const auto* load = static_cast<const Load*>(functions);
    // The mutex is not recursive: a last lease must not be dropped while holding it.
    std::lock_guard guard(lock);
    if (current.expired()) {
        load->CleanupParser();
    }
    dlclose(load->Library);
    --loaded;
    delete load;
}

} // namespace

Lease Hold() {
    std::lock_guard guard(lock);
    if (Lease held = current.lock()) {
        return held;
    }
    void* library = dlopen(POSTWARDEN_LIBXML2_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("cannot load libxml2: ") + (why ? why : "unknown"));
    }
    auto functions = std::make_unique<Load>();
    functions->Library = library;
    try {
        Find(library, "xmlInitParser", functions->InitParser);
        Find(library, "xmlCleanupParser", functions->CleanupParser);
        Find(library, "htmlCreateMemoryParserCtxt", functions->CreateMemoryParserCtxt);
        Find(library, "htmlCtxtUseOptions", functions->CtxtUseOptions);
        Find(library, "xmlSwitchEncoding", functions->SwitchEncoding);
        Find(library, "htmlParseDocument", functions->ParseDocument);
        Find(library, "xmlFreeDoc", functions->FreeDoc);
        Find(library, "htmlFreeParserCtxt", functions->FreeParserCtxt);
    } catch (...) {
        // The table frees itself here, but the library handle is a plain pointer.
        dlclose(library);
        throw;
    }
    functions->InitParser();
    ++loaded;
    Lease lease(static_cast<const Functions*>(functions.release()), &Unload);
    current = lease;
    return lease;
}

bool Loaded() {
    std::lock_guard guard(lock);
    return loaded > 0;
}

} // namespace HtmlLibrary
