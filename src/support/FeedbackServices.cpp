/*
 * Builds one process-wide FeedbackServices table whose defaults need no part of the application to
 * be installed. The two path defaults ask the platform for the user's folder each time they are
 * called, so a platform that is set up later is still used. resetFeedbackServices assigns into the
 * same object and does not replace it, so references taken from feedbackServices() stay valid.
 */
#include "support/FeedbackServices.h"

#include "kit/Bundle.h"
#include "platform/Platform.h"
#include "ui/Application.h"

namespace tuckaway {

namespace {

std::string feedbackServicesUserFolder(platform::SearchPathDirectory directory) {
    const auto& platform = kit::Application::shared().platform();
    // With no platform or no system, or when the search finds no path, the result is empty, and
    // the callers then build their path without this folder.
    if (!platform || !platform->system) return "";
    const auto paths = platform->system->searchPaths(directory, platform::SearchPathDomain::user);
    return paths.empty() ? std::string() : paths.front();
}

FeedbackServices feedbackServicesDefaults() {
    FeedbackServices s;
    s.systemInfo = [] { return std::string(); };
    s.settingsPropertyListPath = [] {
        const std::string library = feedbackServicesUserFolder(platform::SearchPathDirectory::library);
        const std::string identifier = kit::Bundle::main().bundleIdentifier().value_or("com.tuckaway.Tuckaway");
        // For example, library "/u/Library" and identifier "com.tuckaway.Tuckaway" give
        // "/u/Library/Preferences/com.tuckaway.Tuckaway.plist". With no library folder the result
        // is the relative "Preferences/…".
        return (library.empty() ? std::string() : library + "/") + "Preferences/" + identifier + ".plist";
    };
    s.previousRunCrashed = [] { return false; };
    s.crashCleared = [] { return true; };
    s.crashTextAttachment = [](const std::string&, bool) {};
    s.imageAttachment = [](const std::string&, const std::string&) {};
    s.showInformationSheet = [](kit::Window&) {};
    s.smtpAccount = [] {
        const std::string support = feedbackServicesUserFolder(platform::SearchPathDirectory::applicationSupport);
        return loadSmtpAccount(support.empty() ? std::string() : support + "/Tuckaway");
    };
    return s;
}

}  // namespace

FeedbackServices& feedbackServices() {
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static auto* services = new FeedbackServices(feedbackServicesDefaults());
    return *services;
}

void resetFeedbackServices() { feedbackServices() = feedbackServicesDefaults(); }

}  // namespace tuckaway
