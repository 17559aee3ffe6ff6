/*
 * Fills a LauncherOptions from the command line in three steps: defaults are set, CLI11 parses
 * argv into the bound variables, then --until and --press, which have forms of their own, are
 * taken apart by hand from local strings. No value returned means go on; a status means stop, and
 * out may then be half filled, so it is to be used only after nullopt.
 */
#include "LauncherOptions.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "platform/engine/InstallFolders.h"

std::optional<int> ParseLauncherOptions(int argc, char** argv, LauncherOptions& out) {
    CLI::App app{"launcher: boots the game, patches it from its resource server and starts its code module"};
    app.set_version_flag("--version", std::string("launcher ") + LAUNCHER_VERSION);
    // The launcher's own loading-page layouts and fonts, beside the installation (or the build).
    out.resources = (Engine::InstallFolders::DataFolder() / "Resources").string();
    // Defaults must be in place before the add_option calls below: capture_default_str reads the
    // bound field at once for the help text.
    out.builtin = "builtin";
    out.data = "launcher-data";
    std::vector<std::string> presses;
    std::string until = "quit";
    app.add_option("--settings", out.settings,
                   "the launch settings record (default: the one among the resources)");
    app.add_option("--resources", out.resources, "the built-in resources folder")->capture_default_str();
    app.add_option("--builtin", out.builtin, "the read-only data folder (built-in package)")
        ->capture_default_str();
    app.add_option("--data", out.data, "the persistent data folder (cache, records, preferences)")
        ->capture_default_str();
    app.add_option("--platform", out.platform,
                   "the platform the application reports; android and ios use "
                   "the commerce SDK's JNI and C-function faces")
        ->check(CLI::IsMember({"android", "ios", "webgl", "pc"}))
        ->capture_default_str();
    app.add_option(
           "--language", out.language,
           "the system language: en, fr, de, es, pt, it, ja, ko, zh, zh-Hans, zh-Hant or any other code")
        ->capture_default_str();
    // The pointer is kept so that --window can exclude this flag; giving both is a parse error.
    auto* headless =
        app.add_flag("--headless", out.headless, "no window (the default where there is no display)");
    app.add_flag(
           "--window", out.window,
           "show the frames in a window of the layout's shape scaled to the screen; clicks press buttons, "
           "closing it quits (needs a display)")
        ->excludes(headless);
    app.add_option(
        "--screenshot", out.screenshot,
        "FILE[@SECONDS]: write a PNG of the frame at that game time (default 0), offscreen, and go on");
    app.add_flag("--fast", out.fast, "run frame by frame on the manual clock, without waiting");
    app.add_option("--until", until, "stop at game-start, at quit, or after seconds:N of game time")
        ->capture_default_str();
    app.add_option("--press", presses,
                   "PATH[:N]: press the button at PATH (below its page's root) each time it can be pressed, "
                   "at most N times (default 1)");
    app.add_option("--trace", out.trace, "write a JSON-lines trace to FILE");
    app.add_flag("--verbose", out.verbose,
                 "print every log line on the terminal (by default only warnings and errors, one short "
                 "line each; the trace has every line either way)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive here as a ParseError, with exit code 0; exit prints the
        // text, and CLI11's various error codes are folded into 1.
        return app.exit(e) == 0 ? 0 : 1;
    }
    if (until == "game-start" || until == "quit") {
        out.until = until;
    } else if (until.rfind("seconds:", 0) == 0) {
        try {
            size_t used = 0;
            out.untilSeconds = std::stod(until.substr(8), &used);
            // stod stops at the first character it cannot use, so used is checked against the
            // length: "seconds:2.5" uses 3 of 3, while "seconds:5x" uses 1 of 2 and is refused. An
            // empty number makes stod itself throw.
            if (used != until.size() - 8 || out.untilSeconds < 0) throw std::invalid_argument(until);
        } catch (const std::exception&) {
            std::cerr << "launcher: --until seconds:N needs a number of seconds, not '" << until << "'\n";
            return 1;
        }
        out.until = "seconds";
    } else {
        std::cerr << "launcher: --until takes game-start, quit or seconds:N, not '" << until << "'\n";
        return 1;
    }
    for (const auto& p : presses) {
        LauncherOptions::Press press{p, 1};
        // The last colon splits path and count: "Panel/Start:3" gives path "Panel/Start" and 3
        // presses, and no colon leaves 1. A path that itself holds a colon needs the count spelled
        // out, since "a:b" is refused and "a:b:1" is taken.
        if (auto colon = p.rfind(':'); colon != std::string::npos) {
            try {
                size_t used = 0;
                press.times = std::stoi(p.substr(colon + 1), &used);
                if (used != p.size() - colon - 1 || press.times < 1) throw std::invalid_argument(p);
                press.path = p.substr(0, colon);
            } catch (const std::exception&) {
                std::cerr << "launcher: --press PATH[:N] needs a count of at least 1 after the colon: '" << p
                          << "'\n";
                return 1;
            }
        }
        out.presses.push_back(press);
    }
    return std::nullopt;
}
