// The timed input scripts of korvo-sim match --script I=FILE: a client whose hands in the
// map are a file instead of the autopilot. One action a line, at a time in match seconds
// (from the match clock's start), through the same input device and widgets a person uses:
//
//     # a comment; blank lines are skipped
//     2.0   key W down            # letters, digits, Space, Shift, Control, Escape, Tab,
//     3.5   key W up              # Return, F1..F12, Mouse0..Mouse2; down, up or tap
//     4.0   mouse 40 -5           # mouse motion, pixels right and up
//     4.2   click 0               # mouse button 0 pressed and released
//     30.0  press HUD/Menu/Leave  # a widget pressed, found by its path
//     31.0  type Chat/Input gg    # a text field set
//     32.0  choose Form/Mode 2    # a selector's option (1 is the first)
//
// Lines are played in time order (lines of the same time in file order). A line that does
// not parse is an error naming its line number, before any client starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace sim::match {

struct InputAction {
    double at = 0;  // match seconds
    int line = 0;   // in the file, for messages
    enum class Kind { KeyDown, KeyUp, KeyTap, Mouse, Click, Press, Type, Choose } kind{};
    int code = 0;  // key code, mouse button or option
    float dx = 0, dy = 0;
    std::string path, text;
};

// The script in a file; none with `error` ("FILE:LINE: what is wrong") when it does not read.
std::optional<std::vector<InputAction>> ReadInputScript(const std::string& file,
                                                        std::string& error);
// The script in a text (the file's contents), `name` for messages.
std::optional<std::vector<InputAction>> ParseInputScript(const std::string& text,
                                                         const std::string& name,
                                                         std::string& error);

// Plays one client's script as match time passes.
class InputScriptPlayer {
  public:
    explicit InputScriptPlayer(std::vector<InputAction> actions);
    // Everything due by `matchTime`; the first widget action that finds no widget is kept in
    // failure() ("line 12: no widget HUD/Menu/Leave").
    void Play(engine::World& world, double matchTime);
    const std::string& failure() const { return failure_; }
    bool done() const { return next_ >= actions_.size(); }

  private:
    std::vector<InputAction> actions_;
    std::size_t next_ = 0;
    std::string failure_;
};

}  // namespace sim::match
