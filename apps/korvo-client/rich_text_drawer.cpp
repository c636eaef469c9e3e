// Rich-text runs laid out left to right, broken at new lines, each in its own face and size.
#include "apps/korvo-client/rich_text_drawer.h"

#include <cstdio>
#include <filesystem>

namespace client {

namespace {
// The faces are rasterised once at this size and scaled to each run's size.
constexpr float kAtlasSize = 32.0f;
}  // namespace

Fonts LoadFonts(const std::string& fontDir) {
    ImGuiIO& io = ImGui::GetIO();
    Fonts f;
    auto load = [&](const char* file) -> ImFont* {
        const std::filesystem::path path = std::filesystem::path(fontDir) / file;
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr,
                         "korvo-client: warning: font %s is missing; using the built-in font\n",
                         path.c_str());
            f.builtIn = true;
            return nullptr;
        }
        return io.Fonts->AddFontFromFileTTF(path.c_str(), kAtlasSize);
    };
    f.regular = load("DejaVuSans.ttf");
    f.bold = load("DejaVuSans-Bold.ttf");
    f.italic = load("DejaVuSans-Oblique.ttf");
    // One missing face gives up all three. Clear() also frees the faces already loaded, so every
    // pointer in `f` must be replaced, not just the null ones.
    if (!f.regular || !f.bold || !f.italic) {
        io.Fonts->Clear();
        ImFont* builtIn = io.Fonts->AddFontDefault();
        f = {builtIn, builtIn, builtIn, true};
    }
    io.FontDefault = f.regular;
    return f;
}

// measure() and draw() work on the spans left by the last call, so this comes first. Plain empty
// text leaves no spans, and measures 0 by 0.
void RichTextDrawer::parse(std::string_view text, bool rich, const engine::ui::TextStyle& base) {
    if (rich) {
        engine::ui::ParseRichText(text, base, spans_);
    } else {
        spans_.clear();
        if (!text.empty()) spans_.push_back({text, base});
    }
}

// Bold wins when a run is both bold and italic, as there is no face for the pair.
ImFont* RichTextDrawer::fontOf(const engine::ui::TextStyle& s) const {
    return s.bold ? fonts_.bold : s.italic ? fonts_.italic : fonts_.regular;
}

// Calls each(font, size, colour, begin, end, x, y) for every piece of a line, in order.
template <class F>
void RichTextDrawer::walk(F&& each) const {
    // The pen position and line height live outside the span loop, so a change of style in
    // mid-line carries on where the last run ended.
    float x = 0.0f, y = 0.0f, lineHeight = 0.0f;
    for (const engine::ui::TextSpan& span : spans_) {
        ImFont* font = fontOf(span.style);
        const float size = span.style.size;
        const char* p = span.text.data();
        const char* end = p + span.text.size();
        while (p <= end) {
            const char* nl = p;
            while (nl < end && *nl != '\n') ++nl;
            // Counted even when the piece is empty, so blank lines take up height: "a\n\nb" at
            // size 20 puts b at y 40.
            lineHeight = std::max(lineHeight, size);
            if (nl > p) {
                const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, 0.0f, p, nl);
                each(font, size, span.style.color, p, nl, x, y, ext.x);
                x += ext.x;
            }
            // The end of a span is not the end of a line; x stays for the next span.
            if (nl == end) break;
            x = 0.0f;
            // The tallest run sets the step down. Runs on one line share their top edge, not a
            // baseline.
            y += lineHeight;
            lineHeight = 0.0f;
            p = nl + 1;
        }
    }
}

ImVec2 RichTextDrawer::measure() const {
    ImVec2 size{0, 0};
    float lastSize = 0.0f;
    walk(
        [&](ImFont*, float px, engine::Color, const char*, const char*, float x, float y, float w) {
            size.x = std::max(size.x, x + w);
            // Empty pieces are not reported by walk(), so new lines at the very end of the text
            // add no height.
            size.y = std::max(size.y, y + px);
            lastSize = px;
        });
    return size;
}

void RichTextDrawer::draw(ImDrawList& list, ImVec2 at, float alpha) const {
    walk([&](ImFont* font, float px, engine::Color c, const char* b, const char* e, float x,
             float y, float) {
        // The fade multiplies the run's own alpha: 0.5 faded by 0.5 is drawn at 0.25.
        const ImU32 col = ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha));
        list.AddText(font, px, ImVec2(at.x + x, at.y + y), col, b, e);
    });
}

}  // namespace client
