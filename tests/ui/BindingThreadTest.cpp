// A setting written on another thread reaches bound views on the main thread.

#include <gtest/gtest.h>

#include <thread>

#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "common/VirtualTime.h"
#include "ui/Binding.h"
#include "ui/BoundTestControl.h"
#include "ui/UserDefaultsController.h"

namespace {

TEST(BindingThreadTest, ASettingWrittenOnAnotherThreadShowsFromTheMainLoop) {
    testsupport::VirtualTime time;
    kittest::TempFolder home;
    kit::UserDefaults defaults(home.path(), "com.example.threads");
    auto values = kit::UserDefaultsController::create(defaults);
    auto field = std::make_shared<uitest::TestControl>();
    kit::Binding::bind(*field, "value", values, "values.volume");

    std::thread writer([&] {
        for (int i = 1; i <= 20; ++i) defaults.set("volume", i);
    });
    writer.join();
    EXPECT_EQ(field->shown["value"], kit::Value());  // nothing touched the view off the main thread
    time.settle();
    EXPECT_EQ(field->shown["value"], kit::Value(20));

    // A change announced after the controller went does nothing.
    std::thread late([&] { defaults.set("volume", 21); });
    late.join();
    field.reset();
    values.reset();
    time.settle();
}

}  // namespace
