#pragma once
// A reference to one element of some application's accessibility tree (an
// application, a window, a button, a menu item ...), or the system-wide
// element. A cheap value: copy it freely, compare it, hash it.
//
// The accessibility service hands out the same id for the same element every
// time, so two references denote the same element exactly when they are equal.
// An id stays unique while the process runs, also after its element has gone
// (calls on such a reference fail with AXError::invalidUIElement).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct AXElement {
    std::uint64_t id = 0;  // 0: no element

    bool isNull() const { return id == 0; }
    // "AXElement#42", for log lines.
    std::string description() const { return "AXElement#" + std::to_string(id); }
    friend bool operator==(const AXElement&, const AXElement&) = default;
};

}  // namespace platform

template <>
struct std::hash<platform::AXElement> {
    std::size_t operator()(const platform::AXElement& e) const noexcept { return std::hash<std::uint64_t>{}(e.id); }
};
