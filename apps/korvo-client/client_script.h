// A scripted run of the window client: timed actions read from a file, one a line, run in
// order on the game clock (with --fixed-dt every run takes the same frames):
//   wait SEC                      key down|up|tap NAME          hold NAME SEC
//   mouse X Y | PATH              look DX DY                    press [right] / release [right]
//   click X Y | PATH [right]      type TEXT...                  touch down|move ID X Y | PATH
//   touch up ID                   shot NAME                     until scene NAME [SEC]
//   until visible PATH [SEC]      until text PATH TEXT... (within 30 s)   say TEXT...   quit
// Points are window pixels from the top-left corner; a PATH ("Login/SignIn/Enter") is the
// centre of that widget where it is drawn now. '#' starts a comment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class World;
class GameObject;
}  // namespace engine

namespace client {

class ClientInput;

struct ScriptLine {
    int number = 0;
    std::vector<std::string> words;
    std::string rest;  // the text after the first word (type, say) or two (until text)
};

// Reads a script; on a bad line, the line's number and why in `error`.
std::optional<std::vector<ScriptLine>> ParseScript(const std::string& text, std::string& error);

class ScriptRunner {
  public:
    struct Hooks {
        // The centre of a widget in window pixels (top-left origin); false when not shown.
        std::function<bool(const std::string& path, float& x, float& y)> widgetCentre;
        std::function<void(const std::string& name)> shot;
        std::function<void()> quit;
    };
    ScriptRunner(std::vector<ScriptLine> lines, ClientInput& input, Hooks hooks)
        : lines_(std::move(lines)), input_(input), hooks_(std::move(hooks)) {}

    // Runs what is due at game time `now`, once per frame before the World steps.
    void step(engine::World& world, double now);
    bool finished() const { return next_ >= lines_.size() && !failed_; }
    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }

  private:
    bool run(engine::World& world, const ScriptLine& line, double now);
    bool point(const ScriptLine& line, std::size_t at, float& x, float& y);
    void fail(const ScriptLine& line, const std::string& why);

    std::vector<ScriptLine> lines_;
    ClientInput& input_;
    Hooks hooks_;
    std::size_t next_ = 0;
    double waitUntil_ = -1.0;  // a wait or a hold in progress
    double deadline_ = -1.0;   // an until (or a wait for a widget) in progress
    double now_ = 0.0;
    int pendingRelease_ = -1;  // a click's button, released in the next frame
    int holdKey_ = -1;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace client
