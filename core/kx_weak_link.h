// A weak link to one provider of an interface that a part of the game built above the
// asker implements: it reads as none once the provider's object is destroyed, so an asker
// never calls into a dead object and an absent provider simply does nothing.
#pragma once

#include <memory>

#include "platform/engine/object.h"

template <class T>
class kx_WeakLink {
  public:
    // `owner` is the engine object whose life the provider shares (often the provider).
    void set(T* provider, const engine::Object* owner) {
        provider_ = provider;
        life_ = owner ? owner->lifeToken() : nullptr;
    }
    // Clears the link only when it still names that provider.
    void clear(const T* provider) {
        if (provider_ == provider) set(nullptr, nullptr);
    }
    T* get() const { return life_ && life_->alive ? provider_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

  private:
    T* provider_ = nullptr;
    std::shared_ptr<engine::LifeToken> life_;
};
