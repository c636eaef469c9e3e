// korvo-sim: the headless game. Every registered verb is a CLI11 subcommand; with no verb it
// runs every verb that takes part in the demo, in order, with their default options.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "servers/common/version.h"

namespace sim {

std::vector<Verb>& verbs() {
    static std::vector<Verb> all;
    return all;
}

namespace {

// Digits only, so that "12x", "-3" and "1e9" never reach the conversion (which would take a
// sign or a fraction or saturate). A positive number fits int64_t, a whole one uint64_t;
// a narrower option type is range-checked again by the conversion.
CLI::Validator wholeNumber(bool positive) {
    return CLI::Validator(
        [positive](std::string& text) -> std::string {
            const char* end = text.data() + text.size();
            bool ok = !text.empty() && text[0] >= '0' && text[0] <= '9';
            if (ok && positive) {
                std::int64_t v = 0;
                auto r = std::from_chars(text.data(), end, v);
                ok = r.ec == std::errc() && r.ptr == end && v > 0;
            } else if (ok) {
                std::uint64_t v = 0;
                auto r = std::from_chars(text.data(), end, v);
                ok = r.ec == std::errc() && r.ptr == end;
            }
            if (!ok)
                return "'" + text + "' is not a " + (positive ? "positive " : "") + "whole number";
            return {};
        },
        positive ? "POSITIVE" : "WHOLE");
}

}  // namespace

const CLI::Validator kPositive = wholeNumber(true);
const CLI::Validator kWhole = wholeNumber(false);

int usageError(const std::string& verb, const std::string& text) {
    std::fprintf(stderr, "korvo-sim %s: %s\n", verb.c_str(), text.c_str());
    return 2;
}

int runFailed(const std::string& verb, const std::string& text) {
    std::fprintf(stderr, "korvo-sim %s: %s\n", verb.c_str(), text.c_str());
    return 1;
}

}  // namespace sim

namespace {

struct Subcommand {
    const sim::Verb* verb;
    CLI::App* app;
    sim::VerbRun run;
};

std::string verbList() {
    std::vector<std::string> names;
    for (const auto& v : sim::verbs()) names.push_back(v.name);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

int runDemo(std::vector<Subcommand>& subcommands) {
    std::vector<Subcommand*> demo;
    for (auto& s : subcommands)
        if (s.verb->demoOrder >= 0) demo.push_back(&s);
    std::sort(demo.begin(), demo.end(),
              [](auto* a, auto* b) { return a->verb->demoOrder < b->verb->demoOrder; });
    for (auto* s : demo) {
        std::printf("== korvo-sim %s ==\n", s->verb->name.c_str());
        std::fflush(stdout);
        if (int rc = s->run(); rc != 0) return rc;
        std::printf("\n");
    }
    return 0;
}

int runMain(int argc, char** argv) {
    CLI::App app{
        "korvo-sim: the headless game. With no verb, runs the demo: every verb marked "
        "(demo) in turn.",
        "korvo-sim"};
    app.set_version_flag("--version", std::string("korvo-sim ") + daemonkit::version());
    app.require_subcommand(0, 1);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "korvo-sim: " + std::string(e.what()) + " (see --help)\n";
    });
    std::vector<Subcommand> subcommands;
    auto sorted = sim::verbs();
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.name < b.name; });
    sim::verbs() = std::move(sorted);
    subcommands.reserve(sim::verbs().size());
    for (const auto& v : sim::verbs()) {
        CLI::App* sub = app.add_subcommand(v.name, v.summary + (v.demoOrder >= 0 ? " (demo)" : ""));
        subcommands.push_back({&v, sub, v.setup(*sub)});
    }

    // A first word that names no verb is refused with the list, not taken as an extra.
    if (argc > 1 && argv[1][0] != '-') {
        const std::string word = argv[1];
        const bool known = std::any_of(sim::verbs().begin(), sim::verbs().end(),
                                       [&](const sim::Verb& v) { return v.name == word; });
        if (!known && word != "help") {
            std::fprintf(stderr, "korvo-sim: unknown verb '%s' (verbs: %s)\n", word.c_str(),
                         verbList().c_str());
            return 2;
        }
        if (word == "help") {
            std::printf("%s", app.help().c_str());
            return 0;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and --version go to stdout with status 0; errors to stderr with status 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    for (auto& s : subcommands)
        if (s.app->parsed()) return s.run();
    return runDemo(subcommands);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return runMain(argc, argv);
    } catch (const std::exception& e) {
        // A verb that failed in a way it did not foresee still says so, on stderr.
        std::fprintf(stderr, "korvo-sim: %s\n", e.what());
        return 1;
    }
}
