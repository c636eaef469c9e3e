// Small builders for the machine's screens: texts, buttons, toggles and images placed by
// their centre and size inside a parent, and null-safe setters for shown state.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/ui_tree.h"

namespace Korvo::Slots::ui {

// The text may be left out and filled in later through SetText.
inline engine::ui::Text& AddText(engine::GameObject& parent, std::string name, engine::Vector2 at,
                                 engine::Vector2 size, std::string_view text = {}) {
    auto& t = engine::ui::CreateWidget<engine::ui::Text>(parent, std::move(name));
    t.rectTransform()->place(at, size);
    t.setText(text);
    return t;
}

inline engine::ui::Image& AddImage(engine::GameObject& parent, std::string name, engine::Vector2 at,
                                   engine::Vector2 size, std::string sprite = {}) {
    auto& image = engine::ui::CreateWidget<engine::ui::Image>(parent, std::move(name));
    image.rectTransform()->place(at, size);
    image.sprite = std::move(sprite);
    return image;
}

// A button with a caption ("Label" below it); clicks call `onClick`.
inline engine::ui::Button& AddButton(engine::GameObject& parent, std::string name,
                                     std::string_view label, engine::Vector2 at,
                                     engine::Vector2 size, std::function<void()> onClick) {
    auto& button = engine::ui::CreateWidget<engine::ui::Button>(parent, std::move(name));
    button.rectTransform()->place(at, size);
    auto& caption = engine::ui::CreateWidget<engine::ui::Text>(button.gameObject(), "Label");
    // The caption is a child stretched over the button, so it needs no position or size of its
    // own.
    caption.rectTransform()->stretch();
    caption.setText(label);
    button.onClick.AddListener(std::move(onClick));
    return button;
}

// Built like AddButton, but the listener receives the toggle's bool. The starting state is left as
// the widget creates it, so a caller that needs another one must set it.
inline engine::ui::Toggle& AddToggle(engine::GameObject& parent, std::string name,
                                     std::string_view label, engine::Vector2 at,
                                     engine::Vector2 size, std::function<void(bool)> onChange) {
    auto& toggle = engine::ui::CreateWidget<engine::ui::Toggle>(parent, std::move(name));
    toggle.rectTransform()->place(at, size);
    auto& caption = engine::ui::CreateWidget<engine::ui::Text>(toggle.gameObject(), "Label");
    caption.rectTransform()->stretch();
    caption.setText(label);
    toggle.onValueChanged.AddListener(std::move(onChange));
    return toggle;
}

// A window that shows and hides as a whole, stretched over its parent.
inline engine::GameObject& AddWindow(engine::GameObject& parent, std::string name) {
    auto& window = engine::ui::CreatePanel(parent, std::move(name));
    // Windows start hidden, so the caller can fill one before showing it, for example with
    // SetShown.
    window.SetActive(false);
    return window;
}

// Compares first, so a caller may repeat this with the same value without setting the text again.
// An empty handle is ignored.
inline void SetText(const engine::Handle<engine::ui::Text>& text, std::string_view value) {
    if (auto* t = text.get(); t && t->text() != value) t->setText(value);
}

// Calls SetActive only when the state really changes, so repeating the same request has no effect.
inline void SetShown(const engine::Handle<engine::GameObject>& go, bool shown) {
    if (auto* g = go.get(); g && g->activeSelf() != shown) g->SetActive(shown);
}

// The same for a widget handle: it switches the game object that carries the widget, not the
// widget alone. For a handle to a GameObject itself, overload resolution prefers the plain
// function above.
template <class T>
void SetShown(const engine::Handle<T>& widget, bool shown) {
    if (auto* w = widget.get(); w && w->gameObject().activeSelf() != shown)
        w->gameObject().SetActive(shown);
}

// Assigns without comparing first, unlike the setters above. It changes only whether the button is
// interactable and leaves it shown or hidden as it was.
inline void SetInteractable(const engine::Handle<engine::ui::Button>& button, bool on) {
    if (auto* b = button.get()) b->interactable = on;
}

}  // namespace Korvo::Slots::ui
