// korvo-sim touch: replays a touch script (fingers on the touch HUD at given times) on
// Carol's touch World, Dan on a desktop World ten metres ahead of her, and prints each frame
// in which the stick, the look pad, FireDown, isAim or the auto-fire assistant's answer
// changed; the same script and seed print the same lines. Without --script it replays the
// authored example, assets/touch/example.touch. The script's format is in
// game/touch_script.h.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "apps/sim/verbs.h"
#include "game/touch_script.h"
#include "platform/engine/world.h"

namespace {

struct TouchArgs {
    std::string script;  // empty: the authored example
    std::uint64_t seed = 7;
};

int runTouch(const TouchArgs& a) {
    const std::string file = a.script.empty()
                                 ? (engine::defaultAssetsDir() / "touch" / "example.touch").string()
                                 : a.script;
    std::ifstream in(file);
    if (!in) return sim::usageError("touch", "cannot read the script " + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::optional<game::TouchScript> script = game::TouchScript::Parse(text.str(), file, error);
    if (!script) return sim::usageError("touch", error);
    game::TouchReplayOptions o;
    o.seed = a.seed;
    o.file = file;
    o.print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    std::string failure;
    if (!game::RunTouchScript(*script, o, failure)) return sim::runFailed("touch", failure);
    return 0;
}

sim::VerbRun setupTouch(CLI::App& app) {
    auto a = std::make_shared<TouchArgs>();
    app.add_option("--script", a->script, "The touch script to replay (default: the example)");
    app.add_option("--seed", a->seed, "Seed of the room")->check(sim::kWhole);
    return [a] { return runTouch(*a); };
}

}  // namespace

KORVO_SIM_VERB({"touch", "replays a touch script on the touch HUD, frame by frame", setupTouch,
                95});
