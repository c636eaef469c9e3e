// Rich text read into styled runs: what the window client draws, tag by tag.
#include "platform/engine/ui/rich_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine::ui;
using engine::Color;

// A run as "text|flags|size|colour": flags b and i, the size as a whole number, the colour
// as eight hexadecimal digits.
std::string describe(const TextSpan& s) {
    char colour[16];
    auto byte = [](float v) { return static_cast<unsigned>(v * 255.0f + 0.5f); };
    std::snprintf(colour, sizeof colour, "%02X%02X%02X%02X", byte(s.style.color.r),
                  byte(s.style.color.g), byte(s.style.color.b), byte(s.style.color.a));
    return std::string(s.text) + "|" + (s.style.bold ? "b" : "") + (s.style.italic ? "i" : "") +
           "|" + std::to_string(static_cast<int>(s.style.size)) + "|" + colour;
}

TEST(RichText, SpansCarryTheNestedStyleOfTheirTags) {
    struct Case {
        std::string text;
        std::vector<std::string> spans;
    } cases[] = {
        {"plain", {"plain||14|FFFFFFFF"}},
        {"<b>Bob</b> won", {"Bob|b|14|FFFFFFFF", " won||14|FFFFFFFF"}},
        {"<size=30>big <color=#FF0000>red <b>bold</b></color> back</size>.",
         {"big ||30|FFFFFFFF", "red ||30|FF0000FF", "bold|b|30|FF0000FF", " back||30|FFFFFFFF",
          ".||14|FFFFFFFF"}},
        {"<color=#00FF0080>half</color><color=yellow>named</color>",
         {"half||14|00FF0080", "named||14|FFEB04FF"}},
        {"<size=200%><i>x</i></size>", {"x|i|28|FFFFFFFF"}},
        // Unknown and unfinished tags stay as written; a bad value keeps the style.
        {"a <wave>b</wave> <b", {"a <wave>b</wave> <b||14|FFFFFFFF"}},
        {"<color=#12>c</color><size=-3>d</size>", {"c||14|FFFFFFFF", "d||14|FFFFFFFF"}},
        // More closing tags than opening ones change nothing.
        {"</b></color></size>e", {"e||14|FFFFFFFF"}},
        // Tags with no drawn effect go, as they go from what the player reads.
        {"<u>under</u>", {"under||14|FFFFFFFF"}},
    };
    std::vector<TextSpan> spans;
    for (const Case& c : cases) {
        ParseRichText(c.text, TextStyle{}, spans);
        std::vector<std::string> got;
        std::string joined;
        for (const TextSpan& s : spans) {
            got.push_back(describe(s));
            joined += s.text;
        }
        EXPECT_EQ(got, c.spans) << c.text;
        EXPECT_EQ(joined, VisibleText(c.text)) << c.text;
    }
}

TEST(RichText, PlainMarkedTextNeverOpensMarkup) {
    const std::string typed = "<color=red>hi</color> </noparse><b>x";
    const std::string line = "<b>Ann</b>: " + PlainText(typed);
    std::vector<TextSpan> spans;
    TextStyle base;
    base.size = 20;
    ParseRichText(line, base, spans);
    std::string shown;
    for (const TextSpan& s : spans) {
        shown += s.text;
        if (s.text != "Ann") {
            EXPECT_FALSE(s.style.bold) << s.text;
            EXPECT_EQ(s.style.color, Color::white()) << s.text;
        }
    }
    EXPECT_EQ(shown, "Ann: " + typed);
    EXPECT_EQ(shown, VisibleText(line));
}

}  // namespace
