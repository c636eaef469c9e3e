// SDL events and scripted actions into the state the engine reads once per frame.
#include "apps/korvo-client/client_input.h"

#include <algorithm>
#include <cstdlib>

namespace client {

using engine::KeyCode;

namespace {
// Gathers SDL events and scripted actions into held keys, buttons, fingers, movement and text,
// which poll() hands to the engine. Both sources end in the same calls, so a script drives the
// same state as a real device. What is held lasts until its release, while movement, wheel and
// text pile up between polls and are emptied by each one. A release in the same frame as its press
// is only noted and takes effect in endFrame(), so a frame must run as events, poll(), UI,
// endFrame().
int index(KeyCode k) { return static_cast<int>(k); }
// Relies on the engine's mouse codes running on from Mouse0 without gaps: button 2 becomes Mouse0
// + 2.
KeyCode mouseKey(int button) { return static_cast<KeyCode>(index(KeyCode::Mouse0) + button); }

struct NamedKey {
    std::string_view name;
    KeyCode key;
};
// Exact, case-sensitive names for keys that KeyNamed() cannot work out from one character or an F
// number. Two names may share a key, as Return and Enter do.
constexpr NamedKey kNamedKeys[] = {
    {"Space", KeyCode::Space},
    {"Return", KeyCode::Return},
    {"Enter", KeyCode::Return},
    {"Escape", KeyCode::Escape},
    {"Tab", KeyCode::Tab},
    {"Backspace", KeyCode::Backspace},
    {"LeftShift", KeyCode::LeftShift},
    {"RightShift", KeyCode::RightShift},
    {"LeftControl", KeyCode::LeftControl},
    {"LeftAlt", KeyCode::LeftAlt},
    {"Up", KeyCode::UpArrow},
    {"Down", KeyCode::DownArrow},
    {"Left", KeyCode::LeftArrow},
    {"Right", KeyCode::RightArrow},
};
}  // namespace

// SDL codes for keys without a character carry a high bit, so they fall outside the printable
// range and reach the runs and the switch further down.
KeyCode ClientInput::KeyFor(SDL_Keycode k) {
    // Printable keys share their codes with the engine's (ASCII); the rest are named.
    if ((k >= SDLK_SPACE && k <= SDLK_z) || k == SDLK_BACKSPACE || k == SDLK_TAB ||
        k == SDLK_RETURN || k == SDLK_ESCAPE || k == SDLK_DELETE)
        return static_cast<KeyCode>(k);
    // Both sides number these keys in sequence, so the offset carries over: SDLK_F5 is 4 past
    // SDLK_F1 and gives F1 + 4.
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<KeyCode>(index(KeyCode::F1) + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return static_cast<KeyCode>(index(KeyCode::Keypad1) + (k - SDLK_KP_1));
    // Keypad 0 is listed by itself because SDL numbers it after keypad 9, outside the run above. A
    // key not listed becomes None, which keyDown() and keyUp() ignore.
    switch (k) {
        case SDLK_KP_0:
            return KeyCode::Keypad0;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_INSERT:
            return KeyCode::Insert;
        case SDLK_CAPSLOCK:
            return KeyCode::CapsLock;
        default:
            return KeyCode::None;
    }
}

// Tries the table, then a single character, then an F number; a name that fits none of them gives
// None.
KeyCode ClientInput::KeyNamed(std::string_view name) {
    for (const NamedKey& n : kNamedKeys)
        if (n.name == name) return n.key;
    if (name.size() == 1) {
        char c = name[0];
        // Letter keys carry their lower-case code, as in KeyFor(), so "W" (87) becomes 87 - 65 +
        // 97 = 119, the code of 'w'.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c >= ' ' && c <= 'z') return static_cast<KeyCode>(c);
    }
    // "F" alone was already taken above as the letter. "F12" gives 12 and so F1 + 11, while "Foo"
    // reads as 0 and falls through to None.
    if (name.size() >= 2 && name[0] == 'F') {
        const int n = std::atoi(std::string(name.substr(1)).c_str());
        if (n >= 1 && n <= 15) return static_cast<KeyCode>(index(KeyCode::F1) + n - 1);
    }
    return KeyCode::None;
}

void ClientInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            // SDL sends no text event for backspace, so it joins the text as a character here.
            // This stands before the repeat test so that holding the key keeps deleting.
            if (e.key.keysym.sym == SDLK_BACKSPACE) typeText("\b");
            if (!e.key.repeat) keyDown(KeyFor(e.key.keysym.sym));
            break;
        case SDL_KEYUP:
            keyUp(KeyFor(e.key.keysym.sym));
            break;
        case SDL_TEXTINPUT:
            typeText(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // the finger itself comes too
            // The position is set before mouseRelative(), which moves a held mouse finger to it.
            mouseX_ = static_cast<float>(e.motion.x);
            mouseY_ = static_cast<float>(e.motion.y);
            mouseRelative(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            mouseX_ = static_cast<float>(e.button.x);
            mouseY_ = static_cast<float>(e.button.y);
            const int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                          : e.button.button == SDL_BUTTON_RIGHT  ? 1
                          : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                 : -1;
            // Buttons other than these three map to -1 and are dropped, though the pointer
            // position above is still taken.
            if (b >= 0) mouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL:
            wheel_ += static_cast<float>(e.wheel.y);
            // Counted twice because the game and the UI each empty their own total, poll() the one
            // and takeWheel() the other.
            wheelForUi_ += static_cast<float>(e.wheel.y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // A finger keeps its slot from down to up. Motion or lift without a slot is ignored,
            // which is what happens to fingers still on the glass after releaseAll().
            auto it = std::find(sdlFingers_.begin(), sdlFingers_.end(), e.tfinger.fingerId);
            if (it == sdlFingers_.end()) {
                if (e.type != SDL_FINGERDOWN) break;
                // Reuses a free slot (-1) before growing the list, so the ids stay small.
                it = std::find(sdlFingers_.begin(), sdlFingers_.end(), -1);
                if (it == sdlFingers_.end()) it = sdlFingers_.insert(sdlFingers_.end(), -1);
                *it = e.tfinger.fingerId;
            }
            // Ids 0 and 1 belong to the mouse and pinned fingers, so slot 0 becomes finger 2.
            const int id = static_cast<int>(it - sdlFingers_.begin()) + 2;
            // SDL gives finger positions as fractions of the window: 0.25 across a width of 1280
            // is pixel 320.
            const float x = e.tfinger.x * static_cast<float>(width_);
            const float y = e.tfinger.y * static_cast<float>(height_);
            if (e.type == SDL_FINGERDOWN) {
                fingerDown(id, x, y);
            } else if (e.type == SDL_FINGERMOTION) {
                fingerMove(id, x, y);
            } else {
                fingerUp(id);
                *it = -1;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
            break;
        default:
            break;
    }
}

void ClientInput::keyDown(KeyCode key) {
    if (key == KeyCode::None) return;
    const auto k = static_cast<std::size_t>(index(key));
    keys_[k] = keysDown_[k] = true;
    // Pressing again in the same frame cancels the noted release, so the key stays held past
    // endFrame().
    keysUpLater_[k] = false;
}
void ClientInput::keyUp(KeyCode key) {
    if (key == KeyCode::None) return;
    const auto k = static_cast<std::size_t>(index(key));
    // A key pressed this frame stays held until endFrame(), otherwise poll() would miss a quick
    // tap.
    if (keysDown_[k])
        keysUpLater_[k] = true;
    else
        keys_[k] = false;
}

void ClientInput::endFrame() {
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        if (keysUpLater_[k]) keys_[k] = false;
        keysDown_[k] = keysUpLater_[k] = false;
    }
    for (std::size_t b = 0; b < buttons_.size(); ++b) {
        if (buttonsUpLater_[b]) {
            buttons_[b] = false;
            // mouseButton() returned early for this release, so the finger that stands in for the
            // left button is lifted here.
            if (touch_ && b == 0) fingerUp(kMouseFinger);
        }
        buttonsDown_[b] = buttonsUpLater_[b] = false;
    }
}

void ClientInput::mouseTo(float x, float y) {
    // Where the pointer is now first, as SDL reports it: a held finger follows it there.
    const float dx = x - mouseX_, dy = y - mouseY_;
    mouseX_ = x;
    mouseY_ = y;
    mouseRelative(dx, dy);
}

void ClientInput::mouseRelative(float dx, float dy) {
    deltaX_ += dx;
    deltaY_ += dy;
    if (touch_ && buttons_[0]) fingerMove(kMouseFinger, mouseX_, mouseY_);
}

void ClientInput::mouseButton(int button, bool down) {
    // Scripts and events both come through here, and the number indexes fixed arrays.
    if (button < 0 || button >= static_cast<int>(buttons_.size())) return;
    const auto b = static_cast<std::size_t>(button);
    // The finger code below needs the state before the change: a second press while the button is
    // held must not put a finger down or toggle the pin again.
    const bool was = buttons_[b];
    if (down) {
        buttonsDown_[b] = true;
        buttonsUpLater_[b] = false;
        buttons_[b] = true;
    } else if (buttonsDown_[b]) {
        buttonsUpLater_[b] = true;  // a click within one frame is still seen once
        return;
    } else {
        buttons_[b] = false;
    }
    if (!touch_) return;
    if (button == 0 && down && !was) fingerDown(kMouseFinger, mouseX_, mouseY_);
    if (button == 0 && !down && was) fingerUp(kMouseFinger);
    if (button == 1 && down && !was) {
        // Only the press of the right button toggles the pin; its release leaves the pinned finger
        // where it is.
        if (pinned_) {
            fingerUp(kPinnedFinger);
        } else {
            fingerDown(kPinnedFinger, mouseX_, mouseY_);
        }
        pinned_ = !pinned_;
    }
}

void ClientInput::typeText(std::string_view text) { text_.append(text); }

// Skips cancelled fingers, so a new touch may use the same id while the old one waits to be
// reported. The pointer goes stale once fingers_ changes.
ClientInput::Finger* ClientInput::finger(int id) {
    for (Finger& f : fingers_)
        if (f.id == id && !f.cancelled) return &f;
    return nullptr;
}

// A finger that is already down is moved instead, so an id has at most one live entry.
void ClientInput::fingerDown(int id, float x, float y) {
    if (Finger* f = finger(id)) {
        f->x = x;
        f->y = y;
        return;
    }
    fingers_.push_back({id, x, y});
}
void ClientInput::fingerMove(int id, float x, float y) {
    if (Finger* f = finger(id)) {
        f->x = x;
        f->y = y;
    }
}
// Leaves a cancelled entry in place, since poll() still has to report it.
void ClientInput::fingerUp(int id) {
    std::erase_if(fingers_, [id](const Finger& f) { return f.id == id && !f.cancelled; });
}

void ClientInput::releaseAll() {
    keys_.fill(false);
    buttons_.fill(false);
    keysDown_.fill(false);
    keysUpLater_.fill(false);
    buttonsDown_.fill(false);
    buttonsUpLater_.fill(false);
    // Fingers are marked rather than erased so that the next poll() can tell the game they were
    // cancelled.
    for (Finger& f : fingers_) f.cancelled = true;
    pinned_ = false;
    std::fill(sdlFingers_.begin(), sdlFingers_.end(), -1);
}

// Reading also consumes: movement, wheel, text and cancelled fingers are gone afterwards, so a
// second call in the same frame would not see them.
void ClientInput::poll(engine::InputSnapshot& s) {
    s.heldKeys.clear();
    if (!uiKeyboard_)
        for (int k = 0; k < engine::kKeyCodeLimit; ++k)
            if (keys_[static_cast<std::size_t>(k)]) s.heldKeys.insert(k);
    // The mouse's buttons are the game's unless they stand in for fingers or the UI has them.
    if (!touch_ && !uiMouse_)
        for (int b = 0; b < static_cast<int>(buttons_.size()); ++b)
            if (buttons_[static_cast<std::size_t>(b)]) s.heldKeys.insert(index(mouseKey(b)));
    // Flips y to the bottom-left origin: in a window 720 high, y = 100 becomes 620.
    s.mousePosition = screenPoint(mouseX_, mouseY_);
    // Mouse Y grows upwards, as the screen's y does.
    s.mouseDelta = {deltaX_, -deltaY_};
    s.scrollDelta = {0.0f, uiMouse_ ? 0.0f : wheel_};
    // The wheel is cleared even when the UI had the mouse, so that scrolling does not reach the
    // game later in one jump.
    deltaX_ = deltaY_ = wheel_ = 0.0f;
    s.text.swap(text_);
    // After the swap text_ holds the snapshot's previous text, which must not come back next
    // frame.
    text_.clear();
    s.fingers.clear();
    for (const Finger& f : fingers_)
        s.fingers.push_back({f.id, screenPoint(f.x, f.y), f.cancelled});
    // A cancelled finger is reported once, then it is gone.
    std::erase_if(fingers_, [](const Finger& f) { return f.cancelled; });
}

}  // namespace client
