// Visible elements: their rectangle, visibility through groups, and text as it reads.
#include "platform/engine/ui/graphic.h"

#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/rich_text.h"
#include "platform/engine/ui/text.h"

namespace engine::ui {

RectTransform* Graphic::rectTransform() const {
    if (auto* r = gameObject().GetComponent<RectTransform>()) return r;
    return &gameObject().AddComponent<RectTransform>();
}

bool Graphic::isVisible() const {
    return isActiveAndEnabled() && canvasShown(gameObject()) &&
           groupStateOf(gameObject()).alpha > 0.0f;
}

bool canvasShown(const GameObject& element) {
    for (const Transform* t = &element.transform(); t; t = t->parent())
        if (const Canvas* c = t->gameObject().GetComponent<Canvas>(); c && !c->isEnabled())
            return false;
    return true;
}

GroupState groupStateOf(const GameObject& element) {
    GroupState s;
    for (const Transform* t = &element.transform(); t; t = t->parent()) {
        bool stop = false;
        // Read in place (no list of the groups): window clients ask this for every widget
        // every frame.
        for (const auto& c : t->gameObject().components()) {
            auto* g = dynamic_cast<const CanvasGroup*>(c.get());
            if (!g || c->isDestroying() || !g->isActiveAndEnabled()) continue;
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return s;
}

void Text::setPlainText(std::string_view t) {
    if (t.data() >= text_.data() && t.data() < text_.data() + text_.size()) {
        text_ = PlainText(t);  // a view into this very text
        return;
    }
    text_.clear();
    AppendPlainText(text_, t);
}

std::string Text::shownText() const { return richText ? VisibleText(text_) : text_; }

}  // namespace engine::ui
