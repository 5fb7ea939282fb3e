#pragma once
// The analytics and crash-report client of the program: rooted in our
// support folder in the home of the standard defaults (kit/OwnFolder.h:
// <home>/Library/Application Support/<bundle identifier>), configured from
// the environment or the bundle
// (platform::AnalyticsConfiguration::fromEnvironment), and shown in the dump
// as the section "analytics".
//
// Main thread, before `launch`, once the standard defaults have their home.

namespace driver {

class Session;

// Gives the session's platform the client. `crashHandler` false: the client
// installs no signal handler (a process that is not the program).
void installAnalyticsClient(Session& session, bool crashHandler);

// `tuckaway crash`: makes the process fault at once (debug builds only).
[[noreturn]] void crashDeliberately();

}  // namespace driver
