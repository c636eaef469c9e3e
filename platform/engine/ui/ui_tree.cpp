// Creating, naming, finding and dumping UI elements.
#include "platform/engine/ui/ui_tree.h"

#include <algorithm>
#include <cstdio>

#include "platform/engine/format.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/scroll_rect.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/world.h"

namespace engine::ui {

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

void describe(const GameObject& go, std::string& line) {
    for (const auto& c : go.components()) {
        if (c->isDestroying()) continue;
        const Component* comp = c.get();
        if (auto* b = dynamic_cast<const Behaviour*>(comp); b && !b->isEnabled()) {
            line += " (disabled)";
        }
        if (auto* t = dynamic_cast<const Text*>(comp)) {
            line += " Text " + quote(t->shownText());
        } else if (auto* i = dynamic_cast<const Image*>(comp)) {
            line += " Image";
            if (!i->sprite.empty()) line += " sprite=" + i->sprite;
            if (i->fillAmount() < 1.0f) line += " fill=" + number(i->fillAmount());
        } else if (auto* bt = dynamic_cast<const Button*>(comp)) {
            line += bt->IsInteractable() ? " Button" : " Button (not interactable)";
        } else if (auto* tg = dynamic_cast<const Toggle*>(comp)) {
            line += std::string(" Toggle ") + (tg->isOn() ? "on" : "off");
            if (!tg->IsInteractable()) line += " (not interactable)";
        } else if (auto* d = dynamic_cast<const Dropdown*>(comp)) {
            line += " Dropdown " + std::to_string(d->value());
            if (d->value() < static_cast<int>(d->options().size()))
                line += " " + quote(d->options()[static_cast<std::size_t>(d->value())].text);
            line += " of " + std::to_string(d->options().size());
            if (d->expanded()) line += " open";
            if (!d->IsInteractable()) line += " (not interactable)";
        } else if (auto* f = dynamic_cast<const InputField*>(comp)) {
            const bool secret = f->contentType == InputField::ContentType::Password ||
                                f->contentType == InputField::ContentType::Pin;
            line += " InputField " +
                    (secret ? quote(std::string(f->text().size(), '*')) : quote(f->text()));
            if (f->isFocused()) line += " focused";
            if (!f->IsInteractable()) line += " (not interactable)";
        } else if (auto* s = dynamic_cast<const Slider*>(comp)) {
            line += " Slider " + number(s->value()) + " in [" + number(s->minValue()) + ", " +
                    number(s->maxValue()) + "]";
            if (!s->IsInteractable()) line += " (not interactable)";
        } else if (auto* g = dynamic_cast<const CanvasGroup*>(comp)) {
            line += " Group alpha=" + number(g->alpha);
            if (!g->interactable) line += " not-interactable";
            if (!g->blocksRaycasts) line += " no-raycast";
        } else if (auto* sr = dynamic_cast<const ScrollRect*>(comp)) {
            const Vector2 p = sr->normalizedPosition();
            line += " Scroll " + number(p.x) + "," + number(p.y);
        } else if (auto* cv = dynamic_cast<const Canvas*>(comp)) {
            line += " Canvas order=" + std::to_string(cv->sortingOrder);
        }
    }
}

void dumpTree(const GameObject& go, bool includeInactive, std::string& out) {
    if (go.isDestroying()) return;
    const bool active = go.activeInHierarchy();
    if (!active && !includeInactive) return;
    std::string line = WidgetPath(go);
    describe(go, line);
    if (!active) line += " inactive";
    out += line + "\n";
    for (const Transform* child : go.transform().children())
        dumpTree(child->gameObject(), includeInactive, out);
}

}  // namespace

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

GameObject* FindWidget(World& world, std::string_view path) {
    GameObject* at = nullptr;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view seg = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        auto [name, index] = parseSegment(seg);
        GameObject* next = nullptr;
        int seen = 0;
        auto consider = [&](GameObject& candidate) {
            if (next || candidate.isDestroying() || candidate.name() != name) return;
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

std::vector<GameObject*> CanvasRoots(const World& world) {
    std::vector<GameObject*> roots;
    for (const auto& go : world.objects()) {
        if (go->isDestroying() || !go->GetComponent<Canvas>()) continue;
        bool nested = false;
        for (Transform* t = go->transform().parent(); t && !nested; t = t->parent())
            nested = t->gameObject().GetComponent<Canvas>() != nullptr;
        if (!nested) roots.push_back(go.get());
    }
    std::stable_sort(roots.begin(), roots.end(), [](GameObject* a, GameObject* b) {
        return a->GetComponent<Canvas>()->sortingOrder < b->GetComponent<Canvas>()->sortingOrder;
    });
    return roots;
}

std::string DumpUi(const World& world, bool includeInactive) {
    std::string out;
    for (GameObject* root : CanvasRoots(world)) dumpTree(*root, includeInactive, out);
    return out;
}

}  // namespace engine::ui
