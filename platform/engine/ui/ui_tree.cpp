// Creating, naming, finding and dumping UI elements.
#include "platform/engine/ui/ui_tree.h"

#include <algorithm>
#include <cstdio>

#include "platform/engine/color_utility.h"
#include "platform/engine/format.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/canvas_scaler.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/dumped_state.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/scroll_rect.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/world.h"

namespace engine::ui {

// Builds canvases and panels, addresses elements by path, and dumps what is on screen as text or
// JSON. Both dumps take the outermost canvases in sorting order, walk each tree parent first, and
// turn the components of an element into parts that are then joined into a line or a JSON object.
// Paths are written and looked up with the same sibling counting, so a path from a dump can be
// handed to FindWidget as long as the tree has not changed in between.
GameObject& CreateCanvas(World& world, std::string name, int sortingOrder) {
    GameObject& go = GameObject::Create(world, std::move(name));
    go.AddComponent<RectTransform>().stretch();
    go.AddComponent<Canvas>().sortingOrder = sortingOrder;
    return go;
}

GameObject& CreatePanel(GameObject& parent, std::string name) {
    GameObject& go = GameObject::Create(parent.world(), std::move(name));
    go.transform().setParent(&parent.transform(), false);
    go.AddComponent<RectTransform>().stretch();
    return go;
}

namespace {

// The index counts earlier siblings with the same name that are not being destroyed, so the third
// "Row" becomes "Row[2]" and the first stays "Row". Elements without a parent are counted among
// the world's other parentless objects. FindWidget must count in the same order and with the same
// exclusions, or paths would lead to the wrong element.
std::string segmentOf(const GameObject& go) {
    const Transform* parent = go.transform().parent();
    int index = 0;
    if (parent) {
        for (const Transform* sibling : parent->children()) {
            if (sibling == &go.transform()) break;
            if (sibling->gameObject().name() == go.name() && !sibling->gameObject().isDestroying())
                ++index;
        }
    } else {
        for (const auto& other : go.world().objects()) {
            if (other.get() == &go) break;
            if (!other->transform().parent() && other->name() == go.name() &&
                !other->isDestroying())
                ++index;
        }
    }
    return index == 0 ? go.name() : go.name() + "[" + std::to_string(index) + "]";
}

// A segment "Row[2]" split into its name and index.
std::pair<std::string_view, int> parseSegment(std::string_view seg) {
    // Only a suffix of one or more digits in brackets is an index: "Row[2]" gives "Row" and 2,
    // while "Row[]" and "Row[x]" are kept whole as names with index 0. The returned name points
    // into the caller's path.
    if (!seg.empty() && seg.back() == ']') {
        auto open = seg.rfind('[');
        if (open != std::string_view::npos) {
            int index = 0;
            bool digits = open + 1 < seg.size() - 1;
            for (std::size_t i = open + 1; i + 1 < seg.size(); ++i) {
                if (seg[i] < '0' || seg[i] > '9')
                    digits = false;
                else
                    index = index * 10 + (seg[i] - '0');
            }
            if (digits) return {seg.substr(0, open), index};
        }
    }
    return {seg, 0};
}

// Line breaks are escaped because the text dump gives each element exactly one line.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else
            out.push_back(c);
    }
    return out + "\"";
}

std::string number(float v) { return Format("{0:0.###}", v); }

// What one component adds to an element's dump: its kind, its values, its text fragment and
// how strongly it names the element (a button with an image is a Button).
struct Part {
    std::string kind;
    nlohmann::json state = nlohmann::json::object();
    // Joined to the element's line in the text dump after a space; an empty fragment adds nothing.
    std::string text;
    // DumpUiJson names the element after the part with the highest rank, the earlier one on a tie.
    // Operable controls have 4, a group 0.
    int rank = 0;
    bool enabled = true;
};

std::string colorOf(const Graphic& g) { return "#" + ColorUtility::ToHtmlStringRGBA(g.color); }

// Fills `p` from the first type that matches and returns false, leaving `p` untouched, when none
// does. A match assigns the whole part, so anything set on it beforehand is lost. IDumpedState is
// tested last: a type with its own branch here is described by that branch even if it implements
// the interface too.
bool describe(const Component& comp, Part& p) {
    if (auto* t = dynamic_cast<const Text*>(&comp)) {
        p = {"Text",
             {{"text", t->shownText()}, {"color", colorOf(*t)}},
             "Text " + quote(t->shownText()),
             2};
    } else if (auto* i = dynamic_cast<const Image*>(&comp)) {
        p = {"Image",
             {{"sprite", i->sprite}, {"fill", i->fillAmount()}, {"color", colorOf(*i)}},
             "Image",
             1};
        // The text line mentions a sprite only if there is one and a fill only below 1, to stay
        // short; the JSON state holds both regardless.
        if (!i->sprite.empty()) p.text += " sprite=" + i->sprite;
        if (i->fillAmount() < 1.0f) p.text += " fill=" + number(i->fillAmount());
    } else if (auto* bt = dynamic_cast<const Button*>(&comp)) {
        p = {"Button",
             {{"interactable", bt->IsInteractable()}},
             bt->IsInteractable() ? "Button" : "Button (not interactable)",
             4};
    } else if (auto* tg = dynamic_cast<const Toggle*>(&comp)) {
        p = {"Toggle",
             {{"on", tg->isOn()}, {"interactable", tg->IsInteractable()}},
             std::string("Toggle ") + (tg->isOn() ? "on" : "off"),
             4};
        if (!tg->IsInteractable()) p.text += " (not interactable)";
    } else if (auto* d = dynamic_cast<const Dropdown*>(&comp)) {
        // The value can point at no option, for instance 0 with an empty list. The caption is then
        // empty and left out of the text, giving "Dropdown 0 of 0"; otherwise the text reads like:
        // Dropdown 1 "High" of 3 open.
        const bool chosen = d->value() < static_cast<int>(d->options().size());
        const std::string caption =
            chosen ? d->options()[static_cast<std::size_t>(d->value())].text : std::string();
        p = {"Dropdown",
             {{"value", d->value()},
              {"caption", caption},
              {"options", d->options().size()},
              {"open", d->expanded()},
              {"interactable", d->IsInteractable()}},
             "Dropdown " + std::to_string(d->value()),
             4};
        if (chosen) p.text += " " + quote(caption);
        p.text += " of " + std::to_string(d->options().size());
        if (d->expanded()) p.text += " open";
        if (!d->IsInteractable()) p.text += " (not interactable)";
    } else if (auto* f = dynamic_cast<const InputField*>(&comp)) {
        // Password and pin fields are shown as one asterisk per byte of their text, so a dump
        // reveals the length but not the content. Both the state and the text must use `shown`,
        // not the field's own text.
        const bool secret = f->contentType == InputField::ContentType::Password ||
                            f->contentType == InputField::ContentType::Pin;
        const std::string shown = secret ? std::string(f->text().size(), '*') : f->text();
        p = {"InputField",
             {{"text", shown}, {"focused", f->isFocused()}, {"interactable", f->IsInteractable()}},
             "InputField " + quote(shown),
             4};
        if (f->isFocused()) p.text += " focused";
        if (!f->IsInteractable()) p.text += " (not interactable)";
    } else if (auto* sl = dynamic_cast<const Slider*>(&comp)) {
        p = {"Slider",
             {{"value", sl->value()},
              {"min", sl->minValue()},
              {"max", sl->maxValue()},
              {"interactable", sl->IsInteractable()}},
             "Slider " + number(sl->value()) + " in [" + number(sl->minValue()) + ", " +
                 number(sl->maxValue()) + "]",
             4};
        if (!sl->IsInteractable()) p.text += " (not interactable)";
    } else if (auto* g = dynamic_cast<const CanvasGroup*>(&comp)) {
        p = {"Group",
             {{"alpha", g->alpha},
              {"interactable", g->interactable},
              {"blocksRaycasts", g->blocksRaycasts}},
             "Group alpha=" + number(g->alpha),
             0};
        if (!g->interactable) p.text += " not-interactable";
        if (!g->blocksRaycasts) p.text += " no-raycast";
    } else if (auto* sr = dynamic_cast<const ScrollRect*>(&comp)) {
        const Vector2 pos = sr->normalizedPosition();
        p = {"Scroll",
             {{"x", pos.x}, {"y", pos.y}},
             "Scroll " + number(pos.x) + "," + number(pos.y),
             3};
    } else if (auto* cv = dynamic_cast<const Canvas*>(&comp)) {
        p = {"Canvas",
             {{"order", cv->sortingOrder}, {"scale", CanvasScaleOf(cv->gameObject())}},
             "Canvas order=" + std::to_string(cv->sortingOrder),
             2};
    } else if (auto* own = dynamic_cast<const IDumpedState*>(&comp)) {
        p = {std::string(own->dumpKind()), nlohmann::json::object(), std::string(own->dumpKind()),
             3};
        // Must run before the loop below, which builds the text fragment from the state filled in
        // here.
        own->dumpState(p.state);
        // Keys come in alphabetical order, as the JSON object stores them. A true flag appears as
        // its bare name and a false one is left out, so {"open": true, "count": 3} adds " count=3
        // open".
        for (const auto& [key, value] : p.state.items()) {
            if (value.is_boolean()) {
                if (value.get<bool>()) p.text += " " + key;
            } else if (value.is_string()) {
                p.text += " " + key + "=" + quote(value.get<std::string>());
            } else if (value.is_number_float()) {
                p.text += " " + key + "=" + number(value.get<float>());
            } else {
                p.text += " " + key + "=" + value.dump();
            }
        }
    } else {
        return false;
    }
    return true;
}

// The parts of an element in component order; a disabled behaviour with nothing to show
// still counts, so that the text dump marks it.
void partsOf(const GameObject& go, std::vector<Part>& parts) {
    for (const auto& c : go.components()) {
        if (c->isDestroying()) continue;
        const auto* b = dynamic_cast<const Behaviour*>(c.get());
        Part p;
        const bool shown = describe(*c, p);
        // Set after describe(), which overwrites the whole part. A component that is not a
        // Behaviour has no enabled switch and counts as enabled.
        p.enabled = !b || b->isEnabled();
        // An unrecognised component is dropped while enabled. A disabled one is kept with empty
        // kind and text: the text dump prints just "(disabled)" for it, and the JSON dump passes
        // over it because of the empty kind.
        if (!shown && p.enabled) continue;
        if (!p.enabled) p.state["disabled"] = true;
        parts.push_back(std::move(p));
    }
}

std::string rectText(const Rect& r) {
    auto n = [](float v) { return Format("{0:0.#}", v); };
    return " [" + n(r.position.x) + "," + n(r.position.y) + " " + n(r.size.x) + "x" + n(r.size.y) +
           "]";
}

// Calls visit(element, active, drawn) for every element in drawing order. `drawn` is false
// below a disabled canvas.
template <class F>
void walk(const GameObject& go, const DumpOptions& options, bool drawn, F&& visit) {
    // An element being destroyed is left out together with everything below it.
    if (go.isDestroying()) return;
    const bool active = go.activeInHierarchy();
    // Returning here skips the children as well, which is right because nothing below an inactive
    // element is active in the hierarchy.
    if (!active && !options.includeInactive) return;
    if (const Canvas* cv = go.GetComponent<Canvas>(); cv && !cv->isEnabled()) {
        // The canvas's own line stays, marked disabled; what it holds is not drawn.
        visit(go, active, drawn);
        if (!options.includeInactive) return;
        // `drawn` is passed by value, so the change reaches everything below this canvas but not
        // its siblings.
        drawn = false;
    } else {
        visit(go, active, drawn);
    }
    // Children follow their parent, in sibling order.
    for (const Transform* child : go.transform().children())
        walk(child->gameObject(), options, drawn, visit);
}

Rect screenRectOf(const GameObject& go) {
    const auto* rect = go.GetComponent<RectTransform>();
    return rect ? rect->screenRect() : Rect{};
}

}  // namespace

// Climbs from the element to its root and joins the segments in reverse, giving for example
// "Hud/List/Row[2]".
std::string WidgetPath(const GameObject& element) {
    std::vector<std::string> segments;
    for (const Transform* t = &element.transform(); t; t = t->parent())
        segments.push_back(segmentOf(t->gameObject()));
    std::string path;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (!path.empty()) path += "/";
        path += *it;
    }
    return path;
}

// Resolves one segment per round: the first among the world's parentless objects, each later one
// among the children of the previous match. Returns null for an empty path or as soon as a segment
// has no match. Inactive elements are found too, since only those being destroyed are passed over.
GameObject* FindWidget(World& world, std::string_view path) {
    GameObject* at = nullptr;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view seg = path.substr(0, slash);
        // With no slash left the path becomes empty and ends the loop after this segment. A
        // trailing slash does the same, so "Hud/" finds "Hud".
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const auto [name, index] = parseSegment(seg);
        GameObject* next = nullptr;
        int seen = 0;
        // Captured by name: a lambda may not capture structured bindings in every compiler.
        auto consider = [&, name = name, index = index](GameObject& candidate) {
            if (next || candidate.isDestroying() || candidate.name() != name) return;
            // `seen` counts the candidates with the right name: for "Row[1]" the first match
            // compares 0 with 1 and is passed by, and the second is taken.
            if (seen++ == index) next = &candidate;
        };
        if (!at) {
            for (const auto& go : world.objects())
                if (!go->transform().parent()) consider(*go);
        } else {
            for (Transform* child : at->transform().children()) consider(child->gameObject());
        }
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

// Canvases with another canvas anywhere above them are left out, because the walk from the outer
// one reaches them; listing them here would dump them twice. Inactive canvases are included and
// left to walk() to filter.
std::vector<GameObject*> CanvasRoots(const World& world) {
    std::vector<GameObject*> roots;
    for (const auto& go : world.objects()) {
        if (go->isDestroying() || !go->GetComponent<Canvas>()) continue;
        bool nested = false;
        for (Transform* t = go->transform().parent(); t && !nested; t = t->parent())
            nested = t->gameObject().GetComponent<Canvas>() != nullptr;
        if (!nested) roots.push_back(go.get());
    }
    // The sort is stable, so canvases with equal sortingOrder keep the order of the world's object
    // list and dumps stay comparable.
    std::stable_sort(roots.begin(), roots.end(), [](GameObject* a, GameObject* b) {
        return a->GetComponent<Canvas>()->sortingOrder < b->GetComponent<Canvas>()->sortingOrder;
    });
    return roots;
}

std::string DumpUi(const World& world, bool includeInactive) {
    return DumpUi(world, DumpOptions{includeInactive, false});
}

std::string DumpUi(const World& world, DumpOptions options) {
    std::string out;
    std::vector<Part> parts;
    for (GameObject* root : CanvasRoots(world)) {
        walk(*root, options, true, [&](const GameObject& go, bool active, bool drawn) {
            std::string line = WidgetPath(go);
            // One vector serves all elements to save allocations, and partsOf() only appends, so
            // it has to be emptied for each element.
            parts.clear();
            partsOf(go, parts);
            for (const Part& p : parts) {
                // The mark stands before the text of the part it belongs to, as in "Hud/Play
                // (disabled) Button".
                if (!p.enabled) line += " (disabled)";
                if (!p.text.empty()) line += " " + p.text;
            }
            if (!active) line += " inactive";
            // "hidden" marks an active element below a disabled canvas. It appears only when
            // inactive elements are included, since walk() otherwise stops at that canvas.
            if (active && !drawn) line += " hidden";
            if (options.rects) line += rectText(screenRectOf(go));
            out += line + "\n";
        });
    }
    return out;
}

nlohmann::json DumpUiJson(const World& world, DumpOptions options) {
    nlohmann::json out = nlohmann::json::array();
    std::vector<Part> parts;
    for (GameObject* root : CanvasRoots(world)) {
        walk(*root, options, true, [&](const GameObject& go, bool active, bool drawn) {
            parts.clear();
            partsOf(go, parts);
            // parts.size() stands for "none found yet". A button with an image has ranks 4 and 1,
            // so the element's kind is Button whichever component comes first. Parts without a
            // kind cannot be chosen, and an element with no other parts is reported as a Panel
            // with an empty state.
            std::size_t main = parts.size();
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (!parts[i].kind.empty() &&
                    (main == parts.size() || parts[i].rank > parts[main].rank))
                    main = i;
            const Rect r = screenRectOf(go);
            // Being active is not enough for "visible": no canvas passed on the walk may be
            // disabled, canvasShown() must agree, and the group alpha must be above zero.
            nlohmann::json e = {
                {"path", WidgetPath(go)},
                {"kind", main < parts.size() ? parts[main].kind : "Panel"},
                {"active", active},
                {"visible", active && drawn && canvasShown(go) && groupStateOf(go).alpha > 0.0f},
                {"rect",
                 {{"x", r.position.x}, {"y", r.position.y}, {"w", r.size.x}, {"h", r.size.y}}},
                {"state", main < parts.size() ? parts[main].state : nlohmann::json::object()},
            };
            // The remaining parts are stored under their kind, so of several with the same kind
            // the last one is kept. "parts" is created by the first entry and is absent when there
            // is none.
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (i != main && !parts[i].kind.empty()) e["parts"][parts[i].kind] = parts[i].state;
            out.push_back(std::move(e));
        });
    }
    return out;
}

}  // namespace engine::ui
