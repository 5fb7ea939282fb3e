#pragma once
// The window server of the simulated desktop: the window list over the
// desktop's one stack (applications' windows and ours), window numbers,
// hit-testing, and the registration of our own windows. Images are made by
// the desktop's imageMaker (the renderer); without one createImage answers
// null.

#include <memory>

#include "platform/WindowServer.h"

namespace sim {

class Desktop;

class SimWindowServer final : public platform::WindowServer {
public:
    explicit SimWindowServer(std::shared_ptr<Desktop> desktop);

    std::vector<platform::WindowInfo> windowList(std::uint32_t options,
                                                 platform::WindowNumber relativeTo) const override;
    std::vector<platform::WindowNumber> windowNumbers(std::uint32_t options) const override;
    std::shared_ptr<const kit::Bitmap> createImage(std::optional<kit::Rect> screenBounds, std::uint32_t listOptions,
                                                   platform::WindowNumber relativeTo,
                                                   std::uint32_t imageOptions) override;
    std::shared_ptr<const kit::Bitmap> createImageAtScale(std::optional<kit::Rect> screenBounds,
                                                          std::uint32_t listOptions, platform::WindowNumber relativeTo,
                                                          double pixelsPerPoint) override;
    platform::WindowNumber windowNumberAt(kit::Point point, platform::WindowNumber belowWindow) const override;
    std::shared_ptr<platform::OwnWindow> createWindow(const platform::OwnWindowConfiguration& configuration) override;

private:
    std::shared_ptr<Desktop> desktop_;
};

// The window numbers that list options select, front to back, with the
// desktop's lock held (shared with the renderer's images).
std::vector<platform::WindowNumber> selectWindows(const Desktop& desktop, std::uint32_t options,
                                                  platform::WindowNumber relativeTo);

}  // namespace sim
