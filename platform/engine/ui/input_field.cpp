// Typing into an input field.
#include "platform/engine/ui/input_field.h"

#include <cctype>

#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/world.h"

namespace engine::ui {

namespace {
// The number of UTF-8 code points, so that a limit counts characters, not bytes.
std::size_t codePoints(std::string_view s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes look like 10xxxxxx; counting the other bytes counts characters, so
    // "é" (C3 A9) adds 1, not 2.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}
void truncateToCodePoints(std::string& s, std::size_t limit) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The cut falls on the lead byte of the first character over the limit, so no character is
        // split: with limit 2, "aéb" keeps its first 3 bytes, "aé".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == limit) {
            s.resize(i);
            return;
        }
    }
}
}  // namespace

// Unfit characters are dropped one by one rather than refusing the whole text. Signs and points
// are judged against what was kept so far: "a-5" gives "-5", "3-4" gives "34" and the decimal
// "1.2.3" gives "1.23". A lone "-" passes, so the text of a number field need not be a complete
// number.
std::string InputField::filtered(std::string_view t) const {
    std::string out;
    for (char ch : t) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (contentType) {
            case ContentType::IntegerNumber:
                if (std::isdigit(c) || (c == '-' && out.empty())) out.push_back(ch);
                break;
            case ContentType::Pin:
                if (std::isdigit(c)) out.push_back(ch);
                break;
            case ContentType::DecimalNumber:
                if (std::isdigit(c) || (c == '-' && out.empty()) ||
                    (c == '.' && out.find('.') == std::string::npos))
                    out.push_back(ch);
                break;
            case ContentType::Alphanumeric:
                if (std::isalnum(c)) out.push_back(ch);
                break;
            default:
                if (c != '\n' && c != '\r') out.push_back(ch);
        }
    }
    // Applied after filtering, so dropped characters do not use up the limit.
    if (characterLimit > 0 && codePoints(out) > static_cast<std::size_t>(characterLimit))
        truncateToCodePoints(out, static_cast<std::size_t>(characterLimit));
    return out;
}

void InputField::set(std::string_view t, bool notify) {
    std::string next = filtered(t);
    if (next == text_) return;
    text_ = std::move(next);
    refreshShown();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::setTextComponent(Text* t) {
    textComponent_ = t;
    if (t) t->richText = false;
    refreshShown();
}

void InputField::refreshShown() {
    Text* shown = textComponent_.get();
    if (!shown) return;
    // Only the display is masked, with one star per character; text() and the events carry the
    // real text.
    if (contentType == ContentType::Password || contentType == ContentType::Pin)
        shown->setText(std::string(codePoints(text_), '*'));
    else
        shown->setText(text_);
}

void InputField::ActivateInputField() {
    if (!IsInteractable() || readOnly || focused_) return;
    // Other fields end first, so their onEndEdit listeners run before this one has focus.
    for (const auto& go : gameObject().world().objects())
        for (const auto& c : go->components())
            if (auto* other = dynamic_cast<InputField*>(c.get()); other && other != this)
                other->DeactivateInputField();
    focused_ = true;
}

void InputField::Update() {
    if (!focused_) return;
    Input& input = Input::of(gameObject().world());
    // Typed text goes in before Enter is looked at, so a submit in the same frame includes it.
    if (const std::string& typed = input.inputString(); !typed.empty()) Type(typed);
    if (input.getKeyDown(KeyCode::Return) || input.getKeyDown(KeyCode::KeypadEnter)) Submit();
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that calls back here cannot raise onEndEdit twice.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::Type(std::string_view characters) {
    if (!focused_ || readOnly || !IsInteractable()) return;
    // Edits are gathered in a copy and set once, so one call raises at most one onValueChanged,
    // and none when "d\b" leaves the text as it was.
    std::string next = text_;
    for (char c : characters) {
        if (c == '\b') {
            // Strips the continuation bytes, then the lead byte below, so a backspace removes a
            // whole character.
            while (!next.empty() && (static_cast<unsigned char>(next.back()) & 0xC0) == 0x80)
                next.pop_back();
            if (!next.empty()) next.pop_back();
        } else {
            next.push_back(c);
        }
    }
    setText(next);
}

void InputField::Submit() {
    if (!focused_) return;
    onSubmit.Invoke(text_);
    DeactivateInputField();
}

// Focus is dropped without onEndEdit; the text stays.
void InputField::OnDisable() { focused_ = false; }

}  // namespace engine::ui
