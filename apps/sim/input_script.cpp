// Reading and playing korvo-sim match's timed input scripts.
#include "apps/sim/input_script.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "game/menu_driver.h"
#include "platform/engine/input.h"

namespace sim::match {

namespace {

// Turns a script's key word into a key code, ignoring case, or gives nullopt for a word it doesn't
// know, which ParseInputScript reports with the line number. Letters and digits are found by their
// offset from A and Alpha0, so this relies on those codes being consecutive in KeyCode, as the F
// keys must be from F1.
std::optional<engine::KeyCode> keyNamed(std::string name) {
    using engine::KeyCode;
    if (name.size() == 1) {
        // The cast to unsigned char matters because tolower is undefined for a negative char,
        // which a non-ASCII byte can be.
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        if (ch >= 'a' && ch <= 'z')
            return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + ch - 'a');
        if (ch >= '0' && ch <= '9')
            return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + ch - '0');
        return std::nullopt;
    }
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The names here must be lower case, since the word has been lowered before the lookup.
    static const std::map<std::string, KeyCode> named = {
        {"space", KeyCode::Space},
        {"shift", KeyCode::LeftShift},
        {"control", KeyCode::LeftControl},
        {"escape", KeyCode::Escape},
        {"tab", KeyCode::Tab},
        {"return", KeyCode::Return},
        {"mouse0", KeyCode::Mouse0},
        {"mouse1", static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + 1)},
        {"mouse2", static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + 2)}};
    if (auto it = named.find(name); it != named.end()) return it->second;
    if (name.size() >= 2 && name[0] == 'f') {
        // For "f12", atoi reads 12 and the code is F1 + 11. atoi stops at the first non-digit, so
        // the digit check is what refuses "f1x". A lone "f" never gets here; it was taken as a
        // letter above.
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12 && name.find_first_not_of("0123456789", 1) == std::string::npos)
            return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
    }
    return std::nullopt;
}

}  // namespace

// Parses line by line and gives up at the first bad one, so the caller gets either the whole
// script or none of it. A text with no actions gives an empty list, not an error.
std::optional<std::vector<InputAction>> ParseInputScript(const std::string& text,
                                                         const std::string& name,
                                                         std::string& error) {
    std::vector<InputAction> out;
    std::istringstream lines(text);
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        ++number;
        // Without a '#', find gives npos and substr keeps the whole line. The cut comes before any
        // parsing, so text for a type action cannot contain '#'.
        const std::string line = raw.substr(0, raw.find('#'));
        std::istringstream s(line);
        std::string time, verb;
        if (!(s >> time)) continue;  // blank or a comment
        auto bad = [&](const std::string& why) {
            error = name + ":" + std::to_string(number) + ": " + why + " in \"" + raw + "\"";
            return std::nullopt;
        };
        InputAction a;
        a.line = number;
        char* end = nullptr;
        a.at = std::strtod(time.c_str(), &end);
        // The whole word must be a number: "2.0s" leaves end at the 's' and is refused.
        if (end == time.c_str() || *end || a.at < 0) return bad("the time is not seconds");
        if (!(s >> verb)) return bad("no action");
        std::string rest;
        if (verb == "key") {
            std::string key, how;
            if (!(s >> key >> how)) return bad("key wants a key and down, up or tap");
            const auto code = keyNamed(key);
            if (!code) return bad("no key '" + key + "'");
            a.code = static_cast<int>(*code);
            if (how == "down")
                a.kind = InputAction::Kind::KeyDown;
            else if (how == "up")
                a.kind = InputAction::Kind::KeyUp;
            else if (how == "tap")
                a.kind = InputAction::Kind::KeyTap;
            else
                return bad("key wants down, up or tap");
        } else if (verb == "mouse") {
            a.kind = InputAction::Kind::Mouse;
            if (!(s >> a.dx >> a.dy)) return bad("mouse wants two numbers");
        } else if (verb == "click") {
            a.kind = InputAction::Kind::Click;
            if (!(s >> a.code) || a.code < 0 || a.code > 2) return bad("click wants 0, 1 or 2");
        } else if (verb == "press" || verb == "type" || verb == "choose") {
            if (!(s >> a.path)) return bad(verb + " wants a widget's path");
            if (verb == "press") {
                a.kind = InputAction::Kind::Press;
            } else if (verb == "type") {
                a.kind = InputAction::Kind::Type;
                // Takes the rest of the line, inner spaces included, and the loop below trims the
                // end, such as the gap before a comment. No text at all is accepted and leaves the
                // string empty.
                std::getline(s >> std::ws, a.text);
                while (!a.text.empty() && std::isspace(static_cast<unsigned char>(a.text.back())))
                    a.text.pop_back();
            } else {
                a.kind = InputAction::Kind::Choose;
                if (!(s >> a.code) || a.code < 1) return bad("choose wants an option from 1");
            }
        } else {
            return bad("no action '" + verb + "'");
        }
        // A type action has already used up its line; for the others an extra word is an error, as
        // in "key W down up".
        if (a.kind != InputAction::Kind::Type && (s >> rest))
            return bad("'" + rest + "' is left over");
        out.push_back(std::move(a));
    }
    // Play stops at the first action that is not yet due, so the list must ascend in time. The
    // stable sort keeps file order among equal times.
    std::stable_sort(out.begin(), out.end(),
                     [](const InputAction& x, const InputAction& y) { return x.at < y.at; });
    return out;
}

std::optional<std::vector<InputAction>> ReadInputScript(const std::string& file,
                                                        std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseInputScript(text.str(), file, error);
}

InputScriptPlayer::InputScriptPlayer(std::vector<InputAction> actions)
    : actions_(std::move(actions)) {}

// next_ carries over between calls, so an action is played once, and a call that comes late
// catches up: with actions at 2.0, 3.5 and 4.0, a first call at 3.6 plays two.
void InputScriptPlayer::Play(engine::World& world, double matchTime) {
    engine::ScriptedInput& input = engine::Input::of(world).scripted();
    for (; next_ < actions_.size() && actions_[next_].at <= matchTime; ++next_) {
        const InputAction& a = actions_[next_];
        const auto key = static_cast<engine::KeyCode>(a.code);
        // Only the widget actions can clear this; device input counts as found.
        bool found = true;
        switch (a.kind) {
            case InputAction::Kind::KeyDown:
                input.keyDown(key);
                break;
            case InputAction::Kind::KeyUp:
                input.keyUp(key);
                break;
            case InputAction::Kind::KeyTap:
                input.tap(key);
                break;
            case InputAction::Kind::Mouse:
                input.mouseMove({a.dx, a.dy});
                break;
            case InputAction::Kind::Click:
                input.click(a.code);
                break;
            case InputAction::Kind::Press:
                found = game::menu::Press(world, a.path);
                break;
            case InputAction::Kind::Type:
                found = game::menu::Type(world, a.path, a.text);
                break;
            case InputAction::Kind::Choose:
                // Scripts count options from 1, the menu call from 0.
                found = game::menu::Choose(world, a.path, a.code - 1);
                break;
        }
        // Keeps the first failure only, and the actions after it are still played.
        if (!found && failure_.empty())
            failure_ = "line " + std::to_string(a.line) + ": no widget " + a.path;
    }
}

}  // namespace sim::match
