// Driving menu widgets by path.
#include "game/menu_driver.h"

#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace game::menu {

namespace {
// Null stands for three cases: no object at the path, an object that is inactive itself or through
// a parent, or one without a T. Callers need only one check.
template <class T>
T* widget(engine::World& world, std::string_view path) {
    engine::GameObject* go = engine::ui::FindWidget(world, path);
    return go && go->activeInHierarchy() ? go->GetComponent<T>() : nullptr;
}
}  // namespace

// Returns false without touching anything when the button is missing, hidden or not interactable,
// the same test Usable makes.
bool Press(engine::World& world, std::string_view path) {
    engine::World::Scope scope(world);
    auto* button = widget<engine::ui::Button>(world, path);
    if (!button || !button->IsInteractable()) return false;
    button->Press();
    return true;
}

// The text goes in through one setText call, not key by key.
bool Type(engine::World& world, std::string_view path, std::string_view text) {
    engine::World::Scope scope(world);
    auto* field = widget<engine::ui::InputField>(world, path);
    if (!field || !field->IsInteractable()) return false;
    field->setText(text);
    return true;
}

bool Choose(engine::World& world, std::string_view path, int option) {
    engine::World::Scope scope(world);
    auto* choice = widget<engine::ui::Dropdown>(world, path);
    // With three options, 0 to 2 pass while -1 and 3 are refused; an empty dropdown refuses every
    // index.
    if (!choice || !choice->IsInteractable() || option < 0 ||
        option >= static_cast<int>(choice->options().size()))
        return false;
    choice->setValue(option);
    return true;
}

// Sets the given state instead of flipping it, so asking for the state it already has also returns
// true.
bool SetToggle(engine::World& world, std::string_view path, bool on) {
    engine::World::Scope scope(world);
    auto* toggle = widget<engine::ui::Toggle>(world, path);
    if (!toggle || !toggle->IsInteractable()) return false;
    toggle->setIsOn(on);
    return true;
}

// Works for any kind of widget and ignores whether it is interactable.
bool Shown(engine::World& world, std::string_view path) {
    engine::GameObject* go = engine::ui::FindWidget(world, path);
    return go && go->activeInHierarchy();
}

bool Usable(engine::World& world, std::string_view path) {
    auto* button = widget<engine::ui::Button>(world, path);
    return button && button->IsInteractable();
}

// Does not check for activity, so hidden widgets can be read too. The object's own Text wins over
// one found among its children, and an empty string may mean no widget, no Text or blank text.
std::string TextOf(engine::World& world, std::string_view path) {
    engine::GameObject* go = engine::ui::FindWidget(world, path);
    if (!go) return {};
    auto* text = go->GetComponent<engine::ui::Text>();
    if (!text) text = go->GetComponentInChildren<engine::ui::Text>(true);
    return text ? text->shownText() : std::string();
}

// Entries keep the dropdown's order, so a position in this list is the index Choose expects. A
// missing widget and one without a dropdown both give an empty list.
std::vector<std::string> Options(engine::World& world, std::string_view path) {
    std::vector<std::string> out;
    if (engine::GameObject* go = engine::ui::FindWidget(world, path))
        if (auto* choice = go->GetComponent<engine::ui::Dropdown>())
            for (const auto& o : choice->options()) out.push_back(o.text);
    return out;
}

// Returns -1 when there is no dropdown at the path; a hidden one still reports its value.
int ChosenOption(engine::World& world, std::string_view path) {
    engine::GameObject* go = engine::ui::FindWidget(world, path);
    auto* choice = go ? go->GetComponent<engine::ui::Dropdown>() : nullptr;
    return choice ? choice->value() : -1;
}

}  // namespace game::menu
