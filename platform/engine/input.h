// Keyboard, mouse, named axes and touches as game code reads them, per world and per
// frame, from an input device: the scripted device (tests, korvo-sim) or a window's.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

class World;

// The engine's key codes; the numbers are part of stored settings (Space 32, C 99, ...).
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Clear = 12,
    Return = 13,
    Pause = 19,
    Escape = 27,
    Space = 32,
    Exclaim = 33,
    DoubleQuote = 34,
    Hash = 35,
    Dollar = 36,
    Percent = 37,
    Ampersand = 38,
    Quote = 39,
    LeftParen = 40,
    RightParen = 41,
    Asterisk = 42,
    Plus = 43,
    Comma = 44,
    Minus = 45,
    Period = 46,
    Slash = 47,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Colon = 58,
    Semicolon = 59,
    Less = 60,
    Equals = 61,
    Greater = 62,
    Question = 63,
    At = 64,
    LeftBracket = 91,
    Backslash = 92,
    RightBracket = 93,
    Caret = 94,
    Underscore = 95,
    BackQuote = 96,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    LeftCurlyBracket = 123,
    Pipe = 124,
    RightCurlyBracket = 125,
    Tilde = 126,
    Delete = 127,
    Keypad0 = 256,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadPeriod = 266,
    KeypadDivide = 267,
    KeypadMultiply = 268,
    KeypadMinus = 269,
    KeypadPlus = 270,
    KeypadEnter = 271,
    KeypadEquals = 272,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    F1 = 282,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    Numlock = 300,
    CapsLock = 301,
    ScrollLock = 302,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    Mouse0 = 323,
    Mouse1,
    Mouse2,
    Mouse3,
    Mouse4,
    Mouse5,
    Mouse6,
};
inline constexpr int kKeyCodeLimit = 512;

enum class TouchPhase : std::uint8_t {
    Began,
    Moved,
    Stationary,
    Ended,
    Canceled,
    Cancelled = Canceled
};

struct Touch {
    int fingerId = -1;
    Vector2 position;
    Vector2 rawPosition;    // where the finger first came down
    Vector2 deltaPosition;  // screen pixels since the last frame
    float deltaTime = 0.0f;
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

// What a device reports for one frame: the held state, not the edges.
struct InputSnapshot {
    std::set<int> heldKeys;  // key codes, mouse buttons as Mouse0..Mouse6
    Vector2 mousePosition;
    Vector2 mouseDelta;  // moved during this frame
    Vector2 scrollDelta;
    struct Finger {
        int id;
        Vector2 position;
        bool cancelled = false;  // the system took the finger away
    };
    std::vector<Finger> fingers;  // fingers down, in the order they arrived
    std::map<std::string, float, std::less<>> axisOverrides;  // axes set directly
    // Characters typed during this frame, UTF-8; "\b" for each Backspace.
    std::string text;
};

class InputDevice {
  public:
    virtual ~InputDevice() = default;
    // Called once at the start of every frame.
    virtual void poll(InputSnapshot& snapshot) = 0;
};

// A device driven by a script. Changes apply from the next frame; a change to a key or
// finger that already changed for that frame waits one more frame, so tap(k) gives one
// frame down and the next up, and touchBegin then touchEnd gives Began then Ended.
class ScriptedInput final : public InputDevice {
  public:
    void keyDown(KeyCode key);
    void keyUp(KeyCode key);
    void tap(KeyCode key);
    void mouseButtonDown(int button) { keyDown(mouseKey(button)); }
    void mouseButtonUp(int button) { keyUp(mouseKey(button)); }
    void click(int button) { tap(mouseKey(button)); }
    // Movement and scrolling add up within the next frame.
    void mouseMove(Vector2 delta);
    void setMousePosition(Vector2 position);
    void scroll(Vector2 delta);
    // Holds an axis at a value until cleared (a stick, or "Mouse X" without a mouse).
    void setAxis(std::string_view name, float value);
    void clearAxis(std::string_view name);
    void touchBegin(int fingerId, Vector2 position);
    void touchMove(int fingerId, Vector2 position);
    void touchEnd(int fingerId);
    void touchCancel(int fingerId);
    // Characters typed in the next frame (they add up, as keyboard text does).
    void type(std::string_view text);

    void poll(InputSnapshot& snapshot) override;
    bool idle() const { return batches_.empty(); }

  private:
    static KeyCode mouseKey(int button) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
    }
    struct Event {
        enum Kind : std::uint8_t {
            KeyDown,
            KeyUp,
            TouchBegin,
            TouchMove,
            TouchEnd,
            TouchCancel
        } kind;
        int target;
        Vector2 position;
    };
    struct Batch {
        std::vector<Event> events;
        Vector2 mouseDelta;
        Vector2 scroll;
        std::string text;
        bool hasMousePosition = false;
        Vector2 mousePosition;
    };
    void add(Event e, int targetKey);
    Batch& first();

    std::deque<Batch> batches_;
    std::map<int, std::size_t> lastBatchOf_;  // target -> index in batches_ of its last change
    InputSnapshot state_;
};

class Input {
  public:
    explicit Input(World& world);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    static Input& of(World& world);
    // The built-in scripted device, polled unless another device is set.
    ScriptedInput& scripted() { return scripted_; }
    void setDevice(std::shared_ptr<InputDevice> device);

    bool getKey(KeyCode key);
    bool getKeyDown(KeyCode key);
    bool getKeyUp(KeyCode key);
    bool getMouseButton(int button);
    bool getMouseButtonDown(int button);
    bool getMouseButtonUp(int button);
    // Named axes: "Horizontal" and "Vertical" (WASD and arrows, smoothed), "Mouse X",
    // "Mouse Y", "Mouse ScrollWheel"; named buttons "Fire1", "Fire2", "Jump", "Submit",
    // "Cancel". An unknown name logs an error and reads 0.
    float getAxis(std::string_view name);
    float getAxisRaw(std::string_view name);
    bool getButton(std::string_view name);
    bool getButtonDown(std::string_view name);
    bool getButtonUp(std::string_view name);
    Vector3 mousePosition();
    Vector2 mouseDelta();
    Vector2 mouseScrollDelta();
    // What was typed this frame (UTF-8, "\b" for Backspace); input fields read it.
    const std::string& inputString();
    bool anyKey();
    bool anyKeyDown();
    int touchCount();
    Touch getTouch(int index);
    const std::vector<Touch>& touches();
    bool touchSupported() const;

    // The statics game code calls; they read World::current().
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static Vector3 MousePosition();
    static Vector2 MouseScrollDelta();
    static bool AnyKey();
    static bool AnyKeyDown();
    static int TouchCount();
    static Touch GetTouch(int index);
    static std::vector<Touch> Touches();
    static bool TouchSupported();

    // Moves to the frame the world is in, once per frame (the world's hooks call it, and
    // so does every query, so input read in Start of the first frame is current too).
    void sync();

  private:
    class Hook;
    struct AxisState {
        float value = 0.0f;
    };
    void advance(float dt);
    bool held(int code) const {
        return code >= 0 && code < kKeyCodeLimit && held_[static_cast<std::size_t>(code)];
    }
    bool wasHeld(int code) const {
        return code >= 0 && code < kKeyCodeLimit && prevHeld_[static_cast<std::size_t>(code)];
    }
    float keyAxisRaw(std::string_view name, bool& known) const;
    const std::vector<int>* buttonKeys(std::string_view name);
    bool buttonEdge(std::string_view name, bool down);

    World& world_;
    std::unique_ptr<Hook> hook_;
    ScriptedInput scripted_;
    std::shared_ptr<InputDevice> device_;
    std::int64_t frame_ = -1;
    InputSnapshot snapshot_;
    std::array<bool, kKeyCodeLimit> held_{};
    std::array<bool, kKeyCodeLimit> prevHeld_{};
    std::vector<Touch> touches_;
    std::vector<Touch> nextTouches_;
    std::map<int, float> touchLastChange_;
    float horizontal_ = 0.0f, vertical_ = 0.0f;  // smoothed key axes
    std::set<std::string, std::less<>> reportedUnknown_;
};

}  // namespace engine
