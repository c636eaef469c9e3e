// korvo-client: the desktop window client. Parses the command line and runs the loop.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "apps/korvo-client/client_app.h"
#include "servers/common/version.h"

// Each option is bound to a field of `o`, so parsing fills the struct in place; the window size
// alone passes through a string and is split and checked afterwards. A bad command line ends here
// with status 2, before RunClient is called; otherwise RunClient's result becomes the exit status.
int main(int argc, char** argv) {
    client::ClientOptions o;
    // Set before add_option, because capture_default_str copies the value at that moment into the
    // help text.
    o.server = "127.0.0.1:5055";
    CLI::App app{"korvo-client: the desktop window client (SDL2, OpenGL 3.3, Dear ImGui)"};
    std::string window = "1280x720";
    app.add_option("--backend", o.backend, "account backend base address (http://HOST:PORT/)");
    app.add_option("--server", o.server, "korvo-roomd address HOST:PORT")->capture_default_str();
    app.add_flag("--touch", o.touch, "touch controls, the mouse standing in for a finger");
    app.add_option("--window", window, "window size WIDTHxHEIGHT")->capture_default_str();
    app.add_flag("--fullscreen", o.fullscreen, "fill the screen");
    app.add_option("--data-dir", o.dataDir, "folder for preferences and logs");
    app.add_option("--script", o.script, "timed actions to run (see apps/korvo-client/README.md)")
        ->check(CLI::ExistingFile);
    app.add_option("--shots", o.shotsDir, "folder for the script's screenshots")
        ->check(CLI::ExistingDirectory);
    app.add_option("--fixed-dt", o.fixedDt, "every frame this many seconds long")
        ->check(CLI::Range(0.001f, 1.0f));
    app.add_flag("--dump-widgets", o.dumpWidgets, "write NAME.json beside each screenshot");
    app.add_option("--exit-after", o.exitAfter, "quit after this many seconds of game time")
        ->check(CLI::PositiveNumber);
    app.set_version_flag("--version", std::string("korvo-client ") + daemonkit::version());
    try {
        app.parse(argc, argv);
        int w = 0, h = 0;
        char x = 0;
        // The %c takes the separator: "1280x720" gives 1280, 'x' and 720, while "1280*720" reads
        // three items but fails on x. The ValidationError is a ParseError, so the catch below
        // reports it like any other bad option.
        if (std::sscanf(window.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 160 ||
            h < 120 || w > 16384 || h > 16384)
            throw CLI::ValidationError("--window",
                                       "'" + window + "' is not WIDTHxHEIGHT (160x120 or more)");
        o.width = w;
        o.height = h;
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here as exceptions too; exit prints their text and returns
        // 0. Every other code is folded into 2.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }
    return client::RunClient(o);
}
