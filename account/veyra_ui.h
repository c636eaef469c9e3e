// The widget references of the account screens: weak handles the scene builder assigns,
// and the few operations the screens perform on them (a missing widget does nothing).
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"

namespace VeyraUI {

using ObjectRef = engine::Handle<engine::GameObject>;
using TextRef = engine::Handle<engine::ui::Text>;
using InputRef = engine::Handle<engine::ui::InputField>;
using ButtonRef = engine::Handle<engine::ui::Button>;
using ToggleRef = engine::Handle<engine::ui::Toggle>;

// Lets the screens read and change widgets without checking each handle themselves. Each helper
// resolves its handle right before use and acts on a non-null pointer alone, so a missing widget
// turns a write into nothing and a read into false or an empty string. The resolved pointer is not
// kept between calls.
inline void SetActive(const ObjectRef& object, bool active) {
    if (engine::GameObject* go = object.get()) go->SetActive(active);
}
inline bool IsActive(const ObjectRef& object) {
    engine::GameObject* go = object.get();
    return go && go->activeInHierarchy();
}
inline void SetText(const TextRef& text, std::string_view value) {
    if (engine::ui::Text* t = text.get()) t->setText(value);
}
// An empty result can mean an empty field or a missing one; a caller that must know which has to
// check the handle.
inline std::string TextOf(const InputRef& input) {
    engine::ui::InputField* f = input.get();
    return f ? f->text() : std::string();
}
inline void SetInput(const InputRef& input, std::string_view value) {
    if (engine::ui::InputField* f = input.get()) f->setText(value);
}
inline void SetInteractable(const ButtonRef& button, bool on) {
    if (engine::ui::Button* b = button.get()) b->interactable = on;
}
// Switches the button's whole game object, while SetInteractable changes just a flag on the
// button.
inline void SetButtonActive(const ButtonRef& button, bool on) {
    if (engine::ui::Button* b = button.get()) b->gameObject().SetActive(on);
}
inline bool IsOn(const ToggleRef& toggle) {
    engine::ui::Toggle* t = toggle.get();
    return t && t->isOn();
}

}  // namespace VeyraUI
