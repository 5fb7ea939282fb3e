/*
 * Runs the open panel against the platform's modal responder. It shows an alert-styled panel that
 * describes the message, directory and allowed kinds, then asks the responder for an answer. The
 * answer is checked in order: Cancel, then the Open button with an existing path, then
 * regular-file status when required, then the allowed types, and only then is the path stored.
 * Every refusal is reported through unanswered() and ends in kModalResponseAbort, and the panel
 * closes on every return after it is shown.
 */
#include "ui/OpenPanel.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "ui/Alert.h"
#include "kit/RegularFile.h"
#include "kit/RunLoop.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace kit {

long OpenPanel::runModal() {
    // This is cleared first so a failed or cancelled run never leaves the previous choice in
    // path().
    path_.reset();
    auto& app = Application::shared();
    auto* r = app.platform() ? app.platform()->modalResponder.get() : nullptr;
    if (!r) return kModalResponseAbort;
    // On screen while the person chooses: drawn like an alert.
    auto look = Alert::make();
    look->setAlertStyle(AlertStyle::informational);
    look->setMessageText(message.empty() ? "Open" : message);
    // With directory "/tmp" and types {"app", "png"}, details reads "In /tmp — kinds:
    // applications, .png".
    std::string details = directory.empty() ? "" : "In " + directory;
    if (!allowedFileTypes.empty()) {
        details += details.empty() ? "Kinds: " : " \u2014 kinds: ";
        for (std::size_t i = 0; i < allowedFileTypes.size(); ++i)
            details += (i ? ", " : "") + (allowedFileTypes[i] == "app" ? std::string("applications") : "." + allowedFileTypes[i]);
    }
    look->setInformativeText(details);
    look->addButton("Open");
    look->addButton("Cancel");
    look->showModalPanel();
    // This gives the main run loop one pass after the panel is shown, before the responder is
    // asked.
    RunLoop::main().runOnce();
    // Closes the panel on every return below, the refusals included.
    struct Closer {
        std::shared_ptr<Alert> alert;
        ~Closer() { alert->closeModalPanel(); }
    } closer{look};

    platform::ModalPrompt p;
    p.kind = platform::ModalPrompt::Kind::openPanel;
    p.window = look->window() ? look->window()->windowNumber() : 0;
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
    if (regularFilesOnly) {
        // Looked at without reading it or waiting on it.
        const RegularFile file = checkRegularFile(answer->path, SIZE_MAX);
        if (file.status == RegularFile::Status::notRegular || file.status == RegularFile::Status::missing) {
            r->unanswered(p, "the open panel offers files only, not \"" + answer->path + "\": " + file.error);
            return kModalResponseAbort;
        }
    }
    if (!allowedFileTypes.empty()) {
        const bool isApp = r->isApplicationBundle(answer->path);
        const auto dot = answer->path.rfind('.');
        // The extension is the text after the last dot: "pic.PNG" gives "PNG", which sameExtension
        // matches to the type "png".
        const std::string extension = dot == std::string::npos ? "" : answer->path.substr(dot + 1);
        // Extensions match whatever their case ("PNG" is a "png").
        const auto sameExtension = [&](const std::string& t) {
            return t.size() == extension.size() &&
                   std::equal(t.begin(), t.end(), extension.begin(), [](unsigned char a, unsigned char b) {
                       return std::tolower(a) == std::tolower(b);
                   });
        };
        const bool allowed = std::any_of(allowedFileTypes.begin(), allowedFileTypes.end(), [&](const std::string& t) {
            // The type "app" is judged by the responder's bundle check, not by the extension.
            return t == "app" ? isApp : sameExtension(t);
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
