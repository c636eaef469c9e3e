// Small builders for the menu screens: texts, buttons, fields, toggles and drop-downs
// placed by their centre and size inside a parent, each with the child texts a driver or
// the window client reads ("Label", "Text", "Caption").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"

namespace game::menu {

// Places the children of a panel one under the other, from its top down.
class Column {
  public:
    Column(float x, float top, float width, float rowHeight, float gap = 8.0f)
        : x_(x), y_(top), width_(width), height_(rowHeight), gap_(gap) {}
    engine::Vector2 at() const { return {x_, y_ - height_ * 0.5f}; }
    engine::Vector2 size() const { return {width_, height_}; }
    Column& next() {
        y_ -= height_ + gap_;
        return *this;
    }

  private:
    float x_, y_, width_, height_, gap_;
};

// Calls a member of a behaviour while it lives (a widget may outlive its controller).
template <class T, class F>
std::function<void()> Bound(T& target, F f) {
    engine::Handle<T> handle(&target);
    return [handle, f] {
        if (T* t = handle.get()) f(*t);
    };
}

engine::GameObject& Panel(engine::GameObject& parent, std::string name, bool active = true);
engine::ui::Text& Label(engine::GameObject& parent, std::string name, Column& at,
                        std::string_view text = {});
engine::ui::Button& Button(engine::GameObject& parent, std::string name, std::string_view caption,
                           Column& at, std::function<void()> onClick);
engine::ui::InputField& Field(
    engine::GameObject& parent, std::string name, Column& at, int characterLimit = 0,
    engine::ui::InputField::ContentType type = engine::ui::InputField::ContentType::Standard);
engine::ui::Toggle& Toggle(engine::GameObject& parent, std::string name, std::string_view caption,
                           Column& at);
engine::ui::Dropdown& Choice(engine::GameObject& parent, std::string name, Column& at,
                             const std::vector<std::string>& options = {});
engine::ui::Image& Picture(engine::GameObject& parent, std::string name, Column& at);

}  // namespace game::menu
