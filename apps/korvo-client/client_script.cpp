// Reading and running the client's scripts.
#include "apps/korvo-client/client_script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "apps/korvo-client/client_input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace client {

namespace {

// Parses a script into lines of words and plays them against the input device, the scene and the
// caller's hooks. Parsing checks the action names and word counts up front, while keys, points and
// conditions are checked when their line runs. Each step() resumes at the current line and runs on
// until one has to wait, fails or needs a frame to itself. A waiting line is simply run again on
// the next step, so its progress lives in the runner's shared timers, where -1 means not started,
// and each line must reset them when it finishes.
bool number(const std::string& s, float& out) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size();
}

// The text after the first n words of a line.
std::string after(const std::string& line, int n) {
    std::size_t i = 0;
    for (int w = 0; w < n; ++w) {
        while (i < line.size() && line[i] == ' ') ++i;
        while (i < line.size() && line[i] != ' ') ++i;
    }
    // Drops one separating space and keeps any others: after 3 words, "until text Title Hello
    // World" leaves "Hello  World" with both inner spaces.
    if (i < line.size() && line[i] == ' ') ++i;
    return line.substr(std::min(i, line.size()));
}

// An action needs an entry here and a branch in run(); without the entry the parser rejects it.
const char* kVerbs[] = {"wait",  "key",  "hold",  "mouse", "look",  "press", "release",
                        "click", "type", "touch", "shot",  "until", "say",   "quit"};

}  // namespace

// Stops at the first bad line, sets the error and returns nothing, so a script runs only if all
// its lines parsed.
std::optional<std::vector<ScriptLine>> ParseScript(const std::string& text, std::string& error) {
    std::vector<ScriptLine> out;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so messages give the line number an editor shows.
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::size_t start = raw.find_first_not_of(' ');
        if (start == std::string::npos || raw[start] == '#') continue;
        raw = raw.substr(start);
        ScriptLine line;
        line.number = number;
        std::istringstream words(raw);
        for (std::string w; words >> w;) line.words.push_back(w);
        const std::string& verb = line.words[0];
        bool known = false;
        for (const char* v : kVerbs) known = known || verb == v;
        if (!known) {
            error = "line " + std::to_string(number) + ": unknown action '" + verb + "'";
            return std::nullopt;
        }
        // The counts include the action itself: "wait 2" has 2 words and "key tap W" has 3.
        const std::size_t need = verb == "wait" || verb == "shot"                    ? 2
                                 : verb == "key" || verb == "hold" || verb == "look" ? 3
                                 : verb == "until" || verb == "touch"                ? 3
                                                                                     : 1;
        if (line.words.size() < need) {
            error = "line " + std::to_string(number) + ": '" + verb + "' needs more words";
            return std::nullopt;
        }
        // The word count was checked first, so words[1] exists for "until". Its text form skips
        // the widget name as well, leaving just the text to look for.
        line.rest = after(raw, verb == "until" && line.words[1] == "text" ? 3 : 1);
        out.push_back(std::move(line));
    }
    return out;
}

void ScriptRunner::fail(const ScriptLine& line, const std::string& why) {
    failed_ = true;
    failure_ = "script line " + std::to_string(line.number) + ": " + why;
    // Moving past the last line ends the script: step() finds nothing more to run.
    next_ = lines_.size();
}

// Reads two numbers at the given word, or else a widget name whose centre the hook supplies. False
// means either still waiting or failed, and in both cases the caller must return false without
// acting.
bool ScriptRunner::point(const ScriptLine& line, std::size_t at, float& x, float& y) {
    if (line.words.size() > at + 1 && number(line.words[at], x) && number(line.words[at + 1], y))
        return true;
    if (line.words.size() > at && hooks_.widgetCentre &&
        hooks_.widgetCentre(line.words[at], x, y)) {
        // The timer is shared with "until", so it is cleared before the next line can take it for
        // its own.
        deadline_ = -1;
        return true;
    }
    // A widget scrolled out of its window is scrolled into view by then; wait a little.
    if (deadline_ < 0) deadline_ = now_ + 2.0;
    // Tried again each step until the limit: first missed at 10.0, the widget has until 12.0
    // before the script fails.
    if (now_ < deadline_) return false;
    deadline_ = -1;
    fail(line, "no point or shown widget '" + (line.words.size() > at ? line.words[at] : "") + "'");
    return false;
}

void ScriptRunner::step(engine::World& world, double now) {
    now_ = now;
    // A click is released one step after its press, so the button is seen down for a frame.
    if (pendingRelease_ >= 0) {
        input_.mouseButton(pendingRelease_, false);
        pendingRelease_ = -1;
        return;  // one frame for the release itself
    }
    // Lines that finish at once run together in one frame; the first that waits ends the step.
    while (next_ < lines_.size()) {
        const ScriptLine& line = lines_[next_];
        if (!run(world, line, now)) return;
        ++next_;
        if (pendingRelease_ >= 0) return;
        // A picture is taken at the end of this frame: what follows waits for the next, so
        // the picture shows the state the script had reached.
        if (line.words[0] == "shot") return;
    }
}

// Runs one line; false while it still waits (it runs again next frame).
bool ScriptRunner::run(engine::World& world, const ScriptLine& line, double now) {
    const auto& w = line.words;
    const std::string& verb = w[0];
    // The fallback stands only when the line has no such word.
    auto seconds = [&](std::size_t i, float fallback) {
        float v = fallback;
        if (w.size() > i) number(w[i], v);
        return v;
    };
    if (verb == "wait" || verb == "hold") {
        // Sets the end time on the first pass only, or each frame would push it back. "wait 1.5"
        // begun at 5.0 ends at the first step from 6.5 on.
        if (waitUntil_ < 0) {
            waitUntil_ = now + seconds(verb == "wait" ? 1 : 2, 0.0f);
            if (verb == "hold") {
                // The key is remembered because its release comes in a later step.
                holdKey_ = static_cast<int>(ClientInput::KeyNamed(w[1]));
                input_.keyDown(static_cast<engine::KeyCode>(holdKey_));
            }
        }
        if (now < waitUntil_) return false;
        waitUntil_ = -1;
        if (verb == "hold") input_.keyUp(static_cast<engine::KeyCode>(holdKey_));
        return true;
    }
    if (verb == "key") {
        const engine::KeyCode key = ClientInput::KeyNamed(w[2]);
        if (key == engine::KeyCode::None) {
            fail(line, "unknown key '" + w[2] + "'");
            return false;
        }
        if (w[1] == "down" || w[1] == "tap") input_.keyDown(key);
        if (w[1] == "up") input_.keyUp(key);
        if (w[1] == "tap") {
            // The release waits for the next frame, so the key is seen down once.
            ScriptLine up{line.number, {"key", "up", w[2]}, ""};
            // The release becomes the next line, and next_ moves on to it here because returning
            // false keeps step() from advancing. The insertion can move the lines in memory, so
            // neither line nor w may be used after it.
            lines_.insert(lines_.begin() + static_cast<long>(next_) + 1, std::move(up));
            ++next_;
            return false;
        }
        return true;
    }
    if (verb == "mouse") {
        float x = 0, y = 0;
        if (!point(line, 1, x, y)) return false;
        input_.mouseTo(x, y);
        return true;
    }
    if (verb == "look") {
        float dx = 0, dy = 0;
        number(w[1], dx);
        number(w[2], dy);
        // Adds movement without changing the pointer's position.
        input_.mouseRelative(dx, dy);
        return true;
    }
    if (verb == "press" || verb == "release") {
        input_.mouseButton(w.size() > 1 && w[1] == "right" ? 1 : 0, verb == "press");
        return true;
    }
    if (verb == "click") {
        float x = 0, y = 0;
        if (!point(line, 1, x, y)) return false;
        const int button = w.back() == "right" ? 1 : 0;
        // Hover first, so the UI knows what is under the pointer, then press, then release.
        // A widget whose window is still settling is followed until it stays put.
        if (waitUntil_ < 0 || std::abs(x - input_.mouseX()) > 0.5f ||
            std::abs(y - input_.mouseY()) > 0.5f) {
            input_.mouseTo(x, y);
            // Marks the hover as done; the press waits for a later step. If a widget then moves
            // from x = 100 to 103, the test above fails again and the pointer follows it first.
            waitUntil_ = now;
            return false;
        }
        waitUntil_ = -1;
        input_.mouseButton(button, true);
        // step() sees this, ends the frame and lets the button go on its next call.
        pendingRelease_ = button;
        return true;
    }
    if (verb == "type") {
        input_.typeText(line.rest);
        return true;
    }
    if (verb == "touch") {
        const int id = std::atoi(w[2].c_str());
        float x = 0, y = 0;
        if (w[1] == "up") {
            input_.fingerUp(id);
            return true;
        }
        // The point starts at the fourth word, as in "touch down 2 640 360". Lifting needs no
        // point and has already returned.
        if (!point(line, 3, x, y)) return false;
        // A second word other than "up" or "down" moves the finger, which does nothing if that id
        // is not down.
        if (w[1] == "down")
            input_.fingerDown(id, x, y);
        else
            input_.fingerMove(id, x, y);
        return true;
    }
    if (verb == "shot") {
        if (hooks_.shot) hooks_.shot(w[1]);
        return true;
    }
    if (verb == "say") {
        std::printf("%s\n", line.rest.c_str());
        // Flushed so that a program reading the output through a pipe sees the line at once.
        std::fflush(stdout);
        return true;
    }
    if (verb == "quit") {
        if (hooks_.quit) hooks_.quit();
        return true;
    }
    if (verb == "until") {
        const bool text = w[1] == "text";
        // The limit is fixed on the first pass. The text form has 30 seconds, since the words
        // after the widget are the text; the others take a fourth word or 10 seconds.
        if (deadline_ < 0) deadline_ = now + (text ? 30.0f : seconds(3, 10.0f));
        bool met = false;
        if (w[1] == "scene") {
            met = world.scenes().activeSceneName() == w[2];
        } else if (w[1] == "visible" || text) {
            engine::GameObject* go = engine::ui::FindWidget(world, w[2]);
            const auto* g = go ? go->GetComponent<engine::ui::Graphic>() : nullptr;
            // A widget without a Graphic counts as visible when it is active in the hierarchy.
            met = go && go->activeInHierarchy() && (!g || g->isVisible());
            if (met && text) {
                const auto* t = go->GetComponent<engine::ui::Text>();
                // Part of the shown text is enough, and case matters.
                met = t && t->shownText().find(line.rest) != std::string::npos;
            }
        } else {
            fail(line, "until takes scene, visible or text");
            return false;
        }
        // Tested before the time limit, so a condition met on the last pass still counts.
        if (met) {
            deadline_ = -1;
            return true;
        }
        if (now > deadline_) {
            deadline_ = -1;
            fail(line,
                 "timed out waiting for " + w[1] + " " + w[2] + (text ? " " + line.rest : ""));
        }
        return false;
    }
    // Reached only by an action that kVerbs accepts but no branch above handles.
    fail(line, "cannot run '" + verb + "'");
    return false;
}

}  // namespace client
