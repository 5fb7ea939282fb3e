#pragma once
// The tuckaway program (docs/tuckaway.md): options, start-up (clock, home
// and settings, desktop, platform) and the choice of command source: the
// tour, a script, the REPL on a terminal, or standard input.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace driver {

struct ProgramOptions {
    std::optional<std::filesystem::path> desktop;    // absent: the embedded desktop
    std::optional<std::filesystem::path> home;       // absent: defaultHome()
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> snapshots;
    // absent: the resources folder of the build (Info.plist, interface resources, sounds)
    std::optional<std::filesystem::path> resources;
    bool realtime = false;
    // The window invariants are checked after every command (`check windows`).
    bool checkWindows = false;
    bool tour = false;
    // The bundle's short version string and build number for this run
    // (absent: those of resources/Info.plist). A build number with a "b" is
    // a beta build.
    std::optional<std::string> bundleVersion;
    std::optional<std::string> buildNumber;
    // Text entries of the bundle's information for this run (KEY, VALUE),
    // e.g. the update feed "TKUpdateFeedURL" or the privacy page
    // "TKPrivacyPolicyURL"; and a PEM file of certificate authorities that
    // the update facility and the privacy page trust instead of the system's.
    std::vector<std::pair<std::string, std::string>> infoEntries;
    std::optional<std::filesystem::path> trustedCertificates;
    // Whether standard input is a terminal (the REPL) — decided by main().
    bool interactive = false;
    // The process ends when run() returns (main()): the end's countdown
    // (kit/ProgramEnd.h) begins once the commands are done.
    bool endsProcess = false;
};

class Program {
public:
    // Parses the command line and runs; answers the exit status (0 success,
    // 1 a failed script or start-up, 2 bad options).
    static int main(int argc, char** argv);

    // Runs with options already parsed. Commands come from the tour, the
    // script, the REPL, or `in`; command output goes to `out`, errors to `err`.
    static int run(const ProgramOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

    // $XDG_DATA_HOME/tuckaway/home, else ~/.local/share/tuckaway/home; absent
    // when neither variable is set.
    static std::optional<std::filesystem::path> defaultHome();

    // "Tuckaway 5.3.2 (532)" from the main bundle.
    static std::string versionText();
};

}  // namespace driver
