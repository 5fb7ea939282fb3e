// Modal runs of our own windows: activation, an answer queued in advance, a
// person working the window's own controls while the run waits (clicks,
// typing, a check box), clicks on our other windows refused, and a run that
// nothing answers ending within its limit instead of hanging.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "UiFixture.h"
#include "kit/Clock.h"
#include "sim/SimModalResponder.h"
#include "ui/Alert.h"
#include "ui/Button.h"
#include "ui/TextField.h"

namespace uitest {
namespace {

using kit::Point;
using kit::Rect;

// Fixture with two titled windows. The form is the one run modally: its Send button stops the run
// and its Cancel button aborts it. The other window has a button that counts its clicks, so a test
// can check whether clicks reach it during a run.
class ModalWindowTest : public UiFixture {
protected:
    ModalWindowTest() {
        form = makeWindow(Rect{300, 300, 400, 200}, unsigned(kit::windowStyleTitled));
        form->setTitle("Report");
        auto content = std::make_shared<kit::View>(Rect{0, 0, 400, 200});
        form->setContentView(content);
        words = kit::TextField::editableField({20, 120, 360, 24}, "");
        box = kit::Button::checkBox({20, 80, 200, 20}, "Include details");
        send = std::make_shared<kit::Button>(Rect{280, 20, 100, 30}, "Send");
        cancel = std::make_shared<kit::Button>(Rect{170, 20, 100, 30}, "Cancel");
        for (const auto& v : std::vector<std::shared_ptr<kit::View>>{words, box, send, cancel}) content->addSubview(v);
        // stopModal makes the run return kModalResponseStop and abortModal makes it return
        // kModalResponseAbort; the tests tell how a run ended by these two codes.
        send->setAction("send:", [](kit::Control&) { kit::Application::shared().stopModal(); });
        cancel->setAction("cancel:", [](kit::Control&) { kit::Application::shared().abortModal(); });

        other = makeWindow(Rect{20, 20, 200, 150}, unsigned(kit::windowStyleTitled));
        auto otherContent = std::make_shared<kit::View>(Rect{0, 0, 200, 150});
        other->setContentView(otherContent);
        otherButton = std::make_shared<kit::Button>(Rect{20, 20, 100, 30}, "Elsewhere");
        // The lambda captures this so that otherClicks counts every click the other window's
        // button accepts.
        otherButton->setAction("elsewhere:", [this](kit::Control&) { ++otherClicks; });
        otherContent->addSubview(otherButton);
        // The other window is put on screen and time is settled before any test starts a run, so
        // its button is already there to be clicked.
        other->orderFront();
        time.settle();
    }

    sim::SimModalResponder& responder() {
        // The platform's modal responder is cast to the simulated one, which gives access to its
        // answer queue, person handler, shown records and reported errors.
        return *std::dynamic_pointer_cast<sim::SimModalResponder>(platform->modalResponder);
    }
    // Builds the prompt for a run: Send and Cancel, in that order, are the buttons the responder
    // offers, and words is where an answer's text is put. idleLimit is how long a run may wait
    // with no answer; it defaults to 600 and is 30 where a test waits out the limit.
    kit::Application::ModalSession session(double idleLimit = 600) {
        kit::Application::ModalSession s;
        s.message = "Something happened";
        s.buttons = {send, cancel};
        s.answerTextField = words;
        s.idleLimit = idleLimit;
        return s;
    }
    Point centre(const kit::Window& w, const kit::View& v) const {
        // The view's centre is converted with a null target view into the window's coordinates and
        // then shifted by the window frame's origin. For example, words centred at (200, 132) in a
        // form at (300, 300) gives the point (500, 432).
        const Point p = v.convertPointToView({v.bounds().midX(), v.bounds().midY()}, nullptr);
        return {w.frame().minX() + p.x, w.frame().minY() + p.y};
    }
    void typeText(const std::string& text) {
        // A space is sent as the key named "space" and every other character as itself. The ASSERT
        // only leaves typeText, so a failed key stops the typing but not the test.
        for (char c : text) ASSERT_TRUE(user->key(std::string_view(c == ' ' ? std::string("space") : std::string(1, c))).ok());
        time.settle();
    }

    std::shared_ptr<kit::Window> form, other;
    std::shared_ptr<kit::TextField> words;
    std::shared_ptr<kit::Button> box, send, cancel, otherButton;
    int otherClicks = 0;
};

TEST_F(ModalWindowTest, AQueuedAnswerTypesItsWordsAndClicksTheButtonOfItsTitle) {
    responder().enqueue({"Send", false, {}, "It stopped."});
    time.settle();
    // The application starts inactive, so the isActive check after the run shows that the run
    // itself activated it.
    EXPECT_FALSE(app().isActive());
    EXPECT_EQ(app().runModalForWindow(form, session()), kit::kModalResponseStop);
    EXPECT_EQ(words->stringValue(), "It stopped.");
    EXPECT_TRUE(app().isActive());
    EXPECT_EQ(app().modalWindow(), nullptr);
    ASSERT_FALSE(responder().shown().empty());
    const auto& shown = responder().shown().back();
    EXPECT_EQ(shown.prompt.message, "Something happened");
    EXPECT_EQ(shown.prompt.buttons, (std::vector<std::string>{"Send", "Cancel"}));
    ASSERT_TRUE(shown.answer);
    EXPECT_EQ(shown.response, kit::kModalResponseStop);

    // A title that is no button of the window: ended at once, reported.
    responder().enqueue({"Maybe", false, {}});
    time.settle();
    // An answer naming "Maybe", which is not among the session's buttons, ends the run with Abort
    // and is reported as an error.
    EXPECT_EQ(app().runModalForWindow(form, session()), kit::kModalResponseAbort);
    auto error = responder().takeError();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("no button \"Maybe\""), std::string::npos) << *error;
}

TEST_F(ModalWindowTest, WithoutAnAnswerThePersonWorksTheWindowAndOtherWindowsRefuseClicks) {
    // The person's acts, one per turn, while the run waits.
    std::vector<std::function<void()>> acts = {
        [&] { click(centre(*form, *words)); },
        [&] { typeText("it froze"); },
        [&] { click(centre(*form, *box)); },
        [&] { click(centre(*other, *otherButton)); },
        [&] { click(centre(*form, *box)); },
        [&] { click(centre(*form, *box)); },
        [&] { click(centre(*form, *send)); },
    };
    // turn picks the act for each call of the handler. Once every act is used the handler returns
    // false, which tells the responder the person has nothing more to do.
    std::size_t turn = 0;
    std::vector<bool> keyDuringRun;
    responder().setPersonHandler([&](const platform::ModalPrompt& prompt) {
        EXPECT_EQ(prompt.message, "Something happened");
        if (turn == acts.size()) return false;
        // Each entry records, just before its act, whether the form was key while the application
        // was active.
        keyDuringRun.push_back(form->isKeyWindow() && app().isActive());
        // The check box is clicked three times, going off to on, on to off and off to on, so it
        // ends on. The click on the other window falls between those clicks and must not be
        // counted.
        acts[turn++]();
        return true;
    });
    EXPECT_EQ(app().runModalForWindow(form, session()), kit::kModalResponseStop);
    // The handler is cleared so that no later run calls lambdas that capture this test's locals.
    responder().setPersonHandler({});
    EXPECT_EQ(turn, acts.size());
    EXPECT_EQ(keyDuringRun, std::vector<bool>(acts.size(), true));
    EXPECT_EQ(words->stringValue(), "it froze");
    EXPECT_EQ(box->state(), kit::ControlState::on);
    EXPECT_EQ(otherClicks, 0);
    EXPECT_FALSE(responder().takeError());
    ASSERT_TRUE(responder().shown().back().answer);
    EXPECT_EQ(responder().shown().back().answer->button, "Send");
    EXPECT_EQ(responder().shown().back().answer->text, "it froze");

    // After the run the other window takes clicks again.
    click(centre(*other, *otherButton));
    EXPECT_EQ(otherClicks, 1);
}

// A window kept for its next showing: closing it only orders it out.
class KeptWindow : public kit::Window {
public:
    using kit::Window::Window;
    // Closing only orders the window out, so isClosed stays false and the same window can be run
    // again later in the test.
    void close() override { orderOut(); }
};

TEST_F(ModalWindowTest, ClosingTheWindowEndsItsRunAsCancelWouldHidingUsDoesNot) {
    auto kept = makeWindow<KeptWindow>(Rect{300, 300, 400, 200},
                                       unsigned(kit::windowStyleTitled | kit::windowStyleClosable));
    kept->setTitle("Report");
    auto closeButton = kept->standardWindowButton(kit::WindowButton::close);
    ASSERT_TRUE(closeButton);
    std::vector<std::function<void()>> acts = {
        [&] { app().hide(); },
        [&] { app().unhide(); },
        [&] { click(centre(*kept, *closeButton)); },
    };
    std::size_t turn = 0;
    std::vector<bool> shownDuringRun;
    responder().setPersonHandler([&](const platform::ModalPrompt&) {
        if (turn == acts.size()) return false;
        // Visibility is recorded before each act: shown before the hide, hidden before the unhide,
        // and shown again before the close click.
        shownDuringRun.push_back(kept->isVisible());
        acts[turn++]();
        return true;
    });
    // The close button ends the run with Abort, the same code the Cancel button gives.
    EXPECT_EQ(app().runModalForWindow(kept, session()), kit::kModalResponseAbort);
    responder().setPersonHandler({});
    // Hidden and shown again, the run went on; the close button ended it.
    EXPECT_EQ(turn, acts.size());
    EXPECT_EQ(shownDuringRun, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(kept->isVisible());
    EXPECT_FALSE(kept->isClosed());
    EXPECT_EQ(app().modalWindow(), nullptr);
    EXPECT_FALSE(responder().takeError());

    // Every window takes clicks again, and the window runs modally again.
    click(centre(*other, *otherButton));
    EXPECT_EQ(otherClicks, 1);
    responder().enqueue({"Send", false, {}, ""});
    time.settle();
    EXPECT_EQ(app().runModalForWindow(kept, session()), kit::kModalResponseStop);
}

TEST_F(ModalWindowTest, ARunNothingAnswersEndsAtItsLimitOrWhenSomethingElseEndsIt) {
    // A timer of the application ends it with its own code.
    kit::RunLoop::main().scheduleTimer(2.0, [] { kit::Application::shared().stopModalWithCode(7); });
    const double start = kit::now();
    EXPECT_EQ(app().runModalForWindow(form, session(30)), 7);
    // The run returns when the timer fires, exactly 2.0 seconds after it started and well before
    // the 30-second limit.
    EXPECT_DOUBLE_EQ(kit::now() - start, 2.0);
    EXPECT_FALSE(responder().takeError());

    // Nothing at all: the limit ends it unanswered, and it is reported.
    const double again = kit::now();
    EXPECT_EQ(app().runModalForWindow(form, session(30)), kit::kModalResponseAbort);
    // With no timer, no answer and no handler, the run ends at its 30-second limit.
    EXPECT_DOUBLE_EQ(kit::now() - again, 30.0);
    auto error = responder().takeError();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("none came"), std::string::npos) << *error;
    // The person ran out of acts after one: the same end.
    int acts = 0;
    responder().setPersonHandler([&](const platform::ModalPrompt&) {
        // The first call clicks the check box and returns true; the second call finds acts above
        // zero and returns false, which leaves acts at 2.
        if (acts++ > 0) return false;
        click(centre(*form, *box));
        return true;
    });
    EXPECT_EQ(app().runModalForWindow(form, session(30)), kit::kModalResponseAbort);
    responder().setPersonHandler({});
    EXPECT_EQ(acts, 2);
    // Running out of acts is reported as an error, just like a run that got no answer at all.
    EXPECT_TRUE(responder().takeError());
}

}  // namespace
}  // namespace uitest
