#pragma once
// The thumbnail grid of one screen: the part of the screen that cells may
// fill (the screen's frame less the margins and 22 points at the top) and
// the grid's spaces, one per desktop space that has thumbnails, each under
// its identifier. The grid owns its spaces.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kit/Geometry.h"
#include "platform/Screens.h"

namespace tuckaway {

class ScreenSpace;

class ScreenGrid {
    struct Passkey {};

public:
    using SpacesDict = std::map<std::string, std::shared_ptr<ScreenSpace>>;

    // The grid of a screen, with one new space in spacesDict.
    static std::shared_ptr<ScreenGrid> create(const platform::Screen& withScreen);

    explicit ScreenGrid(Passkey);
    ~ScreenGrid();
    ScreenGrid(const ScreenGrid&) = delete;
    ScreenGrid& operator=(const ScreenGrid&) = delete;

    // The screen's "NSScreenNumber".
    std::int64_t screenNo() const { return screenNo_; }
    // Global bottom-left coordinates.
    const kit::Rect& layoutRect() const { return layoutRect_; }
    SpacesDict& spacesDict() { return spacesDict_; }
    const SpacesDict& spacesDict() const { return spacesDict_; }
    // The space with that identifier, or null.
    std::shared_ptr<ScreenSpace> space(const std::string& identifier) const;

private:
    std::int64_t screenNo_ = 0;
    kit::Rect layoutRect_;
    SpacesDict spacesDict_;
};

}  // namespace tuckaway
