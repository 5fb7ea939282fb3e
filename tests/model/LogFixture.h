#pragma once
// Test support for the logger: a temporary home for the standard user
// defaults, a temporary main bundle whose Info.plist the test chooses, and a
// capturing sink installed as the logger's sink. Everything is put back when
// the fixture ends.

#include "kit/ResourcesDir.h"
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "platform/CapturingLogSink.h"
#include "common/VirtualTime.h"

namespace testsupport {

inline std::filesystem::path makeTempDir(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

inline std::string xmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Info.plist entries: text or integer values.
using InfoEntries = std::map<std::string, std::variant<std::string, long>>;

inline void writeXmlPlist(const std::filesystem::path& file, const InfoEntries& entries) {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : entries) {
        out << "  <key>" << xmlEscaped(key) << "</key>\n";
        if (const auto* text = std::get_if<std::string>(&value)) {
            out << "  <string>" << xmlEscaped(*text) << "</string>\n";
        } else {
            out << "  <integer>" << std::get<long>(value) << "</integer>\n";
        }
    }
    out << "</dict>\n</plist>\n";
}

class LogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = makeTempDir("tk-logger-");
        std::filesystem::create_directories(root_ / "home");
        kit::UserDefaults::configureStandard(root_ / "home", "com.tuckaway.Tuckaway");
        useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")}, {"CFBundleVersion", std::string("142")}});
        tuckaway::Logger::setSink(sink);
    }

    void TearDown() override {
        tuckaway::setLoggerPresentForTesting(true);
        tuckaway::Logger::followDebugLogsSetting();
        tuckaway::Logger::setSink(nullptr);
        kit::Bundle::configureMain(TK_RESOURCES_DIR);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Makes a fresh bundle folder with these Info.plist entries (and, when
    // given, an English strings table) and makes it the main bundle.
    void useBundle(const InfoEntries& info, const InfoEntries& strings = {}) {
        const auto dir = root_ / ("bundle" + std::to_string(++bundles_));
        std::filesystem::create_directories(dir / "en.lproj");
        writeXmlPlist(dir / "Info.plist", info);
        if (!strings.empty()) writeXmlPlist(dir / "en.lproj" / "Localizable.strings", strings);
        kit::Bundle::configureMain(dir);
    }

    void useVersion(const std::string& version) {
        useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")}, {"CFBundleVersion", version}});
    }

    void setDebugLogs(bool on) { kit::UserDefaults::standard().set("enableDebugLogs", on); }

    VirtualTime time;
    std::shared_ptr<platform::CapturingLogSink> sink = std::make_shared<platform::CapturingLogSink>();

private:
    std::filesystem::path root_;
    int bundles_ = 0;
};

}  // namespace testsupport
