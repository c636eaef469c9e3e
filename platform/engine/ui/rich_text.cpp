// Plain-marking and reading of rich text. Plain parts are wrapped in <noparse>...</noparse>;
// a closing marker inside the wrapped text is broken up so it cannot end the plain part.
#include "platform/engine/ui/rich_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/engine/color_utility.h"

namespace engine::ui {

namespace {

// Matched exactly, case included. Neither marker is in kTags, so a closing marker outside a plain
// part is shown as ordinary text.
constexpr std::string_view kOpen = "<noparse>";
constexpr std::string_view kClose = "</noparse>";
// A zero-width space between '<' and '/' keeps "</noparse>" typed by a player literal.
constexpr std::string_view kBrokenClose = "<\u200B/noparse>";

// Each name here is removed from the shown text, even those StyleStack keeps no style for. The
// array size must equal the number of names: a spare slot would hold an empty name, and "< b>"
// would then count as a tag.
constexpr std::array<std::string_view, 14> kTags = {"b",    "i",        "u",    "s",      "color",
                                                    "size", "material", "quad", "sprite", "alpha",
                                                    "mark", "sup",      "sub",  "font"};

bool isKnownTag(std::string_view inside) {
    if (!inside.empty() && inside.front() == '/') inside.remove_prefix(1);
    if (inside.empty()) return false;
    // The name ends at the first '=' or space, so "color=red" is looked up as "color", while " b "
    // has an empty name and stays text.
    std::size_t end = inside.find_first_of("= ");
    std::string_view name = inside.substr(0, end);
    for (auto t : kTags)
        if (t == name) return true;
    return false;
}

// The style state while a string is read: counters for the switches, bounded stacks for the
// values (deeper nesting replaces the innermost value instead of growing).
class StyleStack {
  public:
    // The base style lies under the stacks and is never popped, so surplus closing tags fall back
    // to it. Bold or italic set in the base cannot be switched off by a tag.
    explicit StyleStack(const TextStyle& base) : base_(base) {}
    TextStyle current() const {
        TextStyle s = base_;
        s.bold = base_.bold || bold_ > 0;
        s.italic = base_.italic || italic_ > 0;
        if (colors_ > 0) s.color = color_[colors_ - 1];
        if (sizes_ > 0) s.size = size_[sizes_ - 1];
        return s;
    }
    // Applies the tag between '<' and '>'; false when it is not a tag of rich text.
    bool apply(std::string_view inside) {
        // Also guarantees at least one character after an optional '/', which the calls to front()
        // and the prefix removal rely on.
        if (!isKnownTag(inside)) return false;
        const bool closing = inside.front() == '/';
        if (closing) inside.remove_prefix(1);
        const std::size_t eq = inside.find('=');
        const std::string_view name = inside.substr(0, inside.find_first_of("= "));
        std::string_view value =
            eq == std::string_view::npos ? std::string_view() : inside.substr(eq + 1);
        // Needs two characters, so a lone quote is not taken as both the opening and the closing
        // one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (name == "b") {
            bold_ = closing ? std::max(0, bold_ - 1) : bold_ + 1;
        } else if (name == "i") {
            italic_ = closing ? std::max(0, italic_ - 1) : italic_ + 1;
        } else if (name == "color") {
            Color c = current().color;
            // An unreadable colour keeps the current one, so its closing tag still pairs.
            if (!closing) ColorUtility::TryParseHtmlString(value, c);
            push(color_, colors_, c, closing);
        } else if (name == "size") {
            float px = current().size;
            // An unreadable size pushes the current one, so that its closing tag removes this
            // entry and not an outer one.
            if (!closing) px = parseSize(value, px);
            push(size_, sizes_, px, closing);
        }
        return true;
    }

  private:
    static constexpr int kDepth = 16;
    template <class T>
    static void push(std::array<T, kDepth>& stack, int& count, T value, bool closing) {
        // The value is ignored on closing. At full depth the count stays at 16, so the first
        // closing tag after a 17th opening returns to the 15th value.
        if (closing) {
            count = std::max(0, count - 1);
        } else if (count < kDepth) {
            stack[static_cast<std::size_t>(count++)] = value;
        } else {
            stack[kDepth - 1] = value;
        }
    }
    // "<size=20>" is in pixels, "<size=150%>" relative to the current size.
    static float parseSize(std::string_view value, float current) {
        const bool percent = !value.empty() && value.back() == '%';
        if (percent) value.remove_suffix(1);
        float v = 0.0f;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        // The whole value must be a number, so "20px" keeps the current size. Written as !(v > 0)
        // to reject NaN as well. The limit of 1000 is checked on the number as written, before a
        // percentage is applied: "150%" at size 20 gives 30.
        if (ec != std::errc() || end != value.data() + value.size() || !(v > 0.0f) || v > 1000.0f)
            return current;
        return percent ? current * v / 100.0f : v;
    }

    TextStyle base_;
    int bold_ = 0, italic_ = 0;
    std::array<Color, kDepth> color_{};
    std::array<float, kDepth> size_{};
    int colors_ = 0, sizes_ = 0;
};

void emit(std::vector<TextSpan>& out, std::string_view text, const TextStyle& style) {
    if (text.empty()) return;
    if (!out.empty()) {
        TextSpan& last = out.back();
        // Merging needs adjacent bytes as well as equal style, because a span is one view into the
        // source. Text on either side of a removed tag therefore stays in separate spans.
        if (last.style == style && last.text.data() + last.text.size() == text.data()) {
            last.text = std::string_view(last.text.data(), last.text.size() + text.size());
            return;
        }
    }
    out.push_back({text, style});
}

}  // namespace

// Walks s once, with i as the cursor and run as the start of text not yet emitted. Pending text is
// emitted before a tag changes the style, so "a<b>c</b>" gives "a" in the base style and "c" in
// bold. The spans view into s, which must outlive them and stay unchanged.
void ParseRichText(std::string_view s, const TextStyle& base, std::vector<TextSpan>& out) {
    out.clear();
    StyleStack styles(base);
    std::size_t i = 0, run = 0;
    while (i < s.size()) {
        if (s.substr(i, kOpen.size()) == kOpen) {
            emit(out, s.substr(run, i - run), styles.current());
            const std::size_t from = i + kOpen.size();
            // Without a closing marker the plain part runs to the end of the string.
            const std::size_t end = s.find(kClose, from);
            std::string_view literal =
                s.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
            // A typed closing marker was broken up by a zero-width space: leave that out.
            for (std::size_t j = 0;;) {
                const std::size_t broken = literal.find(kBrokenClose, j);
                if (broken == std::string_view::npos) {
                    emit(out, literal.substr(j), styles.current());
                    break;
                }
                // Emits up to and including the '<', then resumes at the '/', so only the
                // zero-width space is left out. The marker comes out as two spans, since its bytes
                // are no longer adjacent.
                emit(out, literal.substr(j, broken + 1 - j), styles.current());
                j = broken + kBrokenClose.size() - (kClose.size() - 1);
            }
            i = end == std::string_view::npos ? s.size() : end + kClose.size();
            run = i;
            continue;
        }
        if (s[i] == '<') {
            const std::size_t close = s.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view inside = s.substr(i + 1, close - i - 1);
                if (isKnownTag(inside)) {
                    emit(out, s.substr(run, i - run), styles.current());
                    styles.apply(inside);
                    i = run = close + 1;
                    continue;
                }
            }
        }
        // An unknown tag or an unclosed '<' is text. Advancing by one character lets a real tag
        // inside it be found, as "<b>" in "<x<b>".
        ++i;
    }
    emit(out, s.substr(run), styles.current());
}

// Adds to what out already holds. The text must not be a view into out, because appending may move
// its buffer.
void AppendPlainText(std::string& out, std::string_view text) {
    out += kOpen;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kClose.size()) == kClose) {
            out += kBrokenClose;
            i += kClose.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    out += kClose;
}

std::string PlainText(std::string_view text) {
    std::string out;
    AppendPlainText(out, text);
    return out;
}

// Must recognise tags and plain parts by the same rules as ParseRichText, or the text read here
// would differ from its spans. "a<b>c</b>" gives "ac".
std::string VisibleText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i, kOpen.size()) == kOpen) {
            std::size_t end = s.find(kClose, i + kOpen.size());
            std::string_view literal =
                s.substr(i + kOpen.size(), end == std::string_view::npos ? std::string_view::npos
                                                                         : end - i - kOpen.size());
            // Undo the break-up of a typed closing marker.
            for (std::size_t j = 0; j < literal.size();) {
                // Restores the marker whole, the reverse of the replacement in AppendPlainText.
                if (literal.substr(j, kBrokenClose.size()) == kBrokenClose) {
                    out += kClose;
                    j += kBrokenClose.size();
                } else {
                    out.push_back(literal[j++]);
                }
            }
            if (end == std::string_view::npos) break;
            i = end + kClose.size();
            continue;
        }
        if (s[i] == '<') {
            std::size_t close = s.find('>', i + 1);
            if (close != std::string_view::npos && isKnownTag(s.substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
        }
        out.push_back(s[i++]);
    }
    return out;
}

}  // namespace engine::ui
