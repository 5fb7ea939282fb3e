#pragma once
// The person in front of a modal prompt: an alert run modally, a sheet on a
// window, an open panel. The window toolkit puts the prompt on screen and
// asks for the person's answer here.
//
// On a real desktop the answer is the person's click in the prompt's window;
// the simulated desktop takes it from the answers that a script queued (the
// `answer` command). A modal run cannot wait for an answer that will never
// come: when none is ready, the run ends at once with no answer, and the
// responder reports the prompt (the script stops with an error). A sheet may
// wait: it stays on its window, and the toolkit asks again when the responder
// says that a new answer is ready. A modal window of our own (a form with
// its own controls) is worked by the person while its run waits: the run
// lets the person act (on the simulated desktop: the script's next
// commands) until its window gives the answer or nothing more can come.
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Identifiers.h"

namespace platform {

struct ModalPrompt {
    enum class Kind { alert, sheet, openPanel };
    Kind kind = Kind::alert;
    // The prompt's own window, and for a sheet the window it is attached to.
    WindowNumber window = 0;
    WindowNumber parentWindow = 0;
    std::string message;
    std::string informativeText;
    // Button titles, left to right as the prompt numbers them (the first is
    // the default button).
    std::vector<std::string> buttons;
    bool showsSuppressionButton = false;
    std::string suppressionTitle;
    // Open panels: the folder shown first, and the file extensions that may
    // be chosen (empty: any file; "app": application bundles).
    std::string directory;
    std::vector<std::string> allowedFileTypes;
};

struct ModalAnswer {
    // The title of the button pressed ("OK"/"Open" or "Cancel" for a panel).
    std::string button;
    // Whether the suppression check box is ticked when the button is pressed.
    bool suppress = false;
    // Open panels: the path chosen.
    std::string path;
    // A form with a text field for the person's words: what they type into
    // it before pressing the button (empty: nothing typed).
    std::string text;
};

class ModalResponder {
public:
    virtual ~ModalResponder() = default;

    // The person's answer to a prompt that is on screen now, or nothing when
    // none is ready.
    virtual std::optional<ModalAnswer> answer(const ModalPrompt& prompt) = 0;
    // A modal run found no answer (or an answer it cannot take: the reason
    // says which) and ended without one.
    virtual void unanswered(const ModalPrompt& prompt, const std::string& reason) = 0;
    // The prompt closed with that answer and the response code it gave.
    virtual void answered(const ModalPrompt& prompt, const ModalAnswer& answer, long response) = 0;
    // A modal run of one of our windows, with no answer ready, lets the
    // person work that window: runs what the person does next (a click, a
    // key, typed text, a wait) and answers true; false when nothing more can
    // come now (the run then ends without an answer). The run asks again
    // after every act until its window has answered.
    virtual bool letPersonAct(const ModalPrompt& prompt) = 0;
    // Called (on the main run loop) whenever a new answer becomes ready, so
    // that waiting sheets can ask again. One handler; null removes it.
    virtual void setAnswerReadyHandler(std::function<void()> handler) = 0;
    // Whether a path names something the open panel can show, and whether it
    // is an application bundle.
    virtual bool fileExists(const std::string& path) const = 0;
    virtual bool isApplicationBundle(const std::string& path) const = 0;
};

}  // namespace platform
