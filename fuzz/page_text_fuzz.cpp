// StripTags and PageChanged on arbitrary bytes: the first byte splits the
// input into a new and an old text.
#include "monitor/PageText.h"
#include "support/StripTagsModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t split = data[0] % size;
    std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string old = page.substr(0, split);
    const std::string expected = StripTagsModel(page);
    StripTags(page);
    if (page != expected) {
        std::abort();
    }
    if (PageChanged(page, page, 5, 5) || PageChanged(old, page, 5, 5) != PageChanged(page, old, 5, 5)) {
        std::abort();
    }
    return 0;
}
