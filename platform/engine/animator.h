// Animators as records: parameters, layers with a current state each, authored
// transitions, cross-fades with an in-transition flag, state lengths from data, notices
// when a state is entered or left, and events at authored clip times. Nothing is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/record_ring.h"

namespace engine {

class World;

// [SECTION] the authored controller (shared, immutable)

enum class AnimatorControllerParameterType : std::uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameterDef {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
};

// A call at an authored time of a state's clip, to the handlers registered under its name.
struct AnimationEvent {
    float time = 0.0f;  // seconds into the clip
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
};

struct AnimatorStateDef {
    std::string name;
    std::string tag;
    float length = 1.0f;  // seconds of the state's clip at speed 1
    bool loop = false;
    float speed = 1.0f;
    std::string speedParameter;  // a float parameter multiplying the speed ("ReloadSpeed")
    std::vector<AnimationEvent> events;
};

enum class AnimatorConditionMode : std::uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0.0f;
};

struct AnimatorTransitionDef {
    std::string from;  // empty: from any state
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;      // normalized time of the source state
    float duration = 0.1f;      // blend length
    bool fixedDuration = true;  // duration in seconds, else as a fraction of the source state
    float offset = 0.0f;        // normalized start time of the destination
    bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimatorLayerDef {
    std::string name;
    float defaultWeight = 1.0f;
    std::string defaultState;  // empty: the first state
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorTransitionDef> transitions;
};

struct AnimatorController {
    std::string name;
    std::vector<AnimatorParameterDef> parameters;
    std::vector<AnimatorLayerDef> layers;

    // Parsed once per world from the resource of that name, then shared.
    static std::shared_ptr<const AnimatorController> Load(std::string_view resourceName);
};

// Authored form:
// {"parameters": [{"name": "show", "type": "Bool", "default": false}, ...],
//  "layers": [{"name": "Base", "defaultState": "idle", "weight": 1,
//    "states": [{"name": "show", "length": 0.5, "loop": false, "speed": 1, "tag": "",
//                "speedParameter": "", "events": [{"time": 0.2, "function": "PlaySound",
//                "string": "", "float": 0, "int": 0}]}],
//    "transitions": [{"from": "show", "to": "hide", "conditions": [{"parameter": "show",
//                "mode": "IfNot", "threshold": 0}], "hasExitTime": false, "exitTime": 1,
//                "duration": 0.1, "fixedDuration": true, "offset": 0}]}]}
void from_json(const nlohmann::json& j, AnimatorController& controller);

// [SECTION] run-time state

struct AnimatorStateInfo {
    int fullPathHash = 0;   // "Layer.State"
    int shortNameHash = 0;  // "State"
    int tagHash = 0;
    float length = 0.0f;          // seconds of one pass at the state's authored speed
    float normalizedTime = 0.0f;  // passes so far: 1.5 is one and a half
    float speed = 1.0f;
    float speedMultiplier = 1.0f;
    bool loop = false;
    std::string name;  // for messages and tests
    bool IsName(std::string_view name) const;
    bool IsTag(std::string_view tag) const;
};

struct AnimatorStateNotice {
    int layer;
    AnimatorStateInfo state;
    bool entered;  // false: left
};

enum class AnimatorUpdateMode : std::uint8_t { Normal, UnscaledTime };

class Animator : public Behaviour {
  public:
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    static int StringToHash(std::string_view name);

    // Sets the controller: parameters take their defaults, each layer enters its default state.
    void setController(std::shared_ptr<const AnimatorController> controller);
    const std::shared_ptr<const AnimatorController>& runtimeAnimatorController() const {
        return controller_;
    }
    bool hasController() const { return controller_ != nullptr; }

    float speed = 1.0f;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

    // Parameters by name or hash. A missing parameter or the wrong type logs a warning.
    void SetFloat(std::string_view name, float value);
    void SetFloat(int hash, float value);
    // Eases towards value with the damping time, as blend parameters are driven.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
    float GetFloat(std::string_view name) const;
    float GetFloat(int hash) const;
    void SetInteger(std::string_view name, int value);
    void SetInteger(int hash, int value);
    int GetInteger(std::string_view name) const;
    int GetInteger(int hash) const;
    void SetBool(std::string_view name, bool value);
    void SetBool(int hash, bool value);
    bool GetBool(std::string_view name) const;
    bool GetBool(int hash) const;
    void SetTrigger(std::string_view name);
    void SetTrigger(int hash);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(int hash);
    bool HasParameter(std::string_view name) const;

    // Jumps to a state; layer -1 takes the first layer that has it. normalizedTime 0 plays
    // from the start (rewind); kKeepTime leaves an already-current state untouched.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);
    void Play(int stateHash, int layer = -1, float normalizedTime = kKeepTime);
    // Blends from the current state; the duration is a fraction of the current state's length.
    void CrossFade(std::string_view stateName, float normalizedDuration, int layer = -1,
                   float normalizedTimeOffset = kKeepTime);
    void CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer = -1,
                              float fixedTimeOffset = 0.0f);
    bool IsInTransition(int layer) const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;  // empty unless in transition
    bool HasState(int layer, int stateHash) const;
    int layerCount() const { return static_cast<int>(layers_.size()); }
    int GetLayerIndex(std::string_view layerName) const;
    std::string GetLayerName(int layer) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    // Back to the default states and parameter values.
    void Rebind();

    // Advances every layer by deltaTime × speed: state time, events, authored transitions
    // and cross-fades. The world calls it once per frame for enabled animators.
    void Update(float deltaTime);
    using Behaviour::Update;

    // Handlers for events by function name; notices when a state is entered or left.
    void addEventHandler(std::string functionName,
                         std::function<void(const AnimationEvent&)> handler);
    int addStateListener(std::function<void(const AnimatorStateNotice&)> listener);
    void removeStateListener(int id);

    // What happened, oldest first (the last 256 entries): "enter Base.show", "exit ...",
    // "event PlaySound", "play ...", "crossfade ...".
    static constexpr std::size_t kHistory = 256;
    const RecordRing<std::string, kHistory>& history() const { return history_; }

    void OnEnable() override;
    void OnDisable() override;

  private:
    struct Param {
        const AnimatorParameterDef* def;
        int hash;
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    struct Playing {
        int state = -1;     // index into the layer's states, -1: none
        float time = 0.0f;  // seconds into the clip (authored speed applied)
        bool fresh = true;  // not advanced yet: events at its start time are still due
    };
    struct Layer {
        Playing current, next;
        float transitionDuration = 0.0f, transitionElapsed = 0.0f;
        float weight = 1.0f;
        bool inTransition = false;
    };

    Param* findParam(std::string_view name, AnimatorControllerParameterType type, bool forWrite);
    const Param* findParam(std::string_view name, AnimatorControllerParameterType type) const;
    Param* findParam(int hash, AnimatorControllerParameterType type, bool forWrite);
    const Param* findParam(int hash, AnimatorControllerParameterType type) const;
    int findState(int layer, std::string_view name) const;
    int findStateByHash(int layer, int hash) const;
    bool resolve(std::string_view stateName, int stateHash, int& layer, int& state) const;
    bool resolveNamed(std::string_view stateName, int& layer,
                      int& state) const;  // warns when missing
    void play(int layer, int state, float normalizedTime);
    void crossFade(int layer, int state, float seconds, float startSeconds);
    void finishTransition(int layer);
    void advance(int layer, Playing& p, float dt, bool fireEvents);
    bool conditionsHold(const AnimatorTransitionDef& t) const;
    void consumeTriggers(const AnimatorTransitionDef& t);
    void checkTransitions(int layer, float previousNormalized);
    float stateSpeed(const AnimatorStateDef& s) const;
    float normalized(int layer, const Playing& p) const;
    AnimatorStateInfo info(int layer, const Playing& p) const;
    void notify(int layer, const Playing& p, bool entered);
    void note(std::string_view what, std::string_view layer, std::string_view state = {});
    void warnOnce(const std::string& text) const;
    void later(std::function<void()> call);
    void flush();
    const AnimatorStateDef& stateDef(int layer, int state) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<Param> params_;
    std::vector<Layer> layers_;
    std::vector<std::pair<std::string, std::function<void(const AnimationEvent&)>>> eventHandlers_;
    std::vector<std::pair<int, std::function<void(const AnimatorStateNotice&)>>> stateListeners_;
    int nextListenerId_ = 1;
    mutable std::vector<std::string> warned_;
    std::vector<std::function<void()>> deferred_;  // notices and events, run after the state change
    bool flushing_ = false;
    RecordRing<std::string, kHistory> history_;
    bool registered_ = false;
};

}  // namespace engine
