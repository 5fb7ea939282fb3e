#include "ui/OpenPanel.h"

#include <algorithm>

#include "ui/Alert.h"
#include "ui/Application.h"

namespace kit {

long OpenPanel::runModal() {
    path_.reset();
    auto& app = Application::shared();
    auto* r = app.platform() ? app.platform()->modalResponder.get() : nullptr;
    if (!r) return kModalResponseAbort;
    platform::ModalPrompt p;
    p.kind = platform::ModalPrompt::Kind::openPanel;
    p.message = message;
    p.buttons = {"Open", "Cancel"};
    p.directory = directory;
    p.allowedFileTypes = allowedFileTypes;
    auto answer = r->answer(p);
    if (!answer) {
        r->unanswered(p, "an open panel was shown with no answer queued (queue `answer open PATH` or `answer Cancel`)");
        return kModalResponseAbort;
    }
    if (answer->button == "Cancel") {
        r->answered(p, *answer, kModalResponseCancel);
        return kModalResponseCancel;
    }
    if (answer->button != "Open" || answer->path.empty() || !r->fileExists(answer->path)) {
        r->unanswered(p, "the open panel cannot open \"" + answer->path + "\": no such file or application");
        return kModalResponseAbort;
    }
    if (!allowedFileTypes.empty()) {
        const bool isApp = r->isApplicationBundle(answer->path);
        const auto dot = answer->path.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : answer->path.substr(dot + 1);
        const bool allowed = std::any_of(allowedFileTypes.begin(), allowedFileTypes.end(), [&](const std::string& t) {
            return t == "app" ? isApp : t == extension;
        });
        if (!allowed) {
            r->unanswered(p, "the open panel does not accept \"" + answer->path + "\" (not of the allowed types)");
            return kModalResponseAbort;
        }
    }
    path_ = answer->path;
    r->answered(p, *answer, kModalResponseOK);
    return kModalResponseOK;
}

}  // namespace kit
