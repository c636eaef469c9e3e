// The base of everything that lives in a world and can be destroyed: game objects and
// their components. Liveness is shared through a token so weak handles outlive the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class World;

struct LifeToken {
    bool alive = true;
};

class Object {
  public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    World& world() const { return *world_; }
    std::uint64_t instanceId() const { return id_; }
    bool isAlive() const { return token_->alive; }
    // True between Destroy() and the end of the frame that carries it out.
    bool isDestroying() const { return destroyRequested_; }
    const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }

  protected:
    explicit Object(World& world);

  private:
    friend class World;
    World* world_;
    std::uint64_t id_;
    std::shared_ptr<LifeToken> token_;
    bool destroyRequested_ = false;
};

}  // namespace engine
