#pragma once
// A typed wrapper over the accessibility interface: one element together with
// the service that answers for it, with typed reads.
//
//     auto app = UIElement::application(platform.accessibility, pid);
//     if (!app) return;  // could not be made
//     AXResult<UIElement> window = app->elementAttribute(kAXFocusedWindowAttribute);
//     std::optional<std::string> title = window->stringAttribute(kAXTitleAttribute);
//
// Typed reads give "no value" (not a failure) when the attribute holds a value
// of another type. Equality and hashing follow the element reference alone.
// Calls on a null wrapper fail with AXError::invalidUIElement. Same threads as
// Accessibility.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/Geometry.h"
#include "platform/Accessibility.h"

namespace platform {

class UIElement {
public:
    UIElement() = default;
    UIElement(std::shared_ptr<Accessibility> accessibility, AXElement ref)
        : ax_(std::move(accessibility)), ref_(ref) {}

    // The application element of a pid; absent when it cannot be made.
    static std::optional<UIElement> application(const std::shared_ptr<Accessibility>& ax, pid_t pid) {
        if (!ax) return std::nullopt;
        if (auto e = ax->applicationElement(pid)) return UIElement(ax, *e);
        return std::nullopt;
    }
    static UIElement systemWide(const std::shared_ptr<Accessibility>& ax) {
        return ax ? UIElement(ax, ax->systemWideElement()) : UIElement();
    }

    bool isNull() const { return !ax_ || ref_.isNull(); }
    const AXElement& ref() const { return ref_; }
    const std::shared_ptr<Accessibility>& accessibility() const { return ax_; }
    // Another element answered by the same service.
    UIElement wrap(AXElement other) const { return UIElement(ax_, other); }

    AXResult<AXValue> attribute(std::string_view name) const {
        if (isNull()) return AXError::invalidUIElement;
        return ax_->attributeValue(ref_, name);
    }
    AXResult<std::string> stringAttribute(std::string_view name) const {
        return typed<std::string>(name, [](const AXValue& v) { return v.asString(); });
    }
    AXResult<bool> boolAttribute(std::string_view name) const {
        return typed<bool>(name, [](const AXValue& v) { return v.asBool(); });
    }
    AXResult<std::int64_t> integerAttribute(std::string_view name) const {
        return typed<std::int64_t>(name, [](const AXValue& v) { return v.asInteger(); });
    }
    // An integer or a real, as a real.
    AXResult<double> numberAttribute(std::string_view name) const {
        auto r = attribute(name);
        if (r.failed()) return r.error();
        if (!r) return {};
        if (auto* d = r->asReal()) return *d;
        if (auto* i = r->asInteger()) return double(*i);
        return {};
    }
    AXResult<kit::Point> pointAttribute(std::string_view name) const {
        return typed<kit::Point>(name, [](const AXValue& v) { return v.asPoint(); });
    }
    AXResult<kit::Size> sizeAttribute(std::string_view name) const {
        return typed<kit::Size>(name, [](const AXValue& v) { return v.asSize(); });
    }
    AXResult<kit::Rect> rectAttribute(std::string_view name) const {
        return typed<kit::Rect>(name, [](const AXValue& v) { return v.asRect(); });
    }
    AXResult<AXURL> urlAttribute(std::string_view name) const {
        return typed<AXURL>(name, [](const AXValue& v) { return v.asURL(); });
    }
    AXResult<UIElement> elementAttribute(std::string_view name) const {
        auto r = attribute(name);
        if (r.failed()) return r.error();
        if (!r) return {};
        if (auto* e = r->asElement()) return wrap(*e);
        return {};
    }
    // An array attribute's elements (its other entries left out).
    AXResult<std::vector<UIElement>> elementsAttribute(std::string_view name) const {
        auto r = attribute(name);
        if (r.failed()) return r.error();
        if (!r || !r->asArray()) return {};
        std::vector<UIElement> out;
        for (auto& e : r->elements()) out.push_back(wrap(e));
        return out;
    }

    AXResult<std::string> role() const { return stringAttribute(kAXRoleAttribute); }
    AXResult<std::string> subrole() const { return stringAttribute(kAXSubroleAttribute); }
    AXResult<std::string> title() const { return stringAttribute(kAXTitleAttribute); }

    // Several attributes in one request (see Accessibility::attributeValues).
    AXResult<AXAttributeMap> attributes(const std::vector<std::string>& names) const {
        if (isNull()) return AXError::invalidUIElement;
        return ax_->attributeValues(ref_, names);
    }
    AXResult<std::vector<std::string>> attributeNames() const {
        if (isNull()) return AXError::invalidUIElement;
        return ax_->attributeNames(ref_);
    }
    AXResult<bool> isAttributeSettable(std::string_view name) const {
        if (isNull()) return AXError::invalidUIElement;
        return ax_->isAttributeSettable(ref_, name);
    }
    AXError setAttribute(std::string_view name, const AXValue& value) const {
        if (isNull()) return AXError::invalidUIElement;
        return ax_->setAttributeValue(ref_, name, value);
    }
    AXResult<std::vector<std::string>> actionNames() const {
        if (isNull()) return AXError::invalidUIElement;
        return ax_->actionNames(ref_);
    }
    AXError performAction(std::string_view action) const {
        if (isNull()) return AXError::invalidUIElement;
        return ax_->performAction(ref_, action);
    }
    // The deepest element at a global top-left point (see Accessibility).
    AXResult<UIElement> elementAtPosition(float x, float y) const {
        if (isNull()) return AXError::invalidUIElement;
        auto r = ax_->elementAtPosition(ref_, x, y);
        if (r.failed()) return r.error();
        if (!r) return {};
        return wrap(*r);
    }
    AXResult<pid_t> pid() const {
        if (isNull()) return AXError::invalidUIElement;
        return ax_->pid(ref_);
    }

    std::string description() const { return ref_.description(); }

    friend bool operator==(const UIElement& a, const UIElement& b) { return a.ref_ == b.ref_; }

private:
    template <class T, class Get>
    AXResult<T> typed(std::string_view name, Get get) const {
        auto r = attribute(name);
        if (r.failed()) return r.error();
        if (!r) return {};
        if (auto* v = get(*r)) return *v;
        return {};
    }

    std::shared_ptr<Accessibility> ax_;
    AXElement ref_;
};

}  // namespace platform

template <>
struct std::hash<platform::UIElement> {
    std::size_t operator()(const platform::UIElement& e) const noexcept {
        return std::hash<platform::AXElement>{}(e.ref());
    }
};
