// Reading a touch script and replaying it on a touch World, frame by frame.
#include "game/touch_script.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "game/sim_room.h"
#include "game/touch_driver.h"
#include "game/touch_hud.h"
#include "game/touch_tally.h"
#include "input/kx_auto_weapon_fire.h"
#include "input/kx_joystick.h"
#include "input/kx_touch_helper.h"
#include "input/kx_touch_pad.h"
#include "match/match_probe.h"
#include "platform/connections/local_services.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/canvas_scaler.h"
#include "platform/engine/ui/rect_transform.h"

namespace game {

using engine::Vector2;

// [SECTION] reading

namespace {

// The whole word must be one finite number. from_chars stops at the first character it cannot use,
// so "1.5s" leaves r.ptr short of end and fails. "inf" and "nan" are accepted by from_chars and
// are turned down by isfinite.
bool number(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// The same whole-word rule for integers, within 0 to 99: "7" passes, while "-1", "100" and "1.0"
// fail. out may already hold a refused number such as 100 when this returns false, so use it only
// after true.
bool whole(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && out >= 0 && out < 100;
}

}  // namespace

// A line passes through the same steps in turn: cut the comment, split at white space, check the
// time, the verb and its arguments, then append the event. The first bad line ends the parse, so a
// script comes back whole or not at all. error is written only on failure.
std::optional<TouchScript> TouchScript::Parse(std::string_view text, std::string_view file,
                                              std::string& error) {
    TouchScript script;
    std::istringstream lines{std::string(text)};
    std::string raw;
    int lineNo = 0;
    double last = 0;
    // Returns nullopt so that a check can end the parse with "return fail(...)". lineNo is
    // captured by reference, so the message names the line being read at that moment.
    auto fail = [&](const std::string& what) {
        error = fmt::format("{}:{}: {}", file, lineNo, what);
        return std::nullopt;
    };
    while (std::getline(lines, raw)) {
        ++lineNo;
        // Cut before the split, so a '#' after an action ends the line too. A line with nothing
        // but a comment yields no words and is skipped, but lineNo has already counted it.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        TouchScriptEvent e;
        e.line = lineNo;
        if (!number(w[0], e.time) || e.time < 0) return fail("'" + w[0] + "' is not a time");
        // Equal times are allowed, so two fingers can go down at 0.00. The replay depends on this
        // order: it walks the events with one index and takes the last event's time as the end of
        // the script.
        if (e.time < last) return fail("the times go back");
        last = e.time;
        if (w.size() < 2) return fail("nothing happens at " + w[0]);
        const std::string& verb = w[1];
        // Reads x and y at words from and from + 1 and requires the line to end there. With
        // optional set, a line that stops just before them is accepted as well and e.point stays
        // (0, 0): "0.00 down 2 @Joystick" has four words and from is 4, so it means the control's
        // centre.
        auto point = [&](std::size_t from, bool optional) -> bool {
            if (w.size() == from && optional) return true;
            double x = 0, y = 0;
            if (w.size() != from + 2 || !number(w[from], x) || !number(w[from + 1], y))
                return false;
            e.point = {static_cast<float>(x), static_cast<float>(y)};
            return true;
        };
        if (verb == "auto-fire") {
            e.kind = TouchScriptEvent::Kind::AutoFire;
            if (w.size() != 3 || (w[2] != "on" && w[2] != "off"))
                return fail("auto-fire takes on or off");
            e.on = w[2] == "on";
        } else if (verb == "down" || verb == "move" || verb == "up" || verb == "cancel") {
            e.kind = verb == "down"   ? TouchScriptEvent::Kind::Down
                     : verb == "move" ? TouchScriptEvent::Kind::Move
                     : verb == "up"   ? TouchScriptEvent::Kind::Up
                                      : TouchScriptEvent::Kind::Cancel;
            if (w.size() < 3 || !whole(w[2], e.finger))
                return fail(verb + " needs a finger number from 0 to 99");
            const bool moves = verb == "down" || verb == "move";
            if (!moves && w.size() != 3) return fail(verb + " takes only the finger");
            if (moves) {
                // The length test keeps a lone "@" from giving an empty control name, which the
                // replay would take for a plain point. It goes to the branch below instead and is
                // refused there as not being a number.
                if (w.size() > 3 && w[3].size() > 1 && w[3][0] == '@') {
                    e.control = w[3].substr(1);
                    if (!point(4, true)) return fail("an offset is two numbers");
                } else if (!point(3, false)) {
                    return fail(verb + " needs a point (two numbers) or @Control");
                }
            }
        } else {
            return fail("unknown action '" + verb + "'");
        }
        script.events.push_back(std::move(e));
    }
    if (script.events.empty()) {
        lineNo = 0;
        return fail("the script does nothing");
    }
    return script;
}

// [SECTION] replay

namespace {

// What the trace shows of one frame. The defaulted comparison is exact, floats included, so even a
// tiny movement of the stick counts as a change and gets a line of its own.
struct Sample {
    Vector2 stick, look;
    bool fireDown = false, aim = false;
    int fire = -1;  // the assistant's answer this frame; -1 not asked
    bool operator==(const Sample&) const = default;
};

std::string yesNo(bool v) { return v ? "yes" : "no"; }

}  // namespace

// Sets up the room until both players see each other, checks the script's control names against
// the HUD, and only then feeds the events in and steps the room. Each return of false sets failure
// first.
bool RunTouchScript(const TouchScript& script, const TouchReplayOptions& options,
                    std::string& failure) {
    auto print = [&](const std::string& line) {
        if (options.print) options.print(line);
    };
    connections::LocalServices services;
    SimRoom::Options o;
    o.seed = options.seed;
    o.roomName = "touch";
    o.maxPlayers = 4;
    o.pauseWhileLoading = true;
    SimRoom room(o, LocalConnection(services));
    SimClient& carol = room.AddClient("Carol", true);
    SimClient& dan = room.AddClient("Dan");
    // Matches the reference canvas that the script's points are written in, and is set before
    // Carol joins the room.
    engine::ui::Screen::of(carol.world) = {1280, 720};
    for (SimClient* c : {&carol, &dan}) {
        {
            // Current() takes no world and answers for the one in scope, so each client's world is
            // entered before its probe is changed.
            engine::World::Scope scope(c->world);
            match::MatchProbe::Current().recordsDisplays = true;
        }
        if (!room.Join(*c)) {
            failure = c->nick + " could not join the room";
            return false;
        }
    }
    room.Spawn(carol, Team::Team1, {-10, 1.1f, -15}, 0);
    room.Spawn(dan, Team::Team2, {-10, 1.1f, -5}, 180);
    if (!room.StepUntil([&] { return carol.copyOf("Dan") && dan.copyOf("Carol"); }, 5.0f)) {
        failure = "the players did not see each other";
        return false;
    }
    for (SimClient* c : {&carol, &dan}) {
        engine::World::Scope scope(c->world);
        kx_EventHandler::CallOnMatchStart();
    }
    room.StepFor(5.5f);  // past the spawn protection

    TouchDriver hudOf(carol.world);
    engine::GameObject* joystick = hudOf.Control("Joystick");
    if (!joystick) {
        failure = "Carol's World has no touch HUD";
        return false;
    }
    // An unknown name fails here with its script line, before any finger has moved. The replay
    // loop dereferences the result of CentreOf without a test and relies on this check.
    for (const TouchScriptEvent& e : script.events)
        if (!e.control.empty() && !hudOf.Control(e.control)) {
            failure =
                fmt::format("{}:{}: the HUD has no control '{}'", options.file, e.line, e.control);
            return false;
        }
    const float scale = engine::ui::CanvasScaleOf(*joystick);
    print(
        fmt::format("Carol (touch, 1280x720) and Dan (desktop) in a TDM room on the Yard; Dan "
                    "stands 10 m ahead of her. {} events from {}.",
                    script.events.size(), options.file));

    // Stays in force until the function returns: the Instance() and Current() calls below name no
    // world and must resolve to Carol's.
    engine::World::Scope scope(carol.world);
    engine::ScriptedInput& fingers = engine::Input::of(carol.world).scripted();
    kx_TouchHelper* helper = kx_TouchHelper::Instance();
    kx_TouchPad* pad = kx_TouchPad::Instance();
    kx_Joystick* stick = joystick->GetComponent<kx_Joystick>();
    kx_AutoWeaponFire* assistant = kx_AutoWeaponFire::Instance();
    TouchTally* tally = joystick->transform().root().gameObject().GetComponent<TouchTally>();
    match::MatchProbe& probe = match::MatchProbe::Current();
    // Marks where the play's own events begin. If joining and set-up left 4 events in the probe,
    // the kill feed loop at the end starts at index 4.
    const std::size_t feedBefore = probe.events().size();

    const double frame = o.frameSeconds;
    // Runs one second past the last event so that its effects still show: a script whose last
    // event is at 2.0 is replayed up to 3.0.
    const double end = script.events.back().time + 1.0;
    std::size_t next = 0;
    Sample shown;
    int changed = 0;
    // The time is worked out from the frame index and not summed up, so rounding errors do not
    // build up over a long script.
    for (int i = 0; i * frame <= end; ++i) {
        const double t = i * frame;
        // Hands over every event due by this frame before the room steps, in script order when
        // several share a frame. The 1e-9 slack keeps an event on its frame when i * frame lands a
        // hair low, such as 0.0999999999 for an event at 0.1.
        for (; next < script.events.size() && script.events[next].time <= t + 1e-9; ++next) {
            const TouchScriptEvent& e = script.events[next];
            // Reference units are turned into screen units here. For a named control the scaled
            // point is an offset, added to the centre as it is on this frame: "@Joystick 78 0" at
            // scale 1 lands 78 to the right of the centre.
            Vector2 at = e.point * scale;
            if (!e.control.empty()) at = *hudOf.CentreOf(e.control) + at;
            switch (e.kind) {
                case TouchScriptEvent::Kind::Down:
                    fingers.touchBegin(e.finger, at);
                    break;
                case TouchScriptEvent::Kind::Move:
                    fingers.touchMove(e.finger, at);
                    break;
                case TouchScriptEvent::Kind::Up:
                    fingers.touchEnd(e.finger);
                    break;
                case TouchScriptEvent::Kind::Cancel:
                    fingers.touchCancel(e.finger);
                    break;
                case TouchScriptEvent::Kind::AutoFire:
                    // Both the stored setting and the assistant, if there is one, are switched
                    // before the frame is stepped, so the two agree from this frame on.
                    kx_GameData::Instance()->AutoWeaponFire = e.on;
                    if (assistant) assistant->setEnabled(e.on);
                    break;
            }
        }
        room.Step();
        Sample now;
        if (stick) now.stick = {stick->Horizontal(), stick->Vertical()};
        if (pad) now.look = {pad->Horizontal, pad->Vertical};
        if (helper) now.fireDown = helper->FireDown, now.aim = helper->isAim;
        // lastAnswer keeps its value after the frame it was given in, so it counts only when the
        // question was asked in this very frame. Otherwise fire stays -1 and is printed as "-".
        if (assistant && assistant->lastAskedFrame == carol.world.time().frameCount)
            now.fire = assistant->lastAnswer ? 1 : 0;
        // Frame 0 is printed even if it equals the default Sample, which gives the trace a
        // starting line. Later frames are printed only when they differ from the last one printed.
        if (now == shown && i > 0) continue;
        shown = now;
        ++changed;
        print(
            fmt::format("{:7.3f} s  stick ({:5.2f}, {:5.2f})  look ({:6.1f}, {:6.1f})  "
                        "FireDown {:3}  isAim {:3}  Fire() {}",
                        t, now.stick.x, now.stick.y, now.look.x, now.look.y, yesNo(now.fireDown),
                        yesNo(now.aim), now.fire < 0 ? "-" : yesNo(now.fire == 1)));
    }
    for (std::size_t i = feedBefore; i < probe.events().size(); ++i)
        if (probe.events()[i].kind == match::ProbeKind::Feed)
            print("kill feed: " + probe.events()[i].text);
    // The extra one is frame 0: an end of 3.0 with frames of 0.25 s makes 12 + 1 = 13 frames.
    print(fmt::format("{} frames of {} with a change", changed,
                      static_cast<int>(std::floor(end / frame)) + 1));
    if (tally) print(tally->Line("Carol"));
    return true;
}

}  // namespace game
