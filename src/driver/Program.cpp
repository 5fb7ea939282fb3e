#include "driver/Program.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

#include <CLI/CLI.hpp>

#include "driver/AnalyticsSetup.h"
#include "driver/AppLauncher.h"
#include "driver/AppTour.h"
#include "driver/Repl.h"
#include "driver/ScriptRunner.h"
#include "driver/Session.h"
#include "driver/Tour.h"
#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "kit/Diagnostics.h"
#include "kit/ProgramEnd.h"
#include "kit/RegularFile.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "platform/StderrLogSink.h"
#include "prefs/Updater.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "sim/DesktopLoader.h"
#include "support/FeedbackMailer.h"

namespace driver {

namespace {

constexpr const char* kFallbackBundleIdentifier = "com.tuckaway.Tuckaway";
// The largest script file read.
constexpr std::size_t kMaxScriptFileBytes = std::size_t(16) << 20;
// The largest file of certificate authorities taken (the system's whole
// bundle is a few hundred kilobytes).
constexpr std::size_t kMaxCertificateFileBytes = std::size_t(4) << 20;

std::string bundleString(const char* key) {
    if (const auto* v = kit::Bundle::main().objectForInfoDictionaryKey(key))
        if (const auto* s = v->asString()) return *s;
    return {};
}

}  // namespace

std::optional<std::filesystem::path> Program::defaultHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "tuckaway" / "home";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".local" / "share" / "tuckaway" / "home";
    return std::nullopt;
}

std::string Program::versionText() {
    auto name = bundleString("CFBundleName");
    auto version = bundleString("CFBundleShortVersionString");
    auto build = bundleString("CFBundleVersion");
    std::string text = (name.empty() ? "Tuckaway" : name) + " " + (version.empty() ? "?" : version);
    if (!build.empty()) text += " (" + build + ")";
    return text;
}

int Program::main(int argc, char** argv) {
    CLI::App app{"tuckaway — runs Tuckaway on a simulated desktop and drives the desktop with a small "
                 "command language.",
                 "tuckaway"};
    ProgramOptions options;
    std::string desktop, home, script, snapshots, resources, bundleVersion, buildNumber;
    app.add_option("--desktop", desktop, "Desktop file (JSON) to run on; the embedded desktop when omitted")
        ->type_name("FILE");
    app.add_option("--home", home,
                   "The user's home folder (settings, sounds); default $XDG_DATA_HOME/tuckaway/home or "
                   "~/.local/share/tuckaway/home")
        ->type_name("DIR");
    auto* scriptOption =
        app.add_option("--script", script, "Run the commands of FILE and exit (non-zero at the first failure)")
            ->type_name("FILE");
    app.add_option("--snapshots", snapshots, "Folder for snapshots given by relative names")->type_name("DIR");
    app.add_option("--resources", resources,
                   "Tuckaway's resources folder (Info.plist, interface resources, sounds); the build's when omitted")
        ->type_name("DIR");
    app.add_flag("--realtime", options.realtime, "Run on the real clock instead of the virtual one");
    app.add_flag("--check-windows", options.checkWindows,
                 "Check the window invariants after every command of a script or the prompt, as `check windows` "
                 "does; a broken one fails the line that broke it");
    app.add_flag("--tour", options.tour, "Play the guided tour of the embedded desktop")->excludes(scriptOption);
    app.add_option("--bundle-version", bundleVersion,
                   "Run as this version of Tuckaway (the bundle's short version string, e.g. 5.2.0)")
        ->type_name("TEXT");
    app.add_option("--build-number", buildNumber, "Run with this build number (one with a \"b\" is a beta build)")
        ->type_name("TEXT");
    std::vector<std::string> infoEntries;
    std::string trusted;
    app.add_option("--info", infoEntries,
                   "Run with this text entry of the bundle's information (e.g. TKUpdateFeedURL=https://…); repeatable")
        ->type_name("KEY=VALUE");
    app.add_option("--trust-certificates", trusted,
                   "Certificate authorities (PEM) that updates and the privacy page trust instead of the system's")
        ->type_name("FILE");
    app.set_version_flag("--version", versionText());
    app.footer(
        "Without --script or --tour, commands are read from the terminal (with line editing and history) or "
        "from standard input. The command language is described in docs/commands.md; `help` prints a summary.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (!desktop.empty()) options.desktop = desktop;
    if (!home.empty()) options.home = home;
    if (!script.empty()) options.script = script;
    if (!snapshots.empty()) options.snapshots = snapshots;
    if (!resources.empty()) options.resources = resources;
    if (!bundleVersion.empty()) options.bundleVersion = bundleVersion;
    if (!buildNumber.empty()) options.buildNumber = buildNumber;
    for (const auto& entry : infoEntries) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::cerr << "tuckaway: --info needs KEY=VALUE, not \"" << entry << "\"\n";
            return 2;
        }
        options.infoEntries.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    if (!trusted.empty()) options.trustedCertificates = trusted;
    options.interactive = isatty(STDIN_FILENO) == 1;
    options.endsProcess = true;
    return run(options, std::cin, std::cout, std::cerr);
}

int Program::run(const ProgramOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    // The framework's own error lines (a damaged Info.plist, interface
    // resource or settings file) go to the program's error stream, one line
    // each, from whichever thread reports them.
    struct DiagnosticsToErr {
        explicit DiagnosticsToErr(std::ostream& err) {
            auto lock = std::make_shared<std::mutex>();
            kit::setDiagnosticHandler([&err, lock](std::string line) {
                std::lock_guard hold(*lock);
                err << line << '\n' << std::flush;
            });
        }
        ~DiagnosticsToErr() { kit::setDiagnosticHandler({}); }
        DiagnosticsToErr(const DiagnosticsToErr&) = delete;
        DiagnosticsToErr& operator=(const DiagnosticsToErr&) = delete;
    } diagnostics(err);

    // The clock first: everything scheduled from here on uses it.
    if (options.realtime)
        kit::setClock(std::make_shared<kit::RealClock>());
    else
        kit::setClock(std::make_shared<kit::VirtualClock>());

    // The bundle's resources.
    if (options.resources) {
        std::error_code missing;
        if (!std::filesystem::is_regular_file(*options.resources / "Info.plist", missing)) {
            err << "tuckaway: no resources folder with an Info.plist at " << options.resources->string() << '\n';
            return 1;
        }
        kit::Bundle::configureMain(*options.resources);
    }
    // Another version or build of the bundle.
    if (options.bundleVersion) kit::Bundle::main().setInfoValue("CFBundleShortVersionString", *options.bundleVersion);
    if (options.buildNumber) kit::Bundle::main().setInfoValue("CFBundleVersion", *options.buildNumber);
    for (const auto& [key, value] : options.infoEntries) kit::Bundle::main().setInfoValue(key, value);
    // The authorities to trust: a regular file within the limit, checked
    // before anything waits on it (every transfer checks it again).
    if (options.trustedCertificates) {
        const kit::RegularFile authorities = kit::checkRegularFile(*options.trustedCertificates, kMaxCertificateFileBytes);
        if (!authorities) {
            err << options.trustedCertificates->string() << ": cannot read the certificates: " << authorities.error << '\n';
            return 1;
        }
    }
    tuckaway::Updater::shared().setCertificateAuthorities(options.trustedCertificates.value_or(std::filesystem::path()));

    // The home folder and the settings in it. The tour, unless given a home,
    // plays on a fresh one of its own, so that every showing starts as a
    // first launch and the user's own settings stay as they are.
    struct TourHome {
        std::filesystem::path path;
        ~TourHome() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } tourHome;
    if (options.tour && !options.home) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tuckaway-tour-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            err << "tuckaway: cannot make a home folder for the tour\n";
            return 1;
        }
        tourHome.path = pattern;
    }
    auto home = !tourHome.path.empty() ? std::optional(tourHome.path) : options.home ? options.home : defaultHome();
    if (!home) {
        err << "tuckaway: no home folder (set HOME or pass --home DIR)\n";
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(*home, ec);
    if (ec) {
        err << "tuckaway: cannot create the home folder " << home->string() << ": " << ec.message() << '\n';
        return 1;
    }
    kit::UserDefaults::configureStandard(*home,
                                         kit::Bundle::main().bundleIdentifier().value_or(kFallbackBundleIdentifier));

    // The desktop.
    sim::DesktopDescription description;
    if (options.desktop) {
        auto loaded = sim::DesktopLoader::loadFile(*options.desktop);
        if (!loaded.ok()) {
            err << loaded.error.message() << '\n';
            return 1;
        }
        description = std::move(*loaded.description);
    } else {
        description = sim::defaultDesktop();
    }

    // The script, read before anything runs: a regular file only (commands
    // from a pipe come on standard input).
    std::istringstream scriptFile;
    if (options.script) {
        kit::RegularFile script = kit::readRegularFile(*options.script, kMaxScriptFileBytes);
        if (!script) {
            err << options.script->string() << ": cannot open the script: " << script.error << '\n';
            return 1;
        }
        scriptFile.str(std::move(script.bytes));
    }

    SessionOptions sessionOptions;
    if (options.snapshots) {
        sessionOptions.snapshotsDirectory = *options.snapshots;
        std::filesystem::create_directories(*options.snapshots, ec);
        if (ec) {
            err << "tuckaway: cannot create the snapshots folder " << options.snapshots->string() << ": "
                << ec.message() << '\n';
            return 1;
        }
    }

    int status = 0;
    {
        Session session(sim::Desktop::create(std::move(description)), out, sessionOptions);
        AppLauncher::install(session);
        installAnalyticsClient(session, true);
        kit::RunLoop::main().runUntilQuiet();
        ScriptRunner runner(session, out, err);
        runner.setCheckWindows(options.checkWindows);
        if (options.tour) {
            runner.setShowCommands(true);
            status = runner.runText(Tour::script(), "tour");
            if (status == 0) status = runner.runText(AppTour::script(), "tour");
        } else if (options.script) {
            status = runner.runStream(scriptFile, options.script->string());
        } else if (options.interactive) {
            Repl repl(session, runner, err, *home / ".tuckaway_history");
            status = repl.run();
        } else {
            status = runner.runStream(in, "<stdin>");
        }
        out.flush();
        // However the commands ended (the script's last line, the prompt's
        // end, a quit), a feedback mail the server took counts, as a quit
        // counts it: before the usage events and the settings are written
        // for the last time.
        tuckaway::FeedbackMailer::completeTakenMails();
        // The end of the process begins: from here every wait, a send under
        // way given a short while included, shares the end's one bound.
        // What the analytics client has not sent stays on disk.
        if (options.endsProcess) kit::ProgramEnd::beginCountdown();
        if (auto analytics = session.platform()->analytics) analytics->finish();
    }
    // The session's log can no longer be read (`dump`): what the application
    // logs from here to the end of the process goes to standard error.
    tuckaway::Logger::setSink(std::make_shared<platform::StderrLogSink>());
    kit::RunLoop::main().runUntilQuiet();
    // The settings changed in the last pass reach their file before the end.
    kit::UserDefaults::standard().synchronize();
    return status;
}

}  // namespace driver
