// The menu screens' widget builders.
#include "game/menu_widgets.h"

#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"

namespace game::menu {

using namespace engine::ui;

namespace {
// Builds each menu widget as a child of a given parent. Row widgets are placed at the caller's
// Column, which moves on with every one, so the order of calls is the order of rows from the top
// down; a Panel stretches over its parent and uses no row. Buttons, toggles, fields and drop-downs
// also get a stretched child text under a fixed name, which is part of the path by which it is
// found.
template <class T>
T& placed(engine::GameObject& parent, std::string name, Column& at) {
    T& widget = CreateWidget<T>(parent, std::move(name));
    // Position and size must be read before next() moves the column. With top 100, row height 40
    // and gap 8 the first centre is at 80; next() lowers the top to 52, so the second is at 32.
    widget.rectTransform()->place(at.at(), at.size());
    at.next();
    return widget;
}

engine::ui::Text& caption(engine::GameObject& owner, const char* name, std::string_view text) {
    auto& t = CreateWidget<engine::ui::Text>(owner, name);
    t.rectTransform()->stretch();
    t.setText(text);
    return t;
}
}  // namespace

engine::GameObject& Panel(engine::GameObject& parent, std::string name, bool active) {
    engine::GameObject& panel = CreatePanel(parent, std::move(name));
    panel.GetComponent<RectTransform>()->stretch();
    if (!active) panel.SetActive(false);
    return panel;
}

engine::ui::Text& Label(engine::GameObject& parent, std::string name, Column& at,
                        std::string_view text) {
    auto& t = placed<engine::ui::Text>(parent, std::move(name), at);
    t.setText(text);
    return t;
}

engine::ui::Button& Button(engine::GameObject& parent, std::string name, std::string_view text,
                           Column& at, std::function<void()> onClick) {
    auto& button = placed<engine::ui::Button>(parent, std::move(name), at);
    caption(button.gameObject(), "Label", text);
    // An empty function adds no listener, so a button may be built first and wired later.
    if (onClick) button.onClick.AddListener(std::move(onClick));
    return button;
}

engine::ui::InputField& Field(engine::GameObject& parent, std::string name, Column& at,
                              int characterLimit, InputField::ContentType type) {
    auto& field = placed<InputField>(parent, std::move(name), at);
    field.characterLimit = characterLimit;
    field.contentType = type;
    field.setTextComponent(&caption(field.gameObject(), "Text", ""));
    return field;
}

engine::ui::Toggle& Toggle(engine::GameObject& parent, std::string name, std::string_view text,
                           Column& at) {
    auto& toggle = placed<engine::ui::Toggle>(parent, std::move(name), at);
    caption(toggle.gameObject(), "Label", text);
    return toggle;
}

engine::ui::Dropdown& Choice(engine::GameObject& parent, std::string name, Column& at,
                             const std::vector<std::string>& options) {
    auto& choice = placed<Dropdown>(parent, std::move(name), at);
    choice.captionText = &caption(choice.gameObject(), "Caption", "");
    if (!options.empty()) choice.AddOptions(options);
    // Comes last, once both the caption text and the options are in place.
    choice.RefreshShownValue();
    return choice;
}

engine::ui::Image& Picture(engine::GameObject& parent, std::string name, Column& at) {
    auto& image = placed<Image>(parent, std::move(name), at);
    // The picture takes no pointer hits, so it cannot block a widget behind it.
    image.raycastTarget = false;
    return image;
}

}  // namespace game::menu
