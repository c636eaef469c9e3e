// Object identity and liveness tokens.
#include "platform/engine/object.h"

#include "platform/engine/world.h"

namespace engine {

Object::Object(World& world)
    : world_(&world), id_(world.nextObjectId()), token_(std::make_shared<LifeToken>()) {}

Object::~Object() { token_->alive = false; }

}  // namespace engine
