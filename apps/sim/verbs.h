// The verbs of korvo-sim ("config", "room", "slots", ...): each file registers one with
// KORVO_SIM_VERB and main() dispatches on the first argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

struct Verb {
    std::string name;
    std::string summary;                                           // one line for --help
    std::function<int(const std::vector<std::string>& args)> run;  // args after the verb
    int demoOrder = -1;  // >= 0: part of the no-argument demo, run in this order
};

std::vector<Verb>& verbs();

struct VerbRegistrar {
    explicit VerbRegistrar(Verb verb) { verbs().push_back(std::move(verb)); }
};

}  // namespace sim

#define KORVO_SIM_CONCAT2(a, b) a##b
#define KORVO_SIM_CONCAT(a, b) KORVO_SIM_CONCAT2(a, b)
// KORVO_SIM_VERB({"name", "summary", [](const std::vector<std::string>& args) { ...; return 0; },
// 10});
#define KORVO_SIM_VERB(...) \
    static ::sim::VerbRegistrar KORVO_SIM_CONCAT(korvoSimVerb, __LINE__) { ::sim::Verb __VA_ARGS__ }
