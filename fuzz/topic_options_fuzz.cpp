// A topic's options as read from a file, and its rules on any page: the
// reader takes whatever it accepts back from its own writing unchanged,
// and filtering and deciding never fail, whatever the pattern and the page.
// The input is the options' text, then a NUL, then the page.
#include "topics/TopicOptions.h"
#include "topics/TopicRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);
    const std::string page(nul == std::string_view::npos ? "" : input.substr(nul + 1));

    std::string why;
    const std::optional<TopicOptions> options = TopicOptions::FromText(text, &why);
    if (!options) {
        if (why.empty()) {
            std::abort(); // a refusal always says why
        }
        return 0;
    }
    const std::optional<TopicOptions> again = TopicOptions::FromText(options->ToText());
    if (!again || *again != *options) {
        std::abort();
    }
    const auto rules = TopicRules::Make(*options);
    if (!rules) {
        return options->IsDefault() ? 0 : (std::abort(), 0);
    }
    std::string filtered = page;
    rules->Filter(filtered);
    if (filtered.size() > page.size() * 3) {
        std::abort(); // only bytes of the page, re-encoded, ever come out
    }
    rules->Alerts(filtered, page);
    rules->Alerts(page, filtered);
    return 0;
}
