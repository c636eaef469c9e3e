// Draws the game's rich text with ImGui: the span parser of the engine's UI gives runs of
// one style each, drawn in the regular, bold or oblique face at their own size and colour.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/ui/rich_text.h"

namespace client {

struct Fonts {
    ImFont* regular = nullptr;
    ImFont* bold = nullptr;
    ImFont* italic = nullptr;
    bool builtIn = false;  // a face file was missing: ImGui's own font stands in
};

// Adds the faces to ImGui's atlas (before the first frame). A missing file is a warning on
// stderr, and ImGui's built-in font is used for every style.
Fonts LoadFonts(const std::string& fontDir);

class RichTextDrawer {
  public:
    explicit RichTextDrawer(const Fonts& fonts) : fonts_(fonts) {}

    // Splits the text into runs (reusing the drawer's buffer); rich off keeps every tag.
    void parse(std::string_view text, bool rich, const engine::ui::TextStyle& base);
    const std::vector<engine::ui::TextSpan>& spans() const { return spans_; }
    // The size of the parsed text, lines broken at '\n'.
    ImVec2 measure() const;
    // Draws the parsed text with its top-left corner at `at`, every colour faded by alpha.
    void draw(ImDrawList& list, ImVec2 at, float alpha) const;

  private:
    ImFont* fontOf(const engine::ui::TextStyle& s) const;
    template <class F>
    void walk(F&& each) const;
    Fonts fonts_;
    std::vector<engine::ui::TextSpan> spans_;
};

}  // namespace client
