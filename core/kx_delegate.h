// A callback that can be compared: a member function bound to its object, a free function
// or a functor kept by reference. Event lists remove a listener by handing the same
// callback back, so equality is what makes subscribe and unsubscribe pair up.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/engine/object.h"

template <class... Args>
class kx_Delegate {
  public:
    using Thunk = void (*)(void*, Args...);
    using Function = void (*)(Args...);

    kx_Delegate() = default;
    kx_Delegate(Function fn) : free_(fn) {}

    // A member function of an object. An engine object's callback goes quiet once the
    // object is destroyed, so a listener that forgot to unsubscribe is skipped, not called.
    template <auto Method, class C>
    static kx_Delegate Bind(C* object) {
        kx_Delegate d;
        d.target_ = object;
        d.thunk_ = [](void* t, Args... args) {
            (static_cast<C*>(t)->*Method)(std::forward<Args>(args)...);
        };
        if constexpr (std::is_base_of_v<engine::Object, C>)
            if (object) d.life_ = static_cast<const engine::Object*>(object)->lifeToken();
        return d;
    }

    // A functor (a lambda kept in a member, say) that outlives its subscription; two
    // delegates of the same functor object are equal.
    template <class F>
    static kx_Delegate Of(F& functor) {
        kx_Delegate d;
        d.target_ = const_cast<void*>(static_cast<const void*>(std::addressof(functor)));
        d.thunk_ = [](void* t, Args... args) {
            (*static_cast<F*>(t))(std::forward<Args>(args)...);
        };
        return d;
    }

    explicit operator bool() const { return thunk_ || free_; }
    // False once a bound engine object has been destroyed.
    bool alive() const { return !life_ || life_->alive; }

    void operator()(Args... args) const {
        if (!alive()) return;
        if (thunk_)
            thunk_(target_, std::forward<Args>(args)...);
        else if (free_)
            free_(std::forward<Args>(args)...);
    }

    friend bool operator==(const kx_Delegate& a, const kx_Delegate& b) {
        return a.target_ == b.target_ && a.thunk_ == b.thunk_ && a.free_ == b.free_;
    }

  private:
    void* target_ = nullptr;
    Thunk thunk_ = nullptr;
    Function free_ = nullptr;
    std::shared_ptr<engine::LifeToken> life_;
};
