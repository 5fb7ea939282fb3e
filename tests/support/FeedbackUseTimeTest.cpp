// The form's clock of uses, without a window: "FBLastUsed" unset (not even
// registered) is stored as now and reads as exactly four hours; a stored
// date gives the whole seconds since it, negative when it lies ahead.

#include <gtest/gtest.h>

#include "common/VirtualTime.h"
#include "kit/Clock.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "support/FeedbackForm.h"

namespace tuckaway {
namespace {

TEST(FeedbackUseTime, SecondsSinceTheLastUse) {
    testsupport::VirtualTime time;
    kittest::TempFolder home;
    kit::UserDefaults::configureStandard(home.path(), "com.tuckaway.Tuckaway");
    auto& defaults = kit::UserDefaults::standard();
    auto form = std::make_shared<FeedbackViewController>(std::make_shared<kit::View>(kit::Rect{0, 0, 10, 10}));

    ASSERT_FALSE(defaults.dateForKey("FBLastUsed"));
    EXPECT_EQ(form->timeSinceLastUsed(), 14400);
    const auto stored = defaults.dateForKey("FBLastUsed");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->secondsSinceReferenceDate, kit::clock()->currentDate().secondsSinceReferenceDate);

    time.wait(90.75);
    EXPECT_EQ(form->timeSinceLastUsed(), 90);  // whole seconds

    defaults.set("FBLastUsed", kit::Value(kit::Date{kit::clock()->currentDate().secondsSinceReferenceDate + 30}));
    EXPECT_EQ(form->timeSinceLastUsed(), -30);

    // Without a window and without a modal run the form counts as modal, so
    // any message is acceptable.
    EXPECT_TRUE(form->isModal());
    EXPECT_TRUE(form->isMessageValid());
}

}  // namespace
}  // namespace tuckaway
