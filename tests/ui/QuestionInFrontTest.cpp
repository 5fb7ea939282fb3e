// A question of ours is asked where the person sees it: an alert run
// modally, the open panel and a window run modally, asked while we are
// hidden, behind another application or with our windows on another space,
// find us active and shown, their window on screen on the current space in
// front of every window of ours (a floating one above the modal-panel level
// too) at the moment they take their answer; our windows hidden with us come
// back behind the question, and a menu left open closes. The responder's
// record of a prompt counts it as seen only in that state.

#include <string>
#include <vector>

#include "UiFixture.h"
#include "sim/SimModalResponder.h"
#include "ui/Alert.h"
#include "ui/Button.h"
#include "ui/OpenPanel.h"
#include "ui/Sheet.h"

namespace uitest {
namespace {

using kit::Rect;
using kit::Window;

constexpr std::int32_t kFloatingLayer = 16;  // where floating strips stand

sim::DesktopDescription withTwoSpaces() {
    auto d = desktopDescription();
    d.spaces = {platform::Space{1, "Desktop 1"}, platform::Space{2, "Desktop 2"}};
    return d;
}

// What the person sees at the moment a question takes its answer.
struct AtTheAnswer {
    bool taken = false;
    bool active = false;
    bool hidden = true;
    bool onScreen = false;
    // The front-most window of ours on screen is the question's.
    bool inFront = false;
    platform::SpaceId space = 0;
};

// A view that pops up a menu on a right click.
class MenuView : public kit::View {
public:
    using View::View;
    std::shared_ptr<kit::Menu> menuForEvent(const kit::Event&) override { return menu; }
    std::shared_ptr<kit::Menu> menu;
};

class QuestionInFrontTest : public UiFixture {
public:
    QuestionInFrontTest() : UiFixture(withTwoSpaces()) {
        palette = makeWindow(Rect{300, 300, 700, 400}, kit::windowStyleTitled | kit::windowStyleClosable);
        palette->setTitle("Palette");
        // Borderless, on the floating layer, over the whole screen: nothing
        // of ours stands before it unless it rises above that layer.
        strip = makeWindow(Rect{0, 0, 1440, 878}, unsigned(kit::windowStyleBorderless));
        strip->setLevel(kFloatingLayer);
        stripView = std::make_shared<MenuView>(Rect{0, 0, 1440, 878});
        strip->setContentView(stripView);
        backToDesktopOne();
    }

    // Our windows on Desktop 1, shown and active, the palette key.
    void backToDesktopOne() {
        ASSERT_TRUE(desktop->switchSpace(1));
        app().unhide();
        app().activate(true);
        palette->makeKeyAndOrderFront();
        strip->orderFront();
        time.wait(0.5);
    }
    void hideUs() {
        app().hide();
        time.wait(0.5);
    }
    void behindTheEditor() {
        desktop->activate(kEditor);
        time.wait(0.5);
    }
    void onTheOtherSpace() {
        ASSERT_TRUE(desktop->switchSpace(2));
        time.wait(0.5);
    }

    sim::SimModalResponder& responder() {
        return *std::dynamic_pointer_cast<sim::SimModalResponder>(platform->modalResponder);
    }

    // Queues the answer; when a question takes it, records what shows.
    void answerAndLook(const std::string& button) {
        seen = {};
        responder().enqueue({button, false, {}}, [this] {
            const auto number = responder().shown().back().prompt.window;
            seen.taken = true;
            seen.active = app().isActive();
            auto l = desktop->lock();
            const auto* us = desktop->app(kUs);
            seen.hidden = app().isHidden() || !us || us->hidden;
            seen.onScreen = desktop->isOnScreen(number);
            seen.space = desktop->currentSpace();
            for (auto n : desktop->stack()) {
                const auto* w = desktop->window(n);
                if (!w || !w->own || !desktop->isOnScreen(*w)) continue;
                seen.inFront = n == number;
                break;
            }
        });
    }

    long askAlert() {
        auto alert = kit::Alert::make();
        alert->setMessageText("Are you sure?");
        alert->addButton("Quit");
        alert->addButton("Cancel");
        const long response = alert->runModal();
        return response == kit::kAlertSecondButtonReturn ? kit::kModalResponseCancel : kit::kModalResponseAbort;
    }
    long askOpenPanel() {
        kit::OpenPanel panel;
        panel.message = "Choose an application";
        panel.allowedFileTypes = {"app"};
        return panel.runModal();
    }
    // A report run modally, ended by its Cancel button.
    long askReport() {
        report = makeWindow(Rect{500, 350, 400, 200}, unsigned(kit::windowStyleTitled));
        report->setTitle("Report");
        auto content = std::make_shared<kit::View>(Rect{0, 0, 400, 200});
        report->setContentView(content);
        auto cancel = std::make_shared<kit::Button>(Rect{280, 20, 100, 30}, "Cancel");
        cancel->setAction("cancel:", [](kit::Control&) { kit::Application::shared().abortModal(); });
        content->addSubview(cancel);
        kit::Application::ModalSession session;
        session.message = "Send a report?";
        session.buttons = {cancel};
        const long response = app().runModalForWindow(report, session);
        return response == kit::kModalResponseAbort ? kit::kModalResponseCancel : response;
    }

    std::shared_ptr<Window> palette, strip, report;
    std::shared_ptr<MenuView> stripView;
    AtTheAnswer seen;
};

struct State {
    const char* name;
    void (QuestionInFrontTest::*enter)();
};

struct Question {
    const char* name;
    // Asks it, answered "Cancel"; answers kModalResponseCancel when the
    // answer ended it.
    long (QuestionInFrontTest::*ask)();
};

TEST_F(QuestionInFrontTest, EveryQuestionIsAskedActiveShownAndInFrontOfOurs) {
    const State states[] = {
        {"shown and active", nullptr},
        {"hidden", &QuestionInFrontTest::hideUs},
        {"behind another application", &QuestionInFrontTest::behindTheEditor},
        {"on another space", &QuestionInFrontTest::onTheOtherSpace},
    };
    const Question questions[] = {
        {"an alert run modally", &QuestionInFrontTest::askAlert},
        {"the open panel", &QuestionInFrontTest::askOpenPanel},
        {"a window run modally", &QuestionInFrontTest::askReport},
    };
    for (const auto& state : states)
        for (const auto& question : questions) {
            SCOPED_TRACE(std::string(question.name) + ", asked " + state.name);
            backToDesktopOne();
            if (state.enter) (this->*state.enter)();
            const auto space = desktop->currentSpace();

            answerAndLook("Cancel");
            EXPECT_EQ((this->*question.ask)(), kit::kModalResponseCancel);
            ASSERT_TRUE(seen.taken);
            EXPECT_TRUE(seen.active);
            EXPECT_FALSE(seen.hidden);
            EXPECT_TRUE(seen.onScreen);
            EXPECT_TRUE(seen.inFront);
            // The report is made on the current space: nobody is taken to
            // another one for a question.
            EXPECT_EQ(seen.space, space);
            EXPECT_TRUE(responder().shown().back().seen);
            time.wait(0.5);
            // Our windows came back with us; the floating one stands where
            // it stood, and a window run modally is at its own level again.
            EXPECT_FALSE(app().isHidden());
            EXPECT_TRUE(strip->isVisible());
            EXPECT_EQ(strip->level(), kFloatingLayer);
            if (report) {
                EXPECT_EQ(report->level(), platform::kNormalWindowLevel);
                report->close();
                report.reset();
            }
        }
}

TEST_F(QuestionInFrontTest, WindowsHiddenWithUsComeBackBehindTheQuestion) {
    hideUs();
    ASSERT_FALSE(palette->isVisible());

    std::vector<platform::WindowNumber> ours;
    platform::WindowNumber question = 0;
    responder().enqueue({"Cancel", false, {}}, [&] {
        question = responder().shown().back().prompt.window;
        auto l = desktop->lock();
        for (auto n : desktop->stack())
            if (const auto* w = desktop->window(n); w && w->own && desktop->isOnScreen(*w)) ours.push_back(n);
    });
    EXPECT_EQ(askAlert(), kit::kModalResponseCancel);

    // The question first, then the floating window and the palette in their
    // old order.
    EXPECT_EQ(ours, (std::vector<platform::WindowNumber>{question, strip->windowNumber(), palette->windowNumber()}));
}

TEST_F(QuestionInFrontTest, AQuestionClosesTheMenuOpenOverOurWindows) {
    stripView->menu = std::make_shared<kit::Menu>("Tools");
    stripView->menu->addItem(std::make_shared<kit::MenuItem>("Sort", "sort:", [](kit::MenuItem&) {}));
    rightClick({100, 100});
    ASSERT_EQ(app().lastPoppedUpMenu(), stripView->menu);

    answerAndLook("Cancel");
    EXPECT_EQ(askAlert(), kit::kModalResponseCancel);
    EXPECT_TRUE(seen.inFront);
    EXPECT_FALSE(app().lastPoppedUpMenu());
}

// The responder's record of whether a prompt could be seen when it asked
// (the dump's `seen`), judged for a window of ours in each state.
TEST_F(QuestionInFrontTest, APromptCountsAsSeenOnlyWhenNothingKeepsItFromThePerson) {
    struct Case {
        const char* name;
        void (QuestionInFrontTest::*enter)();
        std::shared_ptr<Window> QuestionInFrontTest::*window;
        bool seen;
    };
    const Case cases[] = {
        {"the floating window in front, we active", nullptr, &QuestionInFrontTest::strip, true},
        {"the palette behind the floating window", nullptr, &QuestionInFrontTest::palette, false},
        {"the floating window while we are hidden", &QuestionInFrontTest::hideUs, &QuestionInFrontTest::strip, false},
        {"the floating window behind another application", &QuestionInFrontTest::behindTheEditor,
         &QuestionInFrontTest::strip, false},
        {"the floating window left on another space", &QuestionInFrontTest::onTheOtherSpace,
         &QuestionInFrontTest::strip, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backToDesktopOne();
        if (c.enter) (this->*c.enter)();
        platform::ModalPrompt prompt;
        prompt.message = c.name;
        prompt.window = (this->*c.window)->windowNumber();
        EXPECT_FALSE(responder().answer(prompt));
        EXPECT_EQ(responder().shown().back().seen, c.seen);
    }
}

}  // namespace
}  // namespace uitest
