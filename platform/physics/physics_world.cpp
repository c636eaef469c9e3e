// PhysicsWorld: transform sync, the step, and message delivery to both objects' behaviours.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/joints.h"
#include "platform/physics/rigidbody.h"

namespace physics {

PhysicsWorld::PhysicsWorld(engine::World& world) : world_(world) { world_.addSystem(this); }

PhysicsWorld::~PhysicsWorld() { world_.removeSystem(this); }

PhysicsWorld& PhysicsWorld::Of(engine::World& world) { return world.service<PhysicsWorld>(); }

PhysicsWorld& PhysicsWorld::Current() {
    engine::World* w = engine::World::current();
    assert(w && "physics: no current world (enter one with engine::World::Scope)");
    return Of(*w);
}

void PhysicsWorld::add(Collider* c) { colliders_.push_back(c); }
void PhysicsWorld::remove(Collider* c) { std::erase(colliders_, c); }
void PhysicsWorld::addJoint(Joint* j) { joints_.push_back(j); }
void PhysicsWorld::removeJoint(Joint* j) { std::erase(joints_, j); }

void PhysicsWorld::syncTransforms() {
    for (Collider* c : colliders_) {
        if (!c->id_.valid() || !c->isActiveAndEnabled()) continue;
        engine::Transform& t = c->transform();
        // Most colliders stay put from one step to the next: only a changed pose is compared.
        if (std::uint32_t version = t.poseVersion(); version != c->syncedPoseVersion_) {
            c->syncedPoseVersion_ = version;
            Vector3 p = t.position();
            Quaternion q = t.rotation();
            if (!(p == c->syncedPosition_) || !(q == c->syncedRotation_)) {
                // Moved by game code since the scene last saw it: a static move, a kinematic
                // drive or a teleport of a dynamic body.
                c->syncedPosition_ = p;
                c->syncedRotation_ = q;
                c->onTransformMoved();
            }
            // Shapes follow the scale too.
            if (c->followsScale()) {
                Vector3 scale = t.lossyScale();
                if (!(scale == c->syncedScale_)) {
                    c->syncedScale_ = scale;
                    c->shapeChanged();
                }
            }
        }
        int layer = c->gameObject().layer();
        if (layer != c->syncedLayer_ && layer >= 0 && layer < kLayerCount) {
            c->syncedLayer_ = layer;
            scene_.setLayer(c->id_, layer);
        }
    }
    // A joint waits for both its bodies; only a change among the bodies can complete one.
    if (scene_.bodiesVersion() != jointsTriedAt_) {
        for (Joint* j : joints_) j->tryCreate();
        jointsTriedAt_ = scene_.bodiesVersion();
    }
}

void PhysicsWorld::afterFixedStep(float dt) {
    syncTransforms();
    scene_.step(dt);
    // Dynamic bodies lead their transforms.
    for (Collider* c : colliders_) {
        if (!c->id_.valid() || !c->body_ || scene_.bodyKind(c->id_) != BodyKind::Dynamic) continue;
        if (!c->isActiveAndEnabled()) continue;
        engine::Transform& t = c->transform();
        // A sleeping body does not move: once its resting pose is written, and nothing moved
        // the transform since, there is nothing to write (the dead lie still in numbers).
        const bool asleep = scene_.isSleeping(c->id_);
        if (asleep && c->restSynced_ && t.poseVersion() == c->syncedPoseVersion_) continue;
        c->restSynced_ = asleep;
        Vector3 p = scene_.position(c->id_);
        Quaternion q = scene_.rotation(c->id_);
        t.setPosition(p);
        t.setRotation(q);
        c->syncedPosition_ = t.position();
        c->syncedRotation_ = t.rotation();
        c->syncedPoseVersion_ = t.poseVersion();
    }
    deliver();
}

void PhysicsWorld::sendTo(engine::GameObject& target, const ContactEvent& e, Collider& other,
                          bool towardsA) {
    if (target.isDestroying() || !target.activeInHierarchy()) return;
    // Messages reach disabled behaviours as well, so a trigger can switch one on.
    // !SPEED! One small allocation per message: the engine offers no allocation-free walk of an
    // object's components yet. Messages are rare (entries, exits, impacts) unless Stay is on.
    std::vector<engine::Behaviour*> behaviours = target.GetComponents<engine::Behaviour>();
    if (e.trigger) {
        for (engine::Behaviour* b : behaviours) {
            if (!b->isAlive() || b->isDestroying() || !other.isAlive()) continue;
            switch (e.phase) {
                case ContactPhase::Enter:
                    b->OnTriggerEnter(other);
                    break;
                case ContactPhase::Stay:
                    b->OnTriggerStay(other);
                    break;
                case ContactPhase::Exit:
                    b->OnTriggerExit(other);
                    break;
            }
        }
        return;
    }
    if (e.phase == ContactPhase::Stay) return;
    collision_.collider = &other;
    collision_.gameObject = &other.gameObject();
    collision_.transform = &other.transform();
    collision_.rigidbody = other.attachedRigidbody();
    collision_.relativeVelocity = towardsA ? e.relativeVelocity : -e.relativeVelocity;
    collision_.contacts.clear();
    for (std::uint32_t i = 0; i < e.contactCount; ++i) {
        ContactPoint p = deliveringContacts_[e.firstContact + i];
        if (!towardsA) p.normal = -p.normal;
        collision_.contacts.push_back(p);
    }
    for (engine::Behaviour* b : behaviours) {
        if (!b->isAlive() || b->isDestroying() || !other.isAlive()) continue;
        if (e.phase == ContactPhase::Enter)
            b->OnCollisionEnter(collision_);
        else
            b->OnCollisionExit(collision_);
    }
}

void PhysicsWorld::deliver() {
    // Copy first: a handler may step nothing, but may add, disable or remove colliders.
    delivering_.assign(scene_.events().begin(), scene_.events().end());
    deliveringContacts_.assign(scene_.contactPoints().begin(), scene_.contactPoints().end());
    for (const ContactEvent& e : delivering_) {
        Collider* a = scene_.owner(e.a);
        Collider* b = scene_.owner(e.b);
        if (!a || !b) continue;
        engine::Handle<Collider> ha(a), hb(b);
        sendTo(a->gameObject(), e, *b, true);
        if (ha.get() && hb.get()) sendTo(b->gameObject(), e, *a, false);
    }
}

}  // namespace physics
