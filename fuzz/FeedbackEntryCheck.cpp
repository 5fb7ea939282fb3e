// What a person types into the feedback form's name and address fields: any
// bytes, of any length, are answered without harm. Short texts are also
// checked against the address pattern run by the standard library's matcher
// (whose recursion is safe at these lengths), so the linear check keeps the
// pattern's meaning exactly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "support/FeedbackEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool email = tuckaway::isAcceptableFeedbackEmail(text);
    const bool name = tuckaway::isAcceptableFeedbackName(text);
    const std::size_t characters = tuckaway::feedbackCharacterCount(text);
    if (characters > size) std::abort();
    if (text.empty() && !(email && name && characters == 0)) std::abort();
    if (name != (text.empty() || (characters >= 3 && characters <= 32))) std::abort();
    if (!text.empty() && size <= 256) {
        static const std::regex pattern("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
        if (email != std::regex_match(text, pattern)) std::abort();
    }
    return 0;
}
