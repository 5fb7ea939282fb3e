// Arbitrary bytes through the interface-resource parser: the size and
// nesting bounds, the JSON parse and every check of the descriptions.
// A refused text is reported as one line, at a place inside the text.
// Whatever parses can be made into menus without an owner: only names that
// cannot be resolved may fail, and they fail with the resource's error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/InterfaceResource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kit::ResourceDescription description;
    try {
        description = kit::parseInterfaceResource(text, "Fuzz");
    } catch (const kit::InterfaceResourceError& error) {
        if (error.kind() != kit::InterfaceResourceError::Kind::malformed) std::abort();
        // The report is one line, and a fault in the text lies inside it.
        const std::string line = error.diagnostic();
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();
        const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
        if (error.line() < 0 || error.line() > lines || (error.line() > 0 && error.column() < 1)) std::abort();
        return 0;
    }
    kit::InterfaceResource resource(std::move(description));
    for (const auto& menu : resource.description().menus) {
        try {
            auto made = resource.instantiateMenu(menu.identifier, nullptr);
            if (!made) std::abort();
        } catch (const kit::InterfaceResourceError& error) {
            if (error.kind() == kit::InterfaceResourceError::Kind::malformed) std::abort();
        }
    }
    return 0;
}
