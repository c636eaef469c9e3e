// korvo-sim: the headless game. Dispatches to the verb named by the first argument; with
// no argument it runs every verb that takes part in the demo, in order.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"

namespace sim {
std::vector<Verb>& verbs() {
    static std::vector<Verb> all;
    return all;
}
}  // namespace sim

namespace {

void printHelp() {
    std::printf("usage: korvo-sim [verb] [options]\n\nverbs:\n");
    auto sorted = sim::verbs();
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (const auto& v : sorted) std::printf("  %-10s %s\n", v.name.c_str(), v.summary.c_str());
    std::printf("\nWith no verb, runs the demo: every verb above that takes part in it.\n");
}

int runDemo() {
    std::vector<const sim::Verb*> demo;
    for (const auto& v : sim::verbs())
        if (v.demoOrder >= 0) demo.push_back(&v);
    std::sort(demo.begin(), demo.end(),
              [](auto* a, auto* b) { return a->demoOrder < b->demoOrder; });
    if (demo.empty()) {
        printHelp();
        return 0;
    }
    for (const auto* v : demo) {
        std::printf("== korvo-sim %s ==\n", v->name.c_str());
        if (int rc = v->run({}); rc != 0) return rc;
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return runDemo();
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp();
        return 0;
    }
    for (const auto& v : sim::verbs())
        if (v.name == args[0]) return v.run({args.begin() + 1, args.end()});
    std::fprintf(stderr, "korvo-sim: unknown verb '%s'\n\n", args[0].c_str());
    printHelp();
    return 2;
}
