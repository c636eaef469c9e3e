// The widget walk: rectangles for the scaled canvases, ImGui windows for the menus.
//
// [SECTION] helpers   [SECTION] canvases at their rectangles   [SECTION] menu windows
// [SECTION] the dump
#include "apps/korvo-client/widget_drawer.h"

#include <algorithm>
#include <string>

#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/canvas_scaler.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rich_text.h"
#include "platform/engine/ui/scroll_rect.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace client {

namespace ui = engine::ui;
using engine::GameObject;

// [SECTION] helpers

namespace {

// Both tests matter: an object being destroyed can still be reachable in the tree, and an active
// one may sit under an inactive parent.
bool live(const GameObject& go) { return !go.isDestroying() && go.activeInHierarchy(); }

// Shade darkens only the red, green and blue; alpha carries the group's fade. A disabled widget
// drawn at shade 0.5 is therefore darker but no more see-through.
ImU32 colour(engine::Color c, float alpha, float shade = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(c.r * shade, c.g * shade, c.b * shade, c.a * alpha));
}

// The widget a player operates on this object, if any.
ui::Selectable* selectableOn(const GameObject& go) { return go.GetComponent<ui::Selectable>(); }

// Sends a click to the element as the event system would (the handler on it or above it).
void click(GameObject& go) {
    // Climbs from the element to the root and gives the click to the first usable handler, then
    // returns, so one click reaches one handler and the loop never resumes over components the
    // handler may have changed.
    for (engine::Transform* t = &go.transform(); t; t = t->parent()) {
        for (const auto& c : t->gameObject().components()) {
            auto* handler = dynamic_cast<ui::IPointerClickHandler*>(c.get());
            auto* b = dynamic_cast<engine::Behaviour*>(c.get());
            // A handler that is not a Behaviour has no enabled state to test, so only destruction
            // rules it out.
            if (!handler || c->isDestroying() || (b && !b->isActiveAndEnabled())) continue;
            ui::PointerEventData e;
            e.pointerId = -1;
            e.clickCount = 1;
            e.pointerPress = &t->gameObject();
            handler->OnPointerClick(e);
            return;
        }
    }
}

// The caption of a button, toggle or drop-down: its first text child, tags removed.
const ui::Text* captionOf(const GameObject& go) {
    // Only direct children are searched, not deeper ones. On null, flowWidget falls back to the
    // object's name.
    for (engine::Transform* child : go.transform().children())
        if (live(child->gameObject()))
            if (const auto* t = child->gameObject().GetComponent<ui::Text>()) return t;
    return nullptr;
}

// Size is floored at 8 to stay legible: font size 14 at scale 0.5 would be 7 and becomes 8. A fade
// must go either in here or into text_.draw, not both, or it is applied twice.
engine::ui::TextStyle styleOf(const ui::Text& t, float scale, float alpha) {
    engine::ui::TextStyle s;
    s.size = std::max(8.0f, static_cast<float>(t.fontSize) * scale);
    s.color = t.color;
    s.color.a *= alpha;
    return s;
}

// Something below the element is shown: a window with nothing in it is left out.
bool showsSomething(const GameObject& go) {
    // Searches depth first and stops at the first hit. A child that is not live hides its whole
    // subtree from the search, and a text counts only when it is not empty.
    for (engine::Transform* child : go.transform().children()) {
        const GameObject& c = child->gameObject();
        if (!live(c)) continue;
        if (c.GetComponent<ui::Selectable>() || c.GetComponent<ui::Image>()) return true;
        if (const auto* t = c.GetComponent<ui::Text>(); t && !t->text().empty()) return true;
        if (showsSomething(c)) return true;
    }
    return false;
}

}  // namespace

// The choice belongs to the root, so every element of one canvas gets the same answer: a root with
// an enabled CanvasScaler is drawn at its rectangles, and one without it, or with it switched off,
// goes into windows.
bool WidgetDrawer::laidOutInWindows(const GameObject& element) {
    const engine::Transform* t = &element.transform();
    while (t->parent()) t = t->parent();
    const auto* scaler = t->gameObject().GetComponent<ui::CanvasScaler>();
    return !scaler || !scaler->isEnabled();
}

void WidgetDrawer::textAt(ImDrawList& list, const GameObject& go, ImVec2 min, ImVec2 max,
                          float scale, bool centred, float alpha) {
    const auto* t = go.GetComponent<ui::Text>();
    if (!t || !t->isEnabled() || t->text().empty()) return;
    // Parsed at full alpha because the fade is passed to text_.draw below.
    text_.parse(t->text(), t->richText, styleOf(*t, scale, 1.0f));
    const ImVec2 size = text_.measure();
    ImVec2 at = min;
    if (centred) {
        // Text wider than its box starts at the left edge, so the clip cuts its end rather than
        // both sides. In a box 100 wide, text of 60 is moved in by 20 and text of 140 by 0.
        at.x = min.x + std::max(0.0f, (max.x - min.x - size.x) * 0.5f);
        at.y = min.y + (max.y - min.y - size.y) * 0.5f;
    } else if (size.y < max.y - min.y) {
        // Uncentred text keeps to the left and is centred only in height, and only if it fits;
        // taller text starts at the top so that its first lines stay visible.
        at.y = min.y + (max.y - min.y - size.y) * 0.5f;
    }
    list.PushClipRect(min, max, true);
    text_.draw(list, at, alpha);
    list.PopClipRect();
}

void WidgetDrawer::draw(engine::World& world, float width, float height) {
    // Kept for the whole frame because every change between the engine's bottom-up y and ImGui's
    // top-down y needs it. drawn_ is emptied here, so it holds only widgets placed during this
    // draw.
    height_ = height;
    drawn_.clear();
    roots_.clear();
    // Only parentless, live objects with an enabled Canvas become roots, which is why the sort
    // below can read the Canvas without a null check.
    for (const auto& go : world.objects())
        if (!go->transform().parent() && live(*go))
            if (const auto* canvas = go->GetComponent<ui::Canvas>(); canvas && canvas->isEnabled())
                roots_.push_back(go.get());
    // By sorting order, ties in hierarchy order: an insertion sort, stable and with no
    // buffer of its own for the handful of canvases.
    auto order = [](const GameObject* go) { return go->GetComponent<ui::Canvas>()->sortingOrder; };
    // The strict comparison is what keeps ties in place: orders 2, 1, 1 become 1, 1, 2 with the
    // two ones still in hierarchy order.
    for (std::size_t i = 1; i < roots_.size(); ++i)
        for (std::size_t j = i; j > 0 && order(roots_[j]) < order(roots_[j - 1]); --j)
            std::swap(roots_[j], roots_[j - 1]);
    // Rectangle canvases go to ImGui's background list, which is rendered behind all windows, so
    // sorting order decides only among them and a menu window covers them whatever its own order.
    for (GameObject* root : roots_) {
        if (laidOutInWindows(*root))
            drawWindows(*root, width, height);
        else
            drawCanvasAtRects(*root);
    }
}

ui::Rect WidgetDrawer::screenRectOf(const GameObject& element) const {
    // The rectangle recorded while drawing wins, since a widget flowed into a window is not where
    // its RectTransform puts it. Both answers have y running up from the bottom; an element with
    // neither gets an empty rectangle.
    if (auto it = drawn_.find(&element); it != drawn_.end()) return it->second;
    if (const auto* rt = element.GetComponent<ui::RectTransform>()) return rt->screenRect();
    return {};
}

// [SECTION] canvases at their rectangles

void WidgetDrawer::drawCanvasAtRects(GameObject& root) {
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    drawAtRect(root, list, ui::CanvasScaleOf(root));
}

void WidgetDrawer::drawAtRect(GameObject& go, ImDrawList& list, float scale) {
    // Returning here or at zero group alpha drops the whole subtree, since children are reached
    // only through the loop at the end.
    if (!live(go)) return;
    const ui::GroupState group = ui::groupStateOf(go);
    if (group.alpha <= 0.0f) return;
    const auto* rt = go.GetComponent<ui::RectTransform>();
    bool clipped = false;
    if (rt) {
        const ui::Rect r = rt->screenRect();
        // The engine's rectangle starts at its bottom-left with y up, ImGui's at the top-left with
        // y down. At height 1080, a rectangle at y 100 and 50 tall runs from 930 to 980.
        const ImVec2 min{r.position.x, height_ - r.position.y - r.size.y};
        const ImVec2 max{r.position.x + r.size.x, height_ - r.position.y};
        const ui::Selectable* sel = selectableOn(go);
        const float shade = sel && !sel->IsInteractable() ? 0.5f : 1.0f;
        if (const auto* image = go.GetComponent<ui::Image>(); image && image->isEnabled()) {
            ImVec2 end = max;
            // A filled image is cut from the right: 200 wide at a fill of 0.25 is painted 50 wide.
            // The outline of a sprite image still uses max, so the full extent stays visible.
            if (image->type == ui::Image::Type::Filled)
                end.x = min.x + (max.x - min.x) * image->fillAmount();
            if (image->sprite.empty()) {
                list.AddRectFilled(min, end, colour(image->color, group.alpha, shade));
            } else {
                // A picture stands in as a see-through plate with its outline, in its
                // colour, so its label and the scene behind stay readable.
                list.AddRectFilled(min, end, colour(image->color, group.alpha * 0.3f, shade), 6.0f);
                list.AddRect(min, max, colour(image->color, group.alpha, shade), 6.0f, 0, 2.0f);
            }
        }
        // A button that also has an Image got its plate above; drawing this one as well would
        // cover it.
        if (auto* button = go.GetComponent<ui::Button>();
            button && button->isEnabled() && !go.GetComponent<ui::Image>()) {
            list.AddRectFilled(min, max, colour(button->color, group.alpha * 0.35f, shade), 6.0f);
            list.AddRect(min, max, colour(button->color, group.alpha, shade), 6.0f);
        }
        if (const auto* toggle = go.GetComponent<ui::Toggle>(); toggle && toggle->isEnabled()) {
            // The box never grows taller than the widget, and it is centred in height at the left
            // edge.
            const float box = std::min(max.y - min.y, 24.0f * scale);
            const ImVec2 b0{min.x, min.y + (max.y - min.y - box) * 0.5f};
            list.AddRect(b0, {b0.x + box, b0.y + box}, colour(toggle->color, group.alpha, shade));
            if (toggle->isOn())
                list.AddRectFilled({b0.x + 4, b0.y + 4}, {b0.x + box - 4, b0.y + box - 4},
                                   colour(toggle->color, group.alpha, shade));
        }
        if (const auto* slider = go.GetComponent<ui::Slider>(); slider && slider->isEnabled()) {
            const float mid = (min.y + max.y) * 0.5f;
            list.AddRectFilled({min.x, mid - 3}, {max.x, mid + 3},
                               colour({0.3f, 0.3f, 0.3f}, group.alpha));
            // The normalised value places both the end of the coloured track and the knob, so the
            // two meet whatever the slider's range is.
            const float x = min.x + (max.x - min.x) * slider->normalizedValue();
            list.AddRectFilled({min.x, mid - 3}, {x, mid + 3},
                               colour(slider->color, group.alpha, shade));
            list.AddCircleFilled({x, mid}, 8.0f * scale, colour(slider->color, group.alpha, shade));
        }
        if (const auto* field = go.GetComponent<ui::InputField>(); field && field->isEnabled()) {
            list.AddRectFilled(min, max, colour({0.1f, 0.1f, 0.1f, 0.8f}, group.alpha));
            list.AddRect(min, max,
                         colour(field->isFocused() ? engine::Color{1, 0.8f, 0.2f}
                                                   : engine::Color{0.6f, 0.6f, 0.6f},
                                group.alpha, shade));
        }
        if (const auto* dropdown = go.GetComponent<ui::Dropdown>();
            dropdown && dropdown->isEnabled()) {
            list.AddRect(min, max, colour(dropdown->color, group.alpha, shade));
            if (dropdown->expanded()) {
                // Options stack downwards from the bottom edge, each as tall as the control: with
                // a bottom at 300 and a height of 40, rows start at 300, 340 and 380.
                float y = max.y;
                for (const auto& option : dropdown->options()) {
                    const float h = max.y - min.y;
                    list.AddRectFilled({min.x, y}, {max.x, y + h},
                                       colour({0.15f, 0.15f, 0.15f}, group.alpha));
                    list.AddText(ImVec2(min.x + 6, y + 4),
                                 colour(engine::Color::white(), group.alpha), option.text.c_str());
                    y += h;
                }
            }
        }
        const GameObject* parent =
            go.transform().parent() ? &go.transform().parent()->gameObject() : nullptr;
        // A widget's caption, or a label laid over the whole of its control (the touch
        // buttons'), is centred in it.
        bool captionOfWidget = parent && selectableOn(*parent) != nullptr;
        if (!captionOfWidget && parent)
            if (const auto* prt = parent->GetComponent<ui::RectTransform>()) {
                const ui::Rect p = prt->screenRect();
                // Matching the parent's rectangle to within half a pixel makes a text a label; the
                // 600 limit keeps a wide text that fills its panel left-aligned.
                captionOfWidget = std::abs(p.position.x - r.position.x) < 0.5f &&
                                  std::abs(p.position.y - r.position.y) < 0.5f &&
                                  std::abs(p.size.x - r.size.x) < 0.5f &&
                                  std::abs(p.size.y - r.size.y) < 0.5f && r.size.x < 600.0f;
            }
        textAt(list, go, min, max, scale, captionOfWidget, group.alpha);
        // The clip must stay pushed while the children are drawn, so the flag carries the matching
        // pop past the loop.
        if (go.GetComponent<ui::ScrollRect>()) {
            list.PushClipRect(min, max, true);
            clipped = true;
        }
    }
    // Children come after their parent and so paint over it. They are visited even when this
    // object has no RectTransform of its own.
    for (engine::Transform* child : go.transform().children())
        drawAtRect(child->gameObject(), list, scale);
    if (clipped) list.PopClipRect();
}

// [SECTION] menu windows

void WidgetDrawer::remember(const GameObject& go) {
    // A scroll request is served once, when its widget is laid out, and then cleared; otherwise
    // the view would be pulled back every frame. The 0.5 puts the widget midway in the view.
    if (scrollTo_ == &go) {
        ImGui::SetScrollHereY(0.5f);
        scrollTo_ = nullptr;
    }
    // These calls describe the last ImGui item, so this must run right after the widget's item and
    // before another one is submitted.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // Turned back to the engine's y-up form: at height 1000, an item from 200 to 230 is stored at
    // y 770 with height 30.
    drawn_[&go] = ui::Rect{{a.x, height_ - b.y}, {b.x - a.x, b.y - a.y}};
}

void WidgetDrawer::drawWindows(GameObject& root, float width, float height) {
    // Plain pictures straight under the canvas (backgrounds, covers) stay at their rectangles.
    ImDrawList& background = *ImGui::GetBackgroundDrawList();
    // Adds up the stack's height from the sizes saved when the windows were last drawn, as an
    // auto-sized window's height is known only after its content. A window not yet measured counts
    // as 0, so the stack settles a frame later.
    float total = 0.0f;
    int windows = 0;
    for (engine::Transform* child : root.transform().children()) {
        GameObject& go = child->gameObject();
        if (!live(go)) continue;
        if (go.transform().childCount() == 0 && go.GetComponent<ui::Image>()) continue;
        auto it = windowSizes_.find(&go);
        total += (it == windowSizes_.end() ? 0.0f : it->second.y) + 8.0f;
        ++windows;
    }
    // Windows of 200 and 100 total 316 with their gaps, so at height 1000 the stack starts at 342.
    // A stack taller than the screen starts at the top instead.
    float y = std::max(0.0f, (height - total) * 0.5f);
    for (engine::Transform* child : root.transform().children()) {
        GameObject& go = child->gameObject();
        if (!live(go) || ui::groupStateOf(go).alpha <= 0.0f) continue;
        // A bare picture (a background, a cover) stays at its rectangle; a bare text (a
        // status line) gets a small window of its own while it says something.
        if (go.transform().childCount() == 0 && go.GetComponent<ui::Image>()) {
            drawAtRect(go, background, 1.0f);
            continue;
        }
        if (const auto* t = go.GetComponent<ui::Text>();
            t && go.transform().childCount() == 0 && ui::VisibleText(t->text()).empty())
            continue;
        if (go.transform().childCount() > 0 && !showsSomething(go)) continue;
        // The pivot of 0.5 and 0 makes the point the window's top centre, so windows stay centred
        // across whatever width their content gives them.
        ImGui::SetNextWindowPos(ImVec2(width * 0.5f, y), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, height - y));
        ImGui::PushID(&go);
        const std::string& title = go.name();
        // The title bar shows the window object's name; the id keeps equal names apart.
        ImGui::Begin((title + "##window").c_str(), nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
        const ui::GroupState group = ui::groupStateOf(go);
        // The group's fade goes through ImGui's style, which fades its own widgets; flowWidget
        // reads the same value back for the texts and images it paints by hand.
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, group.alpha);
        if (!group.interactable) ImGui::BeginDisabled();
        // Forgets the last widget of the window before, which must not pull this window's first
        // one onto its line.
        previousRow_ = nullptr;
        if (go.transform().childCount() == 0)
            flow(go);
        else
            for (engine::Transform* c : go.transform().children()) flow(c->gameObject());
        if (!group.interactable) ImGui::EndDisabled();
        ImGui::PopStyleVar();
        // Saved for the centring sum in the next draw; y then moves below this window plus the
        // same gap of 8 used in that sum.
        windowSizes_[&go] = ImGui::GetWindowSize();
        y += ImGui::GetWindowSize().y + 8.0f;
        ImGui::End();
        ImGui::PopID();
    }
    (void)windows;
}

// Lays out one element at ImGui's cursor. Containers dissolve into their children, so nested
// layout groups end up as one flat run of lines, while other elements become a widget through
// flowWidget.
void WidgetDrawer::flow(GameObject& go) {
    if (!live(go)) return;
    const ui::GroupState group = ui::groupStateOf(go);
    if (group.alpha <= 0.0f) return;
    // Widgets that share a row in their layout share a line in the window.
    const auto* rt = go.GetComponent<ui::RectTransform>();
    if (previousRow_ && rt) {
        // Sharing a line takes the same parent and centres less than one canvas unit apart in
        // height: a label at 200 and a field at 200.4 share it, a field at 202 starts a new one.
        const auto* prev = previousRow_->GetComponent<ui::RectTransform>();
        if (prev && prev->transform().parent() == rt->transform().parent() &&
            std::abs(prev->canvasRect().center().y - rt->canvasRect().center().y) < 1.0f)
            ImGui::SameLine();
    }
    // An image with children counts as a container, so its picture is not drawn in the window;
    // only a childless image is a widget. An empty object with none of these components also lands
    // here and adds nothing.
    const bool container = !go.GetComponent<ui::Selectable>() && !go.GetComponent<ui::Text>() &&
                           !go.GetComponent<ui::ScrollRect>() &&
                           (go.transform().childCount() > 0 || !go.GetComponent<ui::Image>());
    if (container) {
        // Cleared before and after, so neither the container's first child nor the element
        // following it joins a line across its border.
        previousRow_ = nullptr;
        for (engine::Transform* c : go.transform().children()) flow(c->gameObject());
        previousRow_ = nullptr;
        return;
    }
    // flowWidget uses fixed labels such as ##slider, so the object's address is what keeps two
    // sliders in one window apart.
    ImGui::PushID(&go);
    flowWidget(go);
    ImGui::PopID();
    // Set only after flowWidget, because a scroll area changes previousRow_ while it lays out its
    // own children.
    previousRow_ = &go;
}

// The first matching component decides the widget, so the order of the tests matters: a button
// that also has an Image is drawn as a button, and its picture is not drawn.
void WidgetDrawer::flowWidget(GameObject& go) {
    ImGuiStyle& style = ImGui::GetStyle();
    (void)style;
    const auto* rt = go.GetComponent<ui::RectTransform>();
    const ui::Rect canvasRect = rt ? rt->canvasRect() : ui::Rect{};
    // Takes the layout's width within limits: 800 becomes 520 and 20 becomes 60. An element with
    // no RectTransform gets 60.
    const float width = std::clamp(canvasRect.size.x, 60.0f, 520.0f);
    ui::Selectable* sel = selectableOn(go);
    const bool disabled = sel && !sel->IsInteractable();
    if (disabled) ImGui::BeginDisabled();
    auto captionText = [&]() -> std::string {
        const ui::Text* t = captionOf(go);
        return t ? ui::VisibleText(t->text()) : go.name();
    };
    if (auto* button = go.GetComponent<ui::Button>()) {
        if (ImGui::Button((captionText() + "##b").c_str(), ImVec2(width, 0))) click(go);
        remember(go);
        (void)button;
    } else if (auto* toggle = go.GetComponent<ui::Toggle>()) {
        // Checkbox flips only this local copy, which is then dropped. The change itself is left to
        // the click handler, and isOn() is read afresh on the next draw.
        bool on = toggle->isOn();
        if (ImGui::Checkbox((captionText() + "##t").c_str(), &on)) click(go);
        remember(go);
    } else if (auto* field = go.GetComponent<ui::InputField>()) {
        // The field keeps the text and takes typing through the engine's input; ImGui only
        // shows it and reports the click that focuses it.
        std::string shown;
        // The field's text component, if it has one, is shown as it is. Without one, password and
        // pin fields show one star per unit of the stored text's length, so 1234 becomes ****.
        if (const ui::Text* t = field->textComponent())
            shown = t->text();
        else if (field->contentType == ui::InputField::ContentType::Password ||
                 field->contentType == ui::InputField::ContentType::Pin)
            shown.assign(field->text().size(), '*');
        else
            shown = field->text();
        const ImVec2 size{width, ImGui::GetFrameHeight()};
        // The invisible button reserves the space and catches the click; everything after it is
        // painted by hand over its rectangle and does not move the layout.
        if (ImGui::InvisibleButton("##field", size)) click(go);
        remember(go);
        ImDrawList& list = *ImGui::GetWindowDrawList();
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        list.AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_FrameBg));
        list.AddRect(
            a, b, ImGui::GetColorU32(field->isFocused() ? ImGuiCol_NavHighlight : ImGuiCol_Border));
        const float pad = ImGui::GetStyle().FramePadding.x;
        list.PushClipRect(a, b, true);
        // A focused field never shows its name, so the caret drawn below stands at the start of an
        // empty line.
        const bool empty = shown.empty() && !field->isFocused();
        // An empty field shows its name, dimmed, so a player knows what goes in it.
        list.AddText(ImVec2(a.x + pad, a.y + ImGui::GetStyle().FramePadding.y),
                     ImGui::GetColorU32(empty ? ImGuiCol_TextDisabled : ImGuiCol_Text),
                     empty ? go.name().c_str() : shown.c_str());
        if (field->isFocused()) {
            const float x = a.x + pad + ImGui::CalcTextSize(shown.c_str()).x + 1.0f;
            list.AddLine(ImVec2(x, a.y + 3), ImVec2(x, b.y - 3), ImGui::GetColorU32(ImGuiCol_Text));
        }
        list.PopClipRect();
    } else if (auto* dropdown = go.GetComponent<ui::Dropdown>()) {
        const auto& options = dropdown->options();
        const int value = dropdown->value();
        // A value outside the list, such as -1 or one past a shortened list, gives a blank preview
        // instead of an out-of-range read.
        const char* preview = value >= 0 && value < static_cast<int>(options.size())
                                  ? options[value].text.c_str()
                                  : "";
        ImGui::SetNextItemWidth(width);
        const bool open = ImGui::BeginCombo("##dropdown", preview);
        remember(go);
        if (open) {
            // ImGui decides whether the list is open and the engine's drop-down is made to follow:
            // it gets a click when the popup is open but it is not expanded, and Hide when the
            // popup has closed.
            if (!dropdown->expanded()) click(go);
            for (int i = 0; i < static_cast<int>(options.size()); ++i) {
                // The index is the id, so options with the same text remain separate choices.
                ImGui::PushID(i);
                if (ImGui::Selectable(options[i].text.c_str(), i == value)) dropdown->Choose(i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        } else if (dropdown->expanded()) {
            dropdown->Hide();
        }
    } else if (auto* slider = go.GetComponent<ui::Slider>()) {
        float v = slider->value();
        ImGui::SetNextItemWidth(width);
        // ImGui rounds a dragged value to its display format, so %.0f also yields whole numbers.
        // The slider is written to only when ImGui reports a change.
        if (ImGui::SliderFloat("##slider", &v, slider->minValue(), slider->maxValue(),
                               slider->wholeNumbers() ? "%.0f" : "%.2f"))
            slider->setValue(v);
        remember(go);
    } else if (go.GetComponent<ui::ScrollRect>()) {
        // The area's height is held between 60 and 320, so a list laid out 800 tall shows 320 and
        // scrolls for the rest.
        const float h = std::clamp(canvasRect.size.y, 60.0f, 320.0f);
        ImGui::BeginChild("##scroll", ImVec2(width, h), true);
        remember(go);
        previousRow_ = nullptr;
        for (engine::Transform* c : go.transform().children()) flow(c->gameObject());
        ImGui::EndChild();
        // After EndChild the last item is the child window as a whole, so this call replaces the
        // rectangle stored above with the area's full frame.
        remember(go);
    } else if (const auto* t = go.GetComponent<ui::Text>()) {
        if (t->isEnabled() && !t->text().empty()) {
            text_.parse(t->text(), t->richText,
                        styleOf(*t, std::max(1.0f, 16.0f / 14.0f), ImGui::GetStyle().Alpha));
            const ImVec2 size = text_.measure();
            // Read before Dummy, which moves the cursor on. Painting into the draw list takes no
            // room in the layout, so Dummy reserves it, with at least one pixel each way.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
            remember(go);
            text_.draw(*ImGui::GetWindowDrawList(), at, 1.0f);
        }
    } else if (const auto* image = go.GetComponent<ui::Image>()) {
        if (image->isEnabled() && image->color.a > 0.0f) {
            // The lower limit is 4 here rather than the 60 used for controls, so thin bars and
            // dividers keep their shape.
            const ImVec2 size{std::clamp(canvasRect.size.x, 4.0f, 520.0f),
                              std::clamp(canvasRect.size.y, 4.0f, 240.0f)};
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::Dummy(size);
            remember(go);
            ImVec2 end{at.x + size.x, at.y + size.y};
            // Only the painted part shrinks with the fill; the reserved space and the remembered
            // rectangle keep the full size.
            if (image->type == ui::Image::Type::Filled) end.x = at.x + size.x * image->fillAmount();
            ImGui::GetWindowDrawList()->AddRectFilled(
                at, end, colour(image->color, ImGui::GetStyle().Alpha));
        }
    }
    if (disabled) ImGui::EndDisabled();
}

// [SECTION] the dump

nlohmann::json WidgetDrawer::dump(const engine::World& world) const {
    // Starts from the engine's own dump of the interface and corrects it for windows: entries
    // whose widget was placed by ImGui in the last draw get that rectangle, and the others stay as
    // they came.
    nlohmann::json all = ui::DumpUiJson(world, ui::DumpOptions{false, true});
    for (auto& entry : all) {
        // Each entry is matched back to its object by path; the cast is needed because FindWidget
        // takes a World that is not const.
        const GameObject* go =
            ui::FindWidget(const_cast<engine::World&>(world), entry.value("path", std::string()));
        if (!go) continue;
        auto it = drawn_.find(go);
        // Only remember() fills drawn_, so widgets drawn at their canvas rectangles are passed
        // over here and get no window mark.
        if (it == drawn_.end()) continue;
        entry["rect"] = {{"x", it->second.position.x},
                         {"y", it->second.position.y},
                         {"w", it->second.size.x},
                         {"h", it->second.size.y}};
        entry["window"] = true;
    }
    return all;
}

}  // namespace client
