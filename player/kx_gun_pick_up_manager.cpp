// Dropped weapons announced and made everywhere; pickup requests checked and carried out.
#include "player/kx_gun_pick_up_manager.h"

#include <algorithm>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "player/kx_gun_pick_up.h"
#include "player/match_link.h"

namespace {
// A missing key and a value of the wrong type both give null, so callers need a single test before
// they dereference.
const net::NetValue* field(const net::NetTable& t, std::string_view key, net::NetValue::Type type) {
    const net::NetValue* v = net::find(t, key);
    if (v && v->type() == type) return v;
    return nullptr;
}
// Accepts a 32-bit integer or a byte. On failure the output is left untouched, so a default set by
// the caller survives.
bool intField(const net::NetTable& t, std::string_view key, int& out) {
    const net::NetValue* v = net::find(t, key);
    if (!v || !(v->is<std::int32_t>() || v->is<std::uint8_t>())) return false;
    out = v->asInt();
    return true;
}
}  // namespace

void kx_GunPickUpManager::Awake() { ClaimInstance(*this); }

void kx_GunPickUpManager::OnDestroy() {
    // Unsubscribes before the instance is released; registered_ makes a second OnDisable do
    // nothing.
    OnDisable();
    ReleaseInstance(*this);
}

void kx_GunPickUpManager::OnEnable() {
    if (registered_) return;
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance()) {
        facade->AddCallback(
            PropertiesKeys::WeaponPickUpEvent,
            kx_NexoNetwork::EventCallback::Bind<&kx_GunPickUpManager::OnNetworkCall>(this));
        // Set only once a facade took the callback, so that a later enable tries again if there
        // was none, and OnDisable never removes what wasn't added.
        registered_ = true;
    }
}

void kx_GunPickUpManager::OnDisable() {
    if (!registered_) return;
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance())
        facade->RemoveCallback(
            kx_NexoNetwork::EventCallback::Bind<&kx_GunPickUpManager::OnNetworkCall>(this));
    registered_ = false;
}

void kx_GunPickUpManager::Register(kx_GunPickUp& pickup) {
    // Handles of pickups that are gone are swept out on each registration, which keeps the list
    // from growing over a match.
    std::erase_if(pickups_, [](const engine::Handle<kx_GunPickUp>& h) { return !h; });
    pickups_.emplace_back(&pickup);
}

void kx_GunPickUpManager::Unregister(kx_GunPickUp& pickup) {
    std::erase_if(pickups_,
                  [&](const engine::Handle<kx_GunPickUp>& h) { return !h || h.get() == &pickup; });
}

kx_GunPickUp* kx_GunPickUpManager::Find(const std::string& name) const {
    for (const auto& h : pickups_) {
        kx_GunPickUp* p = h.get();
        // Objects already marked for destruction are skipped. When two players ask for the same
        // weapon, the second request finds nothing and grants nothing.
        if (p && !p->gameObject().isDestroying() && p->gameObject().name() == name) return p;
    }
    return nullptr;
}

// Only announces the throw; the weapon itself is made in NetworkInstanceWeapon when the event is
// handled. There info[0] becomes the pickup's Clips and info[1] its Bullets, so {3, 30} means 3
// clips and 30 bullets.
void kx_GunPickUpManager::ThrowGun(int gunID, engine::Vector3 point, std::array<int, 2> info,
                                   bool AutoDestroy) {
    net::NetTable t;
    t["type"] = std::int32_t(1);
    // The random suffix is drawn once by the thrower and sent along, so that receivers give their
    // copies the same name and a later pickup request can find them.
    t["name"] = LocalName() + std::to_string(engine::Random::Range(0, 9999));
    t["gunID"] = std::int32_t(gunID);
    t["info"] =
        net::NetArray{net::NetValue(std::int32_t(info[0])), net::NetValue(std::int32_t(info[1])),
                      net::NetValue(std::int32_t(match_link::LocalPlayerViewID()))};
    t["destroy"] = AutoDestroy;
    t["origin"] = net::NetValue(net::toNet(point));
    kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::WeaponPickUpEvent, t);
}

void kx_GunPickUpManager::SendPickUp(const std::string& pickUpName, int id, int bullets,
                                     int clips) {
    const net::Player* me = LocalPlayer();
    // Type 0 marks a pickup and 1 a throw, matching the dispatch in OnNetworkCall. Without a local
    // player the actor is sent as 0.
    net::NetTable t{
        {"type", std::int32_t(0)},      {"name", pickUpName},
        {"gunID", std::int32_t(id)},    {"bullets", std::int32_t(bullets)},
        {"clips", std::int32_t(clips)}, {"actorID", std::int32_t(me ? me->actorNumber : 0)}};
    kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::WeaponPickUpEvent, t);
}

void kx_GunPickUpManager::OnNetworkCall(const net::NetTable& data, const net::MessageInfo& info) {
    int type = -1;
    // Starting from -1, an absent or mistyped "type" ends up on the same path as an unknown
    // number.
    if (!intField(data, "type", type) || (type != 0 && type != 1)) {
        engine::Log::Warning("Weapon pickup event without a known \"type\" from actor " +
                             std::to_string(info.sender) + " dropped");
        return;
    }
    if (type == 1)
        NetworkInstanceWeapon(data, info);
    else
        NetworkPickUp(data, info);
}

bool kx_GunPickUpManager::underThrowCap(net::ActorNumber sender) {
    // try_emplace creates a sender's cap on the first throw and returns the existing one
    // afterwards, so each actor has a separate allowance and one busy sender can't use up
    // another's.
    RateCap& cap = throwCaps_.try_emplace(sender, kMaxThrowsPerSecond).first->second;
    const bool allowed = cap.allow();
    if (!allowed) ++droppedThrows;
    return allowed;
}

void kx_GunPickUpManager::NetworkInstanceWeapon(const net::NetTable& data,
                                                const net::MessageInfo& info) {
    int gunID = 0;
    const net::NetValue* name = field(data, "name", net::NetValue::Type::String);
    const net::NetValue* array = field(data, "info", net::NetValue::Type::Array);
    const net::NetValue* origin = field(data, "origin", net::NetValue::Type::Vector3);
    const net::NetArray* values = array ? array->get<net::NetArray>() : nullptr;
    // Three entries are required because index 2, the thrower's view ID, is read next.
    if (!intField(data, "gunID", gunID) || !name || !origin || !values || values->size() < 3) {
        engine::Log::Warning("Thrown weapon event with missing or mistyped values from actor " +
                             std::to_string(info.sender) + " dropped");
        return;
    }
    const int viewID = (*values)[2].asInt();
    net::NetworkView* thrower = FindPlayerView(viewID);
    // In a room the sender must own the view it names as thrower. Outside a room this is skipped,
    // so thrower may still be null further down.
    if (kx_NexoNetwork::IsConnectedInRoom() &&
        (!thrower || thrower->ownerActorNr() != info.sender)) {
        engine::Log::Warning("Thrown weapon for view " + std::to_string(viewID) + " from actor " +
                             std::to_string(info.sender) + ", who does not own it, dropped");
        return;
    }
    // Counted after the ownership test, so malformed events and those naming another player's view
    // use up none of the allowance.
    if (kx_NexoNetwork::IsConnectedInRoom() && !underThrowCap(info.sender)) return;
    kx_GameData* game = kx_GameData::Instance();
    // The id indexes AllWeapons below, so both ends are checked: with 10 weapons, 0 to 9 pass.
    if (!game || gunID < 0 || gunID >= static_cast<int>(game->AllWeapons.size())) {
        engine::Log::Warning("Thrown weapon with the unknown id " + std::to_string(gunID) +
                             " dropped");
        return;
    }
    const kx_GunInfo& weapon = game->AllWeapons[static_cast<std::size_t>(gunID)];
    if (weapon.PickUpPrefab.empty() || !world().scenes().hasPrefab(weapon.PickUpPrefab)) {
        engine::Log::Error(
            engine::Format("The weapon: '{0}' not have a pick up prefab in Gun info", weapon.Name));
        return;
    }
    engine::GameObject* made = world().scenes().instantiate(
        weapon.PickUpPrefab, net::toEngine(*origin->get<net::Vec3>()), {}, &transform());
    if (!made) return;
    kx_GunPickUp* pickup = made->GetComponent<kx_GunPickUp>();
    if (thrower) {
        // Each collider of the thrower is paired with each of the weapon, 3 and 2 giving 6 calls,
        // before the push is applied. Otherwise the weapon could be caught on the body it starts
        // from.
        for (physics::Collider* mine :
             thrower->gameObject().GetComponentsInChildren<physics::Collider>(true))
            for (physics::Collider* its : made->GetComponentsInChildren<physics::Collider>(true))
                physics::Physics::IgnoreCollision(*mine, *its);
        if (physics::Rigidbody* body = made->GetComponent<physics::Rigidbody>())
            body->AddForce(thrower->transform().forward() * ForceImpulse);
    }
    if (pickup) {
        pickup->Info.Clips = (*values)[0].asInt();
        pickup->Info.Bullets = (*values)[1].asInt();
        // The flag is optional: if absent or not a bool, the prefab's own AutoDestroy stands. It
        // is set here because the pickup's Start reads it to begin the countdown.
        if (const bool* destroy =
                net::find(data, "destroy") ? net::find(data, "destroy")->get<bool>() : nullptr)
            pickup->AutoDestroy = *destroy;
    }
    std::string base = made->name();
    // Seven is the length of "(Clone)". With the sent name "P14821", an object called
    // "Rifle(Clone)" ends up as "RifleP14821", the name that Find and SendPickUp work with.
    if (const auto at = base.find("(Clone)"); at != std::string::npos) base.erase(at, 7);
    made->setName(base + *name->get<std::string>());
}

void kx_GunPickUpManager::NetworkPickUp(const net::NetTable& data, const net::MessageInfo& info) {
    const net::NetValue* name = field(data, "name", net::NetValue::Type::String);
    int gunID = 0, actor = 0, bullets = 0, clips = 0;
    if (!name || !intField(data, "gunID", gunID) || !intField(data, "actorID", actor)) {
        engine::Log::Warning("Weapon pickup event with missing or mistyped values from actor " +
                             std::to_string(info.sender) + " dropped");
        return;
    }
    // In a room an actor can ask only on its own behalf; a request naming someone else is dropped
    // before the weapon is touched.
    if (kx_NexoNetwork::IsConnectedInRoom() && actor != info.sender) {
        engine::Log::Warning("Weapon pickup for actor " + std::to_string(actor) + " from actor " +
                             std::to_string(info.sender) + " dropped");
        return;
    }
    // Ammunition counts are optional, and a missing one stays 0 rather than rejecting the request.
    intField(data, "bullets", bullets);
    intField(data, "clips", clips);
    kx_GunPickUp* pickup = Find(*name->get<std::string>());
    if (!pickup) {
        engine::Log::Warning("This Gun does not exist in this scene");
        return;
    }
    const net::Player* me = LocalPlayer();
    // Only the client whose player asked raises the event that hands over the gun; the others go
    // straight to removing their copy. Outside a room there is just the local player, so the actor
    // isn't compared.
    if (!kx_NexoNetwork::IsConnectedInRoom() || (me && me->actorNumber == actor)) {
        GunPickUpData e;
        e.ID = gunID;
        e.ItemObject = &pickup->gameObject();
        e.Clips = clips;
        e.Bullets = bullets;
        kx_EventHandler::PickUpGunEvent(e);
    }
    // Comes after the event because ItemObject points at this object and handlers may still use
    // it. Destruction runs the pickup's OnDestroy, which clears its prompt and unregisters it
    // here.
    engine::Destroy(&pickup->gameObject());
}
