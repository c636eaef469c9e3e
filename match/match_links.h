// What the match asks of parts of the game built above it (the in-match chat, the bots,
// levels, the gun manager, shop ownership, kill-streak icons). Each declares here the
// little the match needs; the part that provides it registers itself in this world's
// links while it is enabled, and an absent link does nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/object.h"

// The in-match chat: a line from the room (not from a player).
class IMatchChat {
  public:
    virtual ~IMatchChat() = default;
    virtual void AppendLine(std::string_view line) = 0;
};

namespace match {

// One provider of T, held weakly: it reads as none once its object is destroyed.
template <class T>
class Link {
  public:
    void set(T* provider, const engine::Object* owner) {
        provider_ = provider;
        life_ = owner ? owner->lifeToken() : nullptr;
    }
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

struct MatchLinks {
    Link<IMatchChat> chat;
};

// The current world's links.
MatchLinks& Links();

}  // namespace match
