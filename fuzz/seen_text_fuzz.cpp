// The side file's reader on arbitrary bytes: it never reads out of bounds,
// and whatever it accepts is written back to the same entries.
#include "change/SeenTextFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SeenTextLoad load = SeenTextFile::Parse(bytes);
    if (load.Entries.empty()) {
        return 0;
    }
    const SeenTextLoad again = SeenTextFile::Parse(SeenTextFile::Format(load.Entries));
    if (!again.Note.empty() || again.Entries.size() != load.Entries.size()) {
        std::abort();
    }
    for (size_t i = 0; i < load.Entries.size(); ++i) {
        const SeenTextEntry& a = load.Entries[i];
        const SeenTextEntry& b = again.Entries[i];
        if (a.Key != b.Key || a.Position != b.Position || a.ForLength != b.ForLength ||
            (a.Seen == nullptr) != (b.Seen == nullptr) || (a.Seen && *a.Seen != *b.Seen) ||
            (a.Current == nullptr) != (b.Current == nullptr) ||
            (a.Current && *a.Current != *b.Current) || a.Options != b.Options) {
            std::abort();
        }
    }
    return 0;
}
