// Rich-text tags in UI strings (<b>, <color=#70ABFF>, <size=9> ...) and text that must be
// shown as typed. Text from other players goes through PlainText, so that a name or a chat
// line with tags in it reads literally instead of restyling the screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace engine::ui {

// The text marked so that its tags are shown, not interpreted.
std::string PlainText(std::string_view text);
// The same, appended to `out` (reusing its room: no allocation once it is large enough).
void AppendPlainText(std::string& out, std::string_view text);
// What the player reads: recognised tags removed, plain-marked parts kept literally.
std::string VisibleText(std::string_view richText);

// How a run of text is drawn: <b> makes it bold, <i> italic, <size=N> (or N%) sets its
// pixel size, <color=#RRGGBB[AA]> or a colour name tints it; each nests and closes in turn.
struct TextStyle {
    bool bold = false;
    bool italic = false;
    float size = 14.0f;
    Color color = Color::white();
    bool operator==(const TextStyle&) const = default;
};
// One run of text in one style; `text` points into the parsed string.
struct TextSpan {
    std::string_view text;
    TextStyle style;
};
// Splits rich text into styled runs, in order, as the player sees them: recognised tags
// are consumed (those without a drawn effect, such as <u>, are dropped as VisibleText drops
// them), an unknown or unfinished tag stays in the text as written, and plain-marked parts
// are kept literally. `out` is cleared and refilled, so a caller that keeps it does not
// allocate once it is large enough.
void ParseRichText(std::string_view richText, const TextStyle& base, std::vector<TextSpan>& out);

}  // namespace engine::ui
