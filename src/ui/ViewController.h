#pragma once
// A view controller: holds a view (its tree) and a title. Subclasses set the
// view up in viewDidLoad(), which runs the first time the view is asked for
// through loadViewIfNeeded(), and refresh it in viewWillAppear(), which runs
// each time the view is about to be shown: the window whose content view
// controller it is calls it when it comes on screen (Window.h; not when it
// is only brought forward, nor when it shows again with the application),
// and a tab view's owner when its tab is selected.
//
// Main thread only.

#include <memory>
#include <string>

#include "ui/View.h"

namespace kit {

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    explicit ViewController(std::shared_ptr<View> view) : view_(std::move(view)) {}
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<View> view() const { return view_; }
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool isViewLoaded() const { return loaded_; }
    // Runs viewDidLoad once, when there is a view.
    void loadViewIfNeeded() {
        if (loaded_ || !view_) return;
        loaded_ = true;
        viewDidLoad();
    }
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}

private:
    std::shared_ptr<View> view_;
    std::string title_;
    bool loaded_ = false;
};

}  // namespace kit
