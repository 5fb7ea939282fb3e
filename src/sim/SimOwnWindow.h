#pragma once
// One of our own windows as the simulated window server keeps it: an entry
// of the desktop's window table (Window::own) in the one stack. Holds the
// desktop weakly, since the window's content provider may hold this object.

#include <memory>

#include "platform/OwnWindow.h"

namespace sim {

class Desktop;

class SimOwnWindow final : public platform::OwnWindow {
public:
    SimOwnWindow(std::weak_ptr<Desktop> desktop, platform::WindowNumber number);
    ~SimOwnWindow() override;

    platform::WindowNumber number() const override { return number_; }
    kit::Rect frame() const override;
    void setFrame(const kit::Rect& frame) override;
    std::int32_t level() const override;
    void setLevel(std::int32_t level) override;
    double alpha() const override;
    void setAlpha(double alpha) override;
    void setOpaque(bool opaque) override;
    void setHasShadow(bool hasShadow) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void setTitle(std::string title) override;
    void order(platform::WindowOrderingMode mode, platform::WindowNumber relativeTo) override;
    bool isOrderedIn() const override;
    bool setParentWindow(platform::WindowNumber parent) override;
    bool isOnScreen() const override;
    void orderFrontOnItsSpace() override;
    void setContent(std::shared_ptr<const kit::Bitmap> content) override;
    void setContentProvider(ContentProvider provider) override;
    void setFrameHandler(FrameHandler handler) override;
    void close() override;
    bool isClosed() const override;

private:
    std::shared_ptr<Desktop> live() const;

    std::weak_ptr<Desktop> desktop_;
    platform::WindowNumber number_;
};

}  // namespace sim
