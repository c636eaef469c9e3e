// A text element. The string keeps its rich-text tags as the game wrote them; shownText()
// is what a player reads. A text with richText off shows every tag literally.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/ui/graphic.h"

namespace engine::ui {

class Text final : public Graphic {
  public:
    Text() { raycastTarget = false; }

    const std::string& text() const { return text_; }
    // Assigned in place: a text that changes every frame does not allocate once its room
    // is large enough.
    void setText(std::string_view t) { text_.assign(t.data(), t.size()); }
    // Text that came from another player: shown as typed, tags and all.
    void setPlainText(std::string_view t);

    bool richText = true;
    int fontSize = 14;

    std::string shownText() const;

  private:
    std::string text_;
};

}  // namespace engine::ui
