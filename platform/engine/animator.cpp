// The animator's state machine: parameters, per-layer states and cross-fades, authored
// transitions, events and notices, and the world system that steps animators each frame.
//
// [SECTION] hashes and data   [SECTION] stepping by the world   [SECTION] parameters
// [SECTION] states and transitions   [SECTION] listeners and records
#include "platform/engine/animator.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/system.h"
#include "platform/engine/world.h"

namespace engine {

// [SECTION] hashes and data

namespace {
// Lookup table for the reflected CRC-32 with polynomial 0xEDB88320, built at compile time. Entry i
// is what is left of byte i after eight shift steps: 128 is shifted down to 1 in seven steps, and
// the eighth turns it into 0xEDB88320 itself.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

constexpr std::size_t kHistory = 256;

// Matches the exact, case-sensitive spelling. An unknown word throws out of from_json, so a
// misspelt type stops the load instead of becoming a Float.
AnimatorControllerParameterType paramType(const std::string& s) {
    if (s == "Float") return AnimatorControllerParameterType::Float;
    if (s == "Int" || s == "Integer") return AnimatorControllerParameterType::Int;
    if (s == "Bool") return AnimatorControllerParameterType::Bool;
    if (s == "Trigger") return AnimatorControllerParameterType::Trigger;
    throw std::invalid_argument("unknown animator parameter type '" + s + "'");
}

// The map is built on the first call and reused. As with paramType, an unknown word throws rather
// than falling back to a mode.
AnimatorConditionMode conditionMode(const std::string& s) {
    static const std::map<std::string, AnimatorConditionMode, std::less<>> kModes = {
        {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
        {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
        {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual}};
    auto it = kModes.find(s);
    if (it == kModes.end()) throw std::invalid_argument("unknown animator condition '" + s + "'");
    return it->second;
}

// These words are reserved as wildcards: a state that is really called "Any" cannot be named as
// the source of a transition, because checkTransitions asks this first.
bool isAnyState(const std::string& from) {
    return from.empty() || from == "Any" || from == "AnyState";
}
}  // namespace

// Standard CRC-32 over the bytes of the name, one table step per byte. The unsigned result is
// returned as int, so about half of all names give a negative hash; callers must not treat
// negative as "none". Case matters.
int Animator::StringToHash(std::string_view name) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : name) c = kCrcTable[(c ^ ch) & 0xFFu] ^ (c >> 8);
    return static_cast<int>(c ^ 0xFFFFFFFFu);
}

// Accepts both "Layer.State" and "State", since info() fills in both hashes. The bare form also
// matches a state of the same name on another layer.
bool AnimatorStateInfo::IsName(std::string_view n) const {
    const int h = Animator::StringToHash(n);
    return h == fullPathHash || h == shortNameHash;
}

bool AnimatorStateInfo::IsTag(std::string_view tag) const {
    return Animator::StringToHash(tag) == tagHash;
}

// Required keys are read with at(), which throws when they are missing; optional ones use value()
// with a default. The lists are cleared first, so reading into a used controller does not append
// to it. After an exception the controller is left partly filled, and must not be used.
void from_json(const nlohmann::json& j, AnimatorController& c) {
    c.name = j.value("name", std::string());
    c.parameters.clear();
    c.layers.clear();
    for (const auto& p : j.value("parameters", nlohmann::json::array())) {
        AnimatorParameterDef d;
        d.name = p.at("name").get<std::string>();
        d.type = paramType(p.value("type", std::string("Float")));
        // The kind of JSON value is looked at before the parameter type: true or false goes to
        // defaultBool, and a number goes to defaultInt for an Int and to defaultFloat otherwise. A
        // Bool or Trigger therefore starts set only when the file says true.
        if (p.contains("default")) {
            const auto& v = p["default"];
            if (v.is_boolean())
                d.defaultBool = v.get<bool>();
            else if (d.type == AnimatorControllerParameterType::Int)
                d.defaultInt = v.get<int>();
            else
                d.defaultFloat = v.get<float>();
        }
        c.parameters.push_back(std::move(d));
    }
    for (const auto& l : j.at("layers")) {
        AnimatorLayerDef layer;
        // The layer is appended at the end of the loop, so size() is its own index here: an
        // unnamed first layer becomes "Layer 0".
        layer.name = l.value("name", "Layer " + std::to_string(c.layers.size()));
        // Without an authored weight the first layer gets 1 and later ones 0. setController uses 1
        // for the first layer whatever is written here.
        layer.defaultWeight = l.value("weight", c.layers.empty() ? 1.0f : 0.0f);
        layer.defaultState = l.value("defaultState", std::string());
        for (const auto& s : l.at("states")) {
            AnimatorStateDef st;
            st.name = s.at("name").get<std::string>();
            st.tag = s.value("tag", std::string());
            st.length = s.value("length", 1.0f);
            // Written as a negated comparison so that NaN fails too. Zero is allowed, and
            // normalized() has a case of its own for it.
            if (!(st.length >= 0.0f) || !std::isfinite(st.length))
                throw std::invalid_argument("state '" + st.name + "' has a bad length");
            st.loop = s.value("loop", false);
            st.speed = s.value("speed", 1.0f);
            st.speedParameter = s.value("speedParameter", std::string());
            for (const auto& e : s.value("events", nlohmann::json::array())) {
                AnimationEvent ev;
                ev.time = e.at("time").get<float>();
                ev.functionName = e.at("function").get<std::string>();
                ev.stringParameter = e.value("string", std::string());
                ev.floatParameter = e.value("float", 0.0f);
                ev.intParameter = e.value("int", 0);
                st.events.push_back(std::move(ev));
            }
            layer.states.push_back(std::move(st));
        }
        // Read after the states, because each destination is checked against the finished state
        // list of this layer.
        for (const auto& t : l.value("transitions", nlohmann::json::array())) {
            AnimatorTransitionDef tr;
            tr.from = t.value("from", std::string());
            tr.to = t.at("to").get<std::string>();
            // A condition defaults to mode "If" with threshold 0. The parameter name is not
            // checked here; if no parameter has it, conditionsHold answers false and the
            // transition does not fire.
            for (const auto& cond : t.value("conditions", nlohmann::json::array()))
                tr.conditions.push_back({conditionMode(cond.value("mode", std::string("If"))),
                                         cond.at("parameter").get<std::string>(),
                                         cond.value("threshold", 0.0f)});
            tr.hasExitTime = t.value("hasExitTime", false);
            tr.exitTime = t.value("exitTime", 1.0f);
            tr.duration = t.value("duration", 0.1f);
            tr.fixedDuration = t.value("fixedDuration", true);
            tr.offset = t.value("offset", 0.0f);
            tr.canTransitionToSelf = t.value("canTransitionToSelf", false);
            // Compares the bare state name, so a destination written as "Layer.State" is rejected
            // unless a state has exactly that name. The source is not checked: one that names no
            // state simply matches nothing later.
            const bool known =
                std::any_of(layer.states.begin(), layer.states.end(),
                            [&](const AnimatorStateDef& s) { return s.name == tr.to; });
            if (!known) throw std::invalid_argument("transition to unknown state '" + tr.to + "'");
            layer.transitions.push_back(std::move(tr));
        }
        c.layers.push_back(std::move(layer));
    }
}

namespace {
// Parsed controllers of one world by resource name. The transparent comparator lets Load search
// with a string_view without building a string.
struct ControllerCache {
    std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> loaded;
};
}  // namespace

// Needs a current world, which holds the cache. The first call for a name parses the resource, and
// later calls return the same shared object, so animators share one set of definitions and it must
// stay unchanged after loading.
std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view resourceName) {
    World* w = World::current();
    assert(w && "AnimatorController::Load needs a current world");
    auto& cache = w->service<ControllerCache>().loaded;
    if (auto it = cache.find(resourceName); it != cache.end()) return it->second;
    auto c =
        std::make_shared<AnimatorController>(Resources::Load<AnimatorController>(resourceName));
    // The fallback name is filled in while the object is still private to this call; once cached
    // it is handed out as const.
    if (c->name.empty()) c->name = std::string(resourceName);
    // Stored last, so a load that throws leaves no entry and the next call tries again.
    cache.emplace(std::string(resourceName), c);
    return c;
}

// [SECTION] stepping by the world

namespace {
// Steps every enabled animator of a world before Update, on game or unscaled time.
class AnimatorSystem final : public System {
  public:
    // Joins the world's systems on construction and leaves them in the destructor, so the world
    // must still be alive when this is destroyed.
    explicit AnimatorSystem(World& w) : world_(w) { w.addSystem(this); }
    ~AnimatorSystem() override { world_.removeSystem(this); }
    // Does not look for duplicates. Animator::OnEnable adds itself once through registered_; a
    // second entry would step the animator twice a frame.
    void add(Animator& a) { animators_.emplace_back(&a); }
    void beforeUpdate() override {
        const TimeState& t = world_.time();
        // Goes by index and reads size() again each time, because a handler run inside Update may
        // enable another animator and grow the vector. One added that way is stepped in this same
        // pass.
        for (std::size_t i = 0; i < animators_.size(); ++i) {
            Animator* a = animators_[i].get();
            if (a && a->isActiveAndEnabled())
                a->Update(a->updateMode == AnimatorUpdateMode::UnscaledTime ? t.unscaledDeltaTime
                                                                            : t.deltaTime);
        }
        // Dead handles are removed after the loop, so that entries do not shift under the index
        // while it runs.
        std::erase_if(animators_, [](const Handle<Animator>& h) { return !h; });
    }

  private:
    World& world_;
    std::vector<Handle<Animator>> animators_;
};
}  // namespace

// Registers on the first enable and stays registered. Without the flag, each disable and enable
// would add another entry to the system's list.
void Animator::OnEnable() {
    if (registered_) return;
    registered_ = true;
    world().service<AnimatorSystem>().add(*this);
}

// Nothing to undo: the animator stays in the system's list, and beforeUpdate passes over it while
// it is disabled. State, time and parameters are kept for the next enable.
void Animator::OnDisable() {}

// [SECTION] parameters

void Animator::warnOnce(const std::string& text) const {
    // Compares the whole text, so each distinct message is logged once per animator. The list is
    // mutable because const getters warn too, and setController does not clear it.
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
    warned_.push_back(text);
    Log::Warning(text);
}

namespace {
// Bool and Trigger can stand in for each other because both live in Param::b. Float and Int have
// separate fields, so reading one as the other is refused.
bool typeFits(AnimatorControllerParameterType actual, AnimatorControllerParameterType wanted) {
    if (actual == wanted) return true;
    using T = AnimatorControllerParameterType;
    return (wanted == T::Bool && actual == T::Trigger) ||
           (wanted == T::Trigger && actual == T::Bool);
}
const char* typeName(AnimatorControllerParameterType t) {
    switch (t) {
        case AnimatorControllerParameterType::Float:
            return "Float";
        case AnimatorControllerParameterType::Int:
            return "Int";
        case AnimatorControllerParameterType::Bool:
            return "Bool";
        case AnimatorControllerParameterType::Trigger:
            return "Trigger";
    }
    return "?";
}
}  // namespace

// Returns the parameter, or null after a warning if the name is unknown or the type does not fit.
// The first parameter with the name decides; the search does not go on to a later one of the right
// type.
const Animator::Param* Animator::findParam(std::string_view name,
                                           AnimatorControllerParameterType type) const {
    for (const Param& p : params_) {
        if (p.def->name != name) continue;
        if (typeFits(p.def->type, type)) return &p;
        warnOnce("Animator on '" + gameObject().name() + "': parameter '" + std::string(name) +
                 "' is a " + typeName(p.def->type) + ", not a " + typeName(type));
        return nullptr;
    }
    warnOnce("Animator on '" + gameObject().name() + "': parameter '" + std::string(name) +
             "' does not exist");
    return nullptr;
}

// The unnamed bool only selects this writable overload, and its value is not read. Casting const
// away is valid because params_ belongs to this non-const animator.
Animator::Param* Animator::findParam(std::string_view name, AnimatorControllerParameterType type,
                                     bool) {
    return const_cast<Param*>(std::as_const(*this).findParam(name, type));
}

// Once the hash gives a name, the lookup goes on by name, so the type check and its warning are
// the same for both forms.
const Animator::Param* Animator::findParam(int hash, AnimatorControllerParameterType type) const {
    for (const Param& p : params_)
        if (p.hash == hash) return findParam(p.def->name, type);
    warnOnce("Animator on '" + gameObject().name() + "': parameter hash " + std::to_string(hash) +
             " does not exist");
    return nullptr;
}

Animator::Param* Animator::findParam(int hash, AnimatorControllerParameterType type, bool) {
    return const_cast<Param*>(std::as_const(*this).findParam(hash, type));
}

using PT = AnimatorControllerParameterType;

// All the setters below share this pattern: findParam warns and returns null for a bad name or
// type, and then nothing is written. The getters answer 0 or false in that case.
void Animator::SetFloat(std::string_view n, float v) {
    if (Param* p = findParam(n, PT::Float, true)) p->f = v;
}
void Animator::SetFloat(int h, float v) {
    if (Param* p = findParam(h, PT::Float, true)) p->f = v;
}
void Animator::SetFloat(std::string_view n, float v, float dampTime, float deltaTime) {
    Param* p = findParam(n, PT::Float, true);
    if (!p) return;
    // Exponential approach: a share of 1 - e^(-deltaTime/dampTime) of the remaining distance is
    // covered. From 0 towards 10 with both times 0.1, the value becomes about 6.32. Two half steps
    // land where one full step does, so the result does not depend on the frame rate. A dampTime
    // of zero or less sets the value at once and avoids the division.
    p->f = dampTime <= 0.0f ? v : p->f + (v - p->f) * (1.0f - std::exp(-deltaTime / dampTime));
}
float Animator::GetFloat(std::string_view n) const {
    const Param* p = findParam(n, PT::Float);
    return p ? p->f : 0.0f;
}
float Animator::GetFloat(int h) const {
    const Param* p = findParam(h, PT::Float);
    return p ? p->f : 0.0f;
}
void Animator::SetInteger(std::string_view n, int v) {
    if (Param* p = findParam(n, PT::Int, true)) p->i = v;
}
void Animator::SetInteger(int h, int v) {
    if (Param* p = findParam(h, PT::Int, true)) p->i = v;
}
int Animator::GetInteger(std::string_view n) const {
    const Param* p = findParam(n, PT::Int);
    return p ? p->i : 0;
}
int Animator::GetInteger(int h) const {
    const Param* p = findParam(h, PT::Int);
    return p ? p->i : 0;
}
void Animator::SetBool(std::string_view n, bool v) {
    if (Param* p = findParam(n, PT::Bool, true)) p->b = v;
}
void Animator::SetBool(int h, bool v) {
    if (Param* p = findParam(h, PT::Bool, true)) p->b = v;
}
bool Animator::GetBool(std::string_view n) const {
    const Param* p = findParam(n, PT::Bool);
    return p && p->b;
}
bool Animator::GetBool(int h) const {
    const Param* p = findParam(h, PT::Bool);
    return p && p->b;
}
// The flag stays up until a transition that names it fires, or until ResetTrigger. Setting it
// twice before that counts as once.
void Animator::SetTrigger(std::string_view n) {
    if (Param* p = findParam(n, PT::Trigger, true)) p->b = true;
}
void Animator::SetTrigger(int h) {
    if (Param* p = findParam(h, PT::Trigger, true)) p->b = true;
}
void Animator::ResetTrigger(std::string_view n) {
    if (Param* p = findParam(n, PT::Trigger, true)) p->b = false;
}
void Animator::ResetTrigger(int h) {
    if (Param* p = findParam(h, PT::Trigger, true)) p->b = false;
}
// Asks by name alone, whatever the type, and logs nothing, so it suits a test for optional
// parameters.
bool Animator::HasParameter(std::string_view n) const {
    return std::any_of(params_.begin(), params_.end(),
                       [&](const Param& p) { return p.def->name == n; });
}

// [SECTION] states and transitions

void Animator::setController(std::shared_ptr<const AnimatorController> controller) {
    // Set first, because params_ will hold raw pointers into this controller's parameter list; the
    // shared pointer keeps them valid. The old layers are dropped without exit notices, while
    // listeners and event handlers stay.
    controller_ = std::move(controller);
    params_.clear();
    layers_.clear();
    // A null controller leaves no parameters and no layers, and Update then returns at once.
    if (!controller_) return;
    for (const auto& d : controller_->parameters)
        params_.push_back({&d, StringToHash(d.name), d.defaultFloat, d.defaultInt, d.defaultBool});
    for (std::size_t l = 0; l < controller_->layers.size(); ++l) {
        const AnimatorLayerDef& def = controller_->layers[l];
        Layer layer;
        // The first layer starts at full weight and its authored weight is ignored.
        layer.weight = l == 0 ? 1.0f : def.defaultWeight;
        if (!def.states.empty()) {
            // findState reads the controller, not layers_, so it can be used while layers_ is
            // still being filled.
            int start =
                def.defaultState.empty() ? 0 : findState(static_cast<int>(l), def.defaultState);
            if (start < 0) {
                warnOnce("Animator on '" + gameObject().name() + "': default state '" +
                         def.defaultState + "' of layer '" + def.name + "' does not exist");
                start = 0;
            }
            // A layer without states skips this and keeps state -1, which Update and the enter
            // notices below test for.
            layer.current = {start, 0.0f, true};
        }
        layers_.push_back(layer);
    }
    // Enter notices are queued when parameters and layers are complete, and flush delivers them
    // last, so a listener may already call Play or read a layer.
    for (int l = 0; l < layerCount(); ++l)
        if (layers_[static_cast<std::size_t>(l)].current.state >= 0)
            notify(l, layers_[static_cast<std::size_t>(l)].current, true);
    flush();
}

// The argument is passed by value, so this call holds its own reference while controller_ is
// replaced. Listeners, handlers, history and the animator's speed are not reset.
void Animator::Rebind() { setController(controller_); }

// Does no checks: it needs a controller, a valid layer and a state that is not -1. Callers test
// Playing::state or go through resolve first.
const AnimatorStateDef& Animator::stateDef(int layer, int state) const {
    return controller_->layers[static_cast<std::size_t>(layer)]
        .states[static_cast<std::size_t>(state)];
}

// Returns the index of the first state with that name, or -1, also when there is no controller or
// the layer is out of range.
int Animator::findState(int layer, std::string_view name) const {
    if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers.size()))
        return -1;
    const auto& states = controller_->layers[static_cast<std::size_t>(layer)].states;
    // "Layer.State" names the same state as "State".
    const std::string& layerName = controller_->layers[static_cast<std::size_t>(layer)].name;
    // Strips the prefix only if something follows the dot: on layer "Base", "Base.show" is
    // searched as "show". The prefix of another layer stays on, so the name is normally not found
    // here.
    if (name.size() > layerName.size() + 1 && name.substr(0, layerName.size()) == layerName &&
        name[layerName.size()] == '.')
        name.remove_prefix(layerName.size() + 1);
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// Accepts the hash of either "State" or "Layer.State", the two forms that info() reports. The
// hashes are computed anew on each call.
int Animator::findStateByHash(int layer, int hash) const {
    if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers.size()))
        return -1;
    const auto& def = controller_->layers[static_cast<std::size_t>(layer)];
    for (std::size_t i = 0; i < def.states.size(); ++i)
        if (StringToHash(def.states[i].name) == hash ||
            StringToHash(def.name + "." + def.states[i].name) == hash)
            return static_cast<int>(i);
    return -1;
}

bool Animator::HasState(int layer, int stateHash) const {
    return findStateByHash(layer, stateHash) >= 0;
}

// Looks by name, or by hash when the name is empty. A layer of 0 or more is searched alone; a
// negative one means all layers in order, and the first hit is written back to layer. After true,
// both indices are valid for layers_ and stateDef, which the callers rely on.
bool Animator::resolve(std::string_view stateName, int stateHash, int& layer, int& state) const {
    if (!controller_) return false;
    auto look = [&](int l) {
        return stateName.empty() ? findStateByHash(l, stateHash) : findState(l, stateName);
    };
    if (layer >= 0) {
        state = look(layer);
        return state >= 0;
    }
    for (int l = 0; l < layerCount(); ++l) {
        if ((state = look(l)) >= 0) {
            layer = l;
            return true;
        }
    }
    return false;
}

// Authored speed times the speed parameter: speed 2 with a parameter of 1.5 gives 3. A parameter
// that is missing or not a Float counts as 1, without a warning. The result may be zero or
// negative, which is why callers that divide by it take the absolute value and test for zero.
float Animator::stateSpeed(const AnimatorStateDef& s) const {
    float multiplier = 1.0f;
    if (!s.speedParameter.empty()) {
        for (const Param& p : params_)
            if (p.def->name == s.speedParameter && p.def->type == PT::Float) multiplier = p.f;
    }
    return s.speed * multiplier;
}

// Counts passes and is not clamped: 1.5 seconds into a clip of 0.5 seconds gives 3. A clip of zero
// length reads 0 until it is first advanced and 1 from then on, so an exit time of 1 can still be
// reached.
float Animator::normalized(int layer, const Playing& p) const {
    if (p.state < 0) return 0.0f;
    const float len = stateDef(layer, p.state).length;
    return len > 0.0f ? p.time / len : (p.time > 0.0f || !p.fresh ? 1.0f : 0.0f);
}

AnimatorStateInfo Animator::info(int layer, const Playing& p) const {
    AnimatorStateInfo i;
    if (p.state < 0) return i;
    const AnimatorStateDef& s = stateDef(layer, p.state);
    const std::string& layerName = controller_->layers[static_cast<std::size_t>(layer)].name;
    i.name = s.name;
    i.fullPathHash = StringToHash(layerName + "." + s.name);
    i.shortNameHash = StringToHash(s.name);
    i.tagHash = StringToHash(s.tag);
    // Uses the authored speed without the parameter: a clip of 1 second at speed 2 reports 0.5.
    // The parameter's share is reported apart, as speedMultiplier.
    i.length = s.speed != 0.0f ? s.length / std::fabs(s.speed) : s.length;
    i.normalizedTime = normalized(layer, p);
    i.speed = s.speed;
    // Divides the authored speed out of stateSpeed again, which a speed of 0 does not allow; 1 is
    // reported then.
    i.speedMultiplier = s.speed != 0.0f ? stateSpeed(s) / s.speed : 1.0f;
    i.loop = s.loop;
    return i;
}

bool Animator::resolveNamed(std::string_view stateName, int& layer, int& state) const {
    if (resolve(stateName, 0, layer, state)) return true;
    warnOnce("Animator on '" + gameObject().name() + "': state '" + std::string(stateName) +
             "' could not be found");
    return false;
}

// Jumps to a state, ending any blend. It queues notices but does not flush; whoever calls it does
// that when the change is complete.
void Animator::play(int layer, int state, float normalizedTime) {
    Layer& L = layers_[static_cast<std::size_t>(layer)];
    // A non-finite time, such as kKeepTime, means "leave it if it is already playing". During a
    // blend this does not apply, and the state is started anew.
    if (state == L.current.state && !L.inTransition && !std::isfinite(normalizedTime)) return;
    if (L.inTransition) {
        // The blend's target was announced as entered when the cross-fade began, so it needs an
        // exit notice here to keep enter and exit paired.
        notify(layer, L.next, false);
        L.next = {};
        L.inTransition = false;
    }
    if (L.current.state >= 0) notify(layer, L.current, false);
    const float start = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
    // Normalized time becomes clip seconds: 0.5 of a 0.4 second clip starts at 0.2. The true marks
    // it as fresh, so events exactly at the start are still due.
    L.current = {state, start * stateDef(layer, state).length, true};
    note("play ", controller_->layers[static_cast<std::size_t>(layer)].name,
         stateDef(layer, state).name);
    notify(layer, L.current, true);
}

void Animator::crossFade(int layer, int state, float seconds, float startSeconds) {
    Layer& L = layers_[static_cast<std::size_t>(layer)];
    if (L.inTransition)
        finishTransition(layer);  // a new blend starts from where the old one was heading
    // The negated test also catches NaN. With no blend time, or nothing to blend from, this is a
    // plain jump; the start is turned back into normalized time, since play multiplies by the
    // length.
    if (!(seconds > 0.0f) || L.current.state < 0) {
        const float len = stateDef(layer, state).length;
        play(layer, state, len > 0.0f ? startSeconds / len : 0.0f);
        return;
    }
    // From here both states advance. The target's enter notice goes out now, and the old state's
    // exit notice waits for finishTransition.
    L.next = {state, startSeconds, true};
    L.inTransition = true;
    L.transitionElapsed = 0.0f;
    L.transitionDuration = seconds;
    note("crossfade ", controller_->layers[static_cast<std::size_t>(layer)].name,
         stateDef(layer, state).name);
    notify(layer, L.next, true);
}

// The target becomes current with the time it has already played, so it does not restart. Only the
// exit is announced, since crossFade announced the enter.
void Animator::finishTransition(int layer) {
    Layer& L = layers_[static_cast<std::size_t>(layer)];
    if (!L.inTransition) return;
    notify(layer, L.current, false);
    L.current = L.next;
    L.next = {};
    L.inTransition = false;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    int state = -1;
    if (!resolveNamed(stateName, layer, state)) return;
    play(layer, state, normalizedTime);
    // Runs listeners only after the layer is in its new state, so what they read matches the
    // notice.
    flush();
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
    int state = -1;
    if (!resolve({}, stateHash, layer, state)) {
        warnOnce("Animator on '" + gameObject().name() + "': state hash " +
                 std::to_string(stateHash) + " could not be found");
        return;
    }
    play(layer, state, normalizedTime);
    flush();
}

void Animator::CrossFade(std::string_view stateName, float normalizedDuration, int layer,
                         float normalizedTimeOffset) {
    int state = -1;
    if (!resolveNamed(stateName, layer, state)) return;
    const Layer& L = layers_[static_cast<std::size_t>(layer)];
    // A non-finite offset, as by default, means the state is left alone if it is current or
    // already being blended to. A finite one, even 0, blends into it again from that point.
    const bool keep = !std::isfinite(normalizedTimeOffset);
    if (keep && ((!L.inTransition && L.current.state == state) ||
                 (L.inTransition && L.next.state == state)))
        return;
    float seconds = 0.0f;
    if (L.current.state >= 0) {
        const AnimatorStateDef& cur = stateDef(layer, L.current.state);
        const float rate = std::fabs(stateSpeed(cur));
        // Turns the fraction into seconds of the current state's real running time: a 2 second
        // clip at rate 4 lasts 0.5, so 0.2 of it is 0.1 seconds. At rate 0 the plain clip length
        // is used.
        seconds = normalizedDuration * (rate > 0.0f ? cur.length / rate : cur.length);
    }
    crossFade(layer, state, seconds,
              keep ? 0.0f : normalizedTimeOffset * stateDef(layer, state).length);
    flush();
}

void Animator::CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer,
                                    float fixedTimeOffset) {
    int state = -1;
    if (!resolveNamed(stateName, layer, state)) return;
    const Layer& L = layers_[static_cast<std::size_t>(layer)];
    // Here an offset of exactly 0 plays the part that a non-finite one plays in CrossFade: an
    // already active or incoming state is left alone.
    if (fixedTimeOffset == 0.0f && ((!L.inTransition && L.current.state == state) ||
                                    (L.inTransition && L.next.state == state)))
        return;
    // The offset is given in played seconds and converted to clip seconds: 0.1 for a state at rate
    // 2 starts 0.2 into the clip.
    crossFade(layer, state, seconds,
              fixedTimeOffset * std::fabs(stateSpeed(stateDef(layer, state))));
    flush();
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() &&
           layers_[static_cast<std::size_t>(layer)].inTransition;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) {
        warnOnce("Animator on '" + gameObject().name() + "': layer " + std::to_string(layer) +
                 " does not exist");
        return {};
    }
    return info(layer, layers_[static_cast<std::size_t>(layer)].current);
}

// Unlike the current-state query, this stays silent for a bad layer, because IsInTransition is
// simply false for it.
AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (!IsInTransition(layer)) return {};
    return info(layer, layers_[static_cast<std::size_t>(layer)].next);
}

int Animator::GetLayerIndex(std::string_view layerName) const {
    // Without a controller there are no layers, so the loop body, which reads controller_, is not
    // reached.
    for (int l = 0; l < layerCount(); ++l)
        if (controller_->layers[static_cast<std::size_t>(l)].name == layerName) return l;
    return -1;
}

std::string Animator::GetLayerName(int layer) const {
    if (layer < 0 || layer >= layerCount()) return {};
    return controller_->layers[static_cast<std::size_t>(layer)].name;
}

float Animator::GetLayerWeight(int layer) const {
    return layer >= 0 && layer < layerCount() ? layers_[static_cast<std::size_t>(layer)].weight
                                              : 0.0f;
}

// The weight is only stored and reported. A layer at weight 0 still advances, fires events and
// takes transitions.
void Animator::SetLayerWeight(int layer, float weight) {
    if (layer >= 0 && layer < layerCount())
        layers_[static_cast<std::size_t>(layer)].weight = weight;
}

// Moves one playing state on by dt and queues the events it passes. Time is neither wrapped nor
// clamped: it keeps growing past the length, which lets normalized() count passes.
void Animator::advance(int layer, Playing& p, float dt, bool fireEvents) {
    const AnimatorStateDef& s = stateDef(layer, p.state);
    const float step = dt * stateSpeed(s);
    const float from = p.time;
    const bool fresh = p.fresh;
    p.time += step;
    p.fresh = false;
    // Events fire only when time moves forwards; a paused or backwards step queues none.
    if (!fireEvents || s.events.empty() || step <= 0.0f) return;
    // Each authored time passed in (from, to] fires, once per pass for a looping state; a
    // state that has just started also fires what sits exactly at its start.
    for (const AnimationEvent& e : s.events) {
        int times = 0;
        if (s.loop && s.length > 0.0f) {
            const double len = s.length;
            // n is the first pass whose occurrence of this event is due. With length 1, an event
            // at 0.2 and a step from 0.9 to 1.3, n is floor(0.7) + 1 = 1, and 1.2 fires once. A
            // fresh state rounds up instead, so an event exactly at the start counts.
            double n =
                fresh ? std::ceil((from - e.time) / len) : std::floor((from - e.time) / len) + 1.0;
            // n starts no lower than 0, as there is no pass before the first. One step queues at
            // most 64 calls per event, which bounds the work after a very long frame or with a
            // tiny clip.
            for (n = std::max(n, 0.0); e.time + n * len <= p.time && times < 64; n += 1.0) ++times;
        } else if (e.time <= s.length) {
            // Without looping, time runs on past the end, but each event time is crossed once, so
            // it does not repeat. An event authored beyond the clip's length is left out by the
            // test above.
            const bool passed =
                fresh ? (from <= e.time && e.time <= p.time) : (from < e.time && e.time <= p.time);
            times = passed ? 1 : 0;
        }
        for (int k = 0; k < times; ++k) {
            // Copied because the call runs later, when an earlier handler may have replaced the
            // controller that owns the definition.
            const AnimationEvent ev = e;
            later([this, ev] {
                // Recorded when the call runs, not when it is queued, so in the history it follows
                // the enter and exit entries of the same update.
                note("event ", ev.functionName);
                bool received = false;
                // Goes by index, as a handler may add handlers and move the vector. All handlers
                // with the name run, in the order they were added.
                for (std::size_t i = 0; i < eventHandlers_.size(); ++i) {
                    if (eventHandlers_[i].first != ev.functionName) continue;
                    received = true;
                    auto handler = eventHandlers_[i].second;  // the handler may add handlers
                    handler(ev);
                }
                if (!received)
                    warnOnce("AnimationEvent '" + ev.functionName + "' on '" + gameObject().name() +
                             "' has no receiver");
            });
        }
    }
}

// All conditions must hold, and an empty list holds. An unknown parameter makes the whole test
// false, without a warning.
bool Animator::conditionsHold(const AnimatorTransitionDef& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const Param* p = nullptr;
        for (const Param& q : params_)
            if (q.def->name == c.parameter) p = &q;
        if (!p) return false;
        // Every type is compared as a float, with Bool and Trigger as 1 or 0. So If works on a
        // number as "not zero", and Greater with threshold 0 works on a Bool. Equals and NotEqual
        // compare exactly, with no tolerance.
        float value = 0.0f;
        switch (p->def->type) {
            case PT::Float:
                value = p->f;
                break;
            case PT::Int:
                value = static_cast<float>(p->i);
                break;
            case PT::Bool:
            case PT::Trigger:
                value = p->b ? 1.0f : 0.0f;
                break;
        }
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                ok = value != 0.0f;
                break;
            case AnimatorConditionMode::IfNot:
                ok = value == 0.0f;
                break;
            case AnimatorConditionMode::Greater:
                ok = value > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                ok = value < c.threshold;
                break;
            case AnimatorConditionMode::Equals:
                ok = value == c.threshold;
                break;
            case AnimatorConditionMode::NotEqual:
                ok = value != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Called once a transition is certain to be taken, so a trigger is not lost on one whose other
// conditions fail. Parameters of type Bool keep their value.
void Animator::consumeTriggers(const AnimatorTransitionDef& t) {
    for (const AnimatorCondition& c : t.conditions)
        for (Param& p : params_)
            if (p.def->name == c.parameter && p.def->type == PT::Trigger) p.b = false;
}

// Starts at most one transition for the layer: the first that fits, in authored order within each
// pass. Needs a current state and no blend under way, which Update ensures.
void Animator::checkTransitions(int layer, float previousNormalized) {
    Layer& L = layers_[static_cast<std::size_t>(layer)];
    const AnimatorLayerDef& def = controller_->layers[static_cast<std::size_t>(layer)];
    const AnimatorStateDef& cur = stateDef(layer, L.current.state);
    const float now = normalized(layer, L.current);
    // Transitions from any state are checked first, then those of the current state.
    for (int pass = 0; pass < 2; ++pass) {
        for (const AnimatorTransitionDef& t : def.transitions) {
            const bool any = isAnyState(t.from);
            // Pass 0 takes only any-state transitions, pass 1 only those whose source is the
            // current state's bare name.
            if ((pass == 0) != any || (!any && t.from != cur.name)) continue;
            const int dest = findState(layer, t.to);
            // An any-state transition into the state already playing is skipped by default;
            // otherwise a condition that stays true would restart it again and again.
            if (dest < 0 || (any && dest == L.current.state && !t.canTransitionToSelf)) continue;
            if (t.hasExitTime) {
                // In a looping state an exit time below 1 is met once per pass, in the step that
                // crosses it. For 0.75 and a step from 1.7 to 1.8, floor(0.95) = 0 is below
                // floor(1.05) = 1, so it is reached. In other cases it stays reached once passed,
                // and the conditions may come true later.
                const bool reached =
                    (cur.loop && t.exitTime < 1.0f)
                        ? std::floor(previousNormalized - t.exitTime) < std::floor(now - t.exitTime)
                        : now >= t.exitTime;
                if (!reached) continue;
            } else if (t.conditions.empty()) {
                continue;  // would fire every frame: such a transition is inert
            }
            if (!conditionsHold(t)) continue;
            consumeTriggers(t);
            const float rate = std::fabs(stateSpeed(cur));
            // A duration that is not fixed is a fraction of the source state's real running time,
            // worked out as in CrossFade.
            const float seconds = t.fixedDuration
                                      ? t.duration
                                      : t.duration * (rate > 0.0f ? cur.length / rate : cur.length);
            crossFade(layer, dest, seconds, t.offset * stateDef(layer, dest).length);
            return;
        }
    }
}

void Animator::Update(float deltaTime) {
    if (!controller_) return;
    const float dt = deltaTime * speed;
    for (int l = 0; l < layerCount(); ++l) {
        Layer& L = layers_[static_cast<std::size_t>(l)];
        if (L.current.state < 0) continue;
        // Taken before advance moves the time, because checkTransitions needs both ends of the
        // step to see a looping state cross its exit time.
        const float before = normalized(l, L.current);
        advance(l, L.current, dt, true);
        if (L.inTransition) {
            // During a blend both states run and fire their events, and authored transitions are
            // not checked until the update after it ends.
            advance(l, L.next, dt, true);
            // The absolute value lets a blend finish when the animator runs backwards. The step
            // includes the animator's speed, so at speed 2 a blend takes half as long.
            L.transitionElapsed += std::fabs(dt);
            if (L.transitionElapsed >= L.transitionDuration) finishTransition(l);
        } else {
            checkTransitions(l, before);
        }
    }
    // Handlers run after the loop over the layers. One that calls setController replaces layers_,
    // which would leave the reference L dangling if it ran inside the loop.
    flush();
}

// [SECTION] listeners and records

void Animator::addEventHandler(std::string functionName,
                               std::function<void(const AnimationEvent&)> handler) {
    eventHandlers_.emplace_back(std::move(functionName), std::move(handler));
}

int Animator::addStateListener(std::function<void(const AnimatorStateNotice&)> listener) {
    // Ids count up and are not reused, so removing with an old id cannot hit a newer listener.
    const int id = nextListenerId_++;
    stateListeners_.emplace_back(id, std::move(listener));
    return id;
}

void Animator::removeStateListener(int id) {
    std::erase_if(stateListeners_, [id](const auto& l) { return l.first == id; });
}

// Writes the history entry at once and queues the notice for flush. The caller passes the state
// before overwriting it, so an exit still describes the state being left.
void Animator::notify(int layer, const Playing& p, bool entered) {
    note(entered ? "enter " : "exit ", controller_->layers[static_cast<std::size_t>(layer)].name,
         p.state >= 0 ? std::string_view(stateDef(layer, p.state).name) : std::string_view());
    // Nobody listening: no notice to build (a weapon plays a state with every shot).
    if (stateListeners_.empty()) return;
    // Built now rather than on delivery, so the listener sees the time and speed at the moment of
    // the change even if the layer has moved on since.
    AnimatorStateNotice notice{layer, info(layer, p), entered};
    later([this, notice] {
        // Because of the copy, a listener removed by another one during this notice still receives
        // it.
        const auto listeners = stateListeners_;  // a listener may remove itself
        for (const auto& l : listeners) l.second(notice);
    });
}

// Written into the ring's slot, so the texts of a busy animator reuse their storage.
void Animator::note(std::string_view what, std::string_view layer, std::string_view state) {
    std::string& text = history_.push();
    text.assign(what);
    text.append(layer);
    // Event entries pass the function name in place of a layer and no state, and so get no dot:
    // "event PlaySound" beside "enter Base.show".
    if (!state.empty()) {
        text.push_back('.');
        text.append(state);
    }
}

// Only queues. The public call that led here must end in flush, or the call waits until the next
// one that does.
void Animator::later(std::function<void()> call) { deferred_.push_back(std::move(call)); }

// Runs the queued calls in order. A handler that calls Play changes the state at once, but the
// notices from that go to the end of this queue, so listeners receive changes in the order they
// happened.
void Animator::flush() {
    if (flushing_) return;  // the outer flush runs what nested calls queue
    flushing_ = true;
    // Calls may queue more calls: read by index, the vector may grow meanwhile.
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        // Moved out before it runs: a push_back during the call may reallocate the vector and
        // would destroy the function while it is executing.
        auto call = std::move(deferred_[i]);
        call();
    }
    // Cleared only at the end, since the loop's index counts from the start of the queue.
    deferred_.clear();
    flushing_ = false;
}

}  // namespace engine
