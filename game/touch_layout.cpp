// Reading and checking the touch HUD's layout.
#include "game/touch_layout.h"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "core/asset_reader.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace game {

namespace {

// Turns the TouchLayout asset into checked structs that BuildTouchHud can use without testing them
// again. Instance loads the JSON on first use and FromJson runs the nested readFrom calls: each
// control reads its fields, then derives its kind, action and anchor from the strings and checks
// them, and the layout last checks the controls against each other. A broken rule is reported with
// the file or path and the entry concerned, so a mistake in the asset shows up at loading and not
// as a missing control.
constexpr std::string_view kAssetName = "TouchLayout";

// Fractions of the parent's width and height, counted from the lower left: "TopRight" is {1, 1}.
// Names must match exactly, including case.
constexpr std::array<std::pair<std::string_view, engine::Vector2>, 9> kAnchors{{
    {"BottomLeft", {0, 0}},
    {"Bottom", {0.5f, 0}},
    {"BottomRight", {1, 0}},
    {"Left", {0, 0.5f}},
    {"Center", {0.5f, 0.5f}},
    {"Right", {1, 0.5f}},
    {"TopLeft", {0, 1}},
    {"Top", {0.5f, 1}},
    {"TopRight", {1, 1}},
}};

// Null until a load has succeeded.
struct LayoutState {
    std::unique_ptr<TouchLayout> loaded;
};
engine::WorldLocal<LayoutState> g_layout;

}  // namespace

void TouchLayoutPart::readFrom(const AssetReader& r) {
    r.field("Name", Name);
    r.field("Position", Position);
    r.field("Size", Size);
    r.field("Sprite", Sprite);
    r.field("Label", Label);
    // Written as "not larger than" so that a NaN is refused too, which "Size.x <= 0" would let
    // through.
    if (!(Size.x > 0.0f) || !(Size.y > 0.0f)) r.fail(r.path() + "/Size", "must be larger than 0");
}

void TouchControlLayout::readFrom(const AssetReader& r) {
    r.field("Name", Name);
    r.field("Control", Control);
    r.field("Anchor", Anchor);
    r.field("Position", Position);
    r.field("Size", Size);
    r.field("Sprite", Sprite);
    r.field("Label", Label);
    r.field("Persistent", Persistent);
    r.field("ClampArea", ClampArea);
    r.field("Knob", Knob);
    r.field("EdgeWidth", EdgeWidth);
    r.field("NormalColor", NormalColor);
    r.field("PressColor", PressColor);
    r.field("Duration", Duration);
    r.field("Left", Left);
    r.field("Right", Right);
    r.field("Preview", Preview);
    r.field("Fill", Fill);

    // The path /Controls/3 with the name Fire is reported as "/Controls/3 (Fire)"; without a name
    // the path stands alone.
    const std::string entry = r.path() + (Name.empty() ? "" : " (" + Name + ")");
    // Throws, so the first broken rule ends the reading and the checks below can rely on those
    // above.
    auto refuse = [&](const std::string& what) {
        throw engine::AssetError(r.file() + ": " + entry + ": " + what, r.file());
    };
    if (Name.empty()) refuse("a control needs a \"Name\"");
    // The three special controls are matched first; any other name must be a touch action and
    // becomes a button. The two weapon arrows are refused as buttons of their own, because they
    // are made from the switcher's "Left" and "Right" parts.
    if (Control == "Joystick") {
        kind = TouchControlKind::Joystick;
    } else if (Control == "WeaponSwitcher") {
        kind = TouchControlKind::WeaponSwitcher;
    } else if (Control == "AutoFireBar") {
        kind = TouchControlKind::AutoFireBar;
    } else if (auto a = TouchActionNamed(Control);
               a && *a != TouchAction::WeaponLeft && *a != TouchAction::WeaponRight) {
        kind = TouchControlKind::Button;
        action = *a;
    } else {
        refuse("unknown control \"" + Control + "\"");
    }
    bool anchored = false;
    for (const auto& [name, at] : kAnchors)
        if (name == Anchor) anchor = at, anchored = true;
    if (!anchored) refuse("unknown anchor \"" + Anchor + "\"");
    if (!(Size.x > 0.0f) || !(Size.y > 0.0f)) refuse("Size must be larger than 0");
    // The joystick and switcher builders dereference these optional parts without a test, so this
    // is where their presence is ensured.
    if (kind == TouchControlKind::Joystick && !Knob) refuse("the joystick has no knob (\"Knob\")");
    if (kind == TouchControlKind::WeaponSwitcher && (!Left || !Right || !Preview))
        refuse("the weapon switcher needs \"Left\", \"Right\" and \"Preview\"");
    // Zero is allowed for all three; negative values and NaN are refused.
    if (!(Duration >= 0.0f) || !(EdgeWidth >= 0.0f) || !(ClampArea >= 0.0f))
        refuse("Duration, EdgeWidth and ClampArea cannot be negative");
}

void TouchLayout::readFrom(const AssetReader& r) {
    r.field("ReferenceResolution", ReferenceResolution);
    r.field("Controls", Controls);
    if (!(ReferenceResolution.x > 0.0f) || !(ReferenceResolution.y > 0.0f))
        r.fail("/ReferenceResolution", "must be larger than 0");
    // Each control is compared with those before it, so a clash is reported at the later one: with
    // "Fire" at 1 and 4, the message is for /Controls/4 and points to /Controls/1. Names have to
    // be unique because TouchDriver finds controls by name. Names of parts are not compared.
    for (std::size_t i = 0; i < Controls.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (Controls[j].Name == Controls[i].Name)
                r.fail("/Controls/" + std::to_string(i) + " (" + Controls[i].Name + ")",
                       "the name is used by /Controls/" + std::to_string(j) + " too");
    // The joystick is the one control every layout must have; the other kinds may be left out.
    if (!Find(TouchControlKind::Joystick)) r.fail("/Controls", "the layout has no joystick");
}

// The first of that kind in the layout's order, or null. The pointer leads into Controls and is
// lost when that list changes.
const TouchControlLayout* TouchLayout::Find(TouchControlKind kind) const {
    for (const TouchControlLayout& c : Controls)
        if (c.kind == kind) return &c;
    return nullptr;
}

TouchLayout TouchLayout::FromJson(const nlohmann::json& asset, const std::string& file) {
    TouchLayout layout;
    const AssetReader reader(asset, file);
    layout.readFrom(reader);
    // Comes after readFrom, when all known fields have been asked for and only unknown ones are
    // left to warn about.
    reader.warnUnread();
    return layout;
}

const TouchLayout& TouchLayout::Instance() {
    LayoutState& s = *g_layout;
    if (!s.loaded) {
        engine::World* world = engine::World::current();
        // The path serves the error messages only; the asset itself is loaded by its name.
        const std::string file =
            world ? (world->assetsDir() / "TouchLayout.json").string() : "TouchLayout.json";
        try {
            // Assigned only once reading and checking have succeeded. After a failure loaded stays
            // null, so the next call tries again and never sees a half-read layout.
            s.loaded = std::make_unique<TouchLayout>(
                FromJson(engine::Resources::LoadJson(kAssetName), file));
        } catch (const engine::AssetError& e) {
            // Logged here and thrown on, so the caller still has to deal with the failure;
            // exceptions of other types pass through without this log entry.
            engine::Log::Error(e.what());
            throw;
        }
    }
    return *s.loaded;
}

}  // namespace game
