// Rich-text tags in UI strings (<b>, <color=#70ABFF>, <size=9> ...) and text that must be
// shown as typed. Text from other players goes through PlainText, so that a name or a chat
// line with tags in it reads literally instead of restyling the screen.
#pragma once

#include <string>
#include <string_view>

namespace engine::ui {

// The text marked so that its tags are shown, not interpreted.
std::string PlainText(std::string_view text);
// The same, appended to `out` (reusing its room: no allocation once it is large enough).
void AppendPlainText(std::string& out, std::string_view text);
// What the player reads: recognised tags removed, plain-marked parts kept literally.
std::string VisibleText(std::string_view richText);

}  // namespace engine::ui
