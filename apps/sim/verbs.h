// The verbs of korvo-sim ("config", "room", "slots", ...). Each verb file registers one with
// KORVO_SIM_VERB; main() gives every verb its own CLI11 subcommand, so `korvo-sim VERB
// --help` lists the verb's options and a bad option or number ends with exit status 2
// before the verb runs. apps/sim/README.md shows the shape to copy.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// Runs a verb once its options are parsed. Returns the exit status: 0 done, 1 the run
// failed (said on stderr), 2 a usage error only the verb itself can see (said on stderr).
using VerbRun = std::function<int()>;

struct Verb {
    std::string name;
    std::string summary;  // one line for `korvo-sim --help`
    // Declares the verb's options on its subcommand, bound to state the returned run owns.
    // Called once per process; with no verb given, the demo calls each run with its
    // options at their defaults.
    std::function<VerbRun(CLI::App& app)> setup;
    int demoOrder = -1;  // >= 0: part of the no-argument demo, run in this order
};

std::vector<Verb>& verbs();

struct VerbRegistrar {
    explicit VerbRegistrar(Verb verb) { verbs().push_back(std::move(verb)); }
};

// Checks for numbers given on the command line, whole text only: "12x", "-3" and "1e9" are
// refused with the option's name. Attach with ->check(sim::kPositive).
extern const CLI::Validator kPositive;  // a whole number of at least 1
extern const CLI::Validator kWhole;     // a whole number of at least 0

// The exit status of a usage error a verb finds after parsing; prints "korvo-sim VERB:
// TEXT" on stderr.
int usageError(const std::string& verb, const std::string& text);
// The exit status of a failed run; prints "korvo-sim VERB: TEXT" on stderr.
int runFailed(const std::string& verb, const std::string& text);

}  // namespace sim

#define KORVO_SIM_CONCAT2(a, b) a##b
#define KORVO_SIM_CONCAT(a, b) KORVO_SIM_CONCAT2(a, b)
// KORVO_SIM_VERB({"name", "summary", setupFunction, demoOrder});
#define KORVO_SIM_VERB(...) \
    static ::sim::VerbRegistrar KORVO_SIM_CONCAT(korvoSimVerb, __LINE__) { ::sim::Verb __VA_ARGS__ }
