// The player's stream, its shot calls, and the remote copy's per-frame drive.
#include "player/kx_player_network.h"

#include <cmath>

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_watch_mode.h"
#include "periphery/kx_mini_map.h"
#include "periphery/kx_mini_map_item.h"
#include "periphery/kx_name_plate_drawer.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/net/client.h"
#include "player/i_player_gun_manager.h"
#include "player/i_spy_plane.h"
#include "player/kx_body_part_manager.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_network_gun.h"
#include "player/kx_player_animations.h"
#include "player/kx_player_health_manager.h"
#include "player/kx_player_references.h"

namespace {

// One NaN or infinite component rejects the whole vector, so that it cannot spread into positions,
// rotations and velocities computed from it.
bool finite(engine::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(engine::Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// The stream's vectors and rotations, checked: a value that is not finite is dropped.
bool finiteValue(const net::NetValue& v) {
    // Anything that is neither a vector nor a rotation passes as true, so this does not check
    // types; the reader or the smoother has to cope with a value of another kind.
    if (const net::Vec3* p = v.get<net::Vec3>()) return finite(net::toEngine(*p));
    if (const net::Quat* q = v.get<net::Quat>()) return finite(net::toEngine(*q));
    return true;
}
// These ranges guard the casts from a received number to an enum. A body state may be 0 to 9; an
// upper state may be 0 to 4 or 9, so 5 to 8 are refused and the last good state stays.
bool isBodyState(int v) { return v >= 0 && v <= 9; }
bool isUpperState(int v) { return (v >= 0 && v <= 4) || v == 9; }

}  // namespace

bool kx_PlayerNetwork::inRoom() const { return kx_NexoNetwork::IsConnectedInRoom(); }

// The order matters: the smoothers are built from their models before the view starts observing
// this component, so no stream can reach a smoother that is not set up.
void kx_PlayerNetwork::Awake() {
    kx_Behaviour::Awake();
    m_Transform = &transform();
    playerReferences = GetComponent<kx_PlayerReferences>();
    if (!m_PlayerAnimation)
        if (kx_PlayerReferences* refs = playerReferences.get())
            m_PlayerAnimation = refs->playerAnimations;
    m_PositionControl = net::PositionSmoother(m_PositionModel);
    m_RotationControl = net::RotationSmoother(m_RotationModel);
    // Every world gun starts hidden; on remote copies selectWeapon later shows the one whose id
    // arrives in the stream.
    for (auto& gun : NetworkGuns)
        if (gun) gun->gameObject().SetActive(false);
    if (!DrawName) DrawName = GetComponentInChildren<kx_NamePlateDrawer>(true);
    if (!MiniMapItem) MiniMapItem = GetComponent<kx_MiniMapItem>();
    if (net::NetworkView* view = GetComponent<net::NetworkView>()) {
        view->AddObserved(*this);
        registerCalls();
    }
    // The delegate holds a bare pointer to this object, so OnDestroy must remove it. The
    // subscribed_ flag keeps that removal from running when Awake never subscribed.
    kx_NexoCallbacks::PlayerEnteredRoom +=
        kx_Delegate<const net::Player&>::Bind<&kx_PlayerNetwork::OnPlayerEntered>(this);
    subscribed_ = true;
}

void kx_PlayerNetwork::Start() {
    // One's own icon is the minimap's centre, not a marker.
    if (isMine())
        if (kx_MiniMapItem* item = MiniMapItem.get()) item->setEnabled(false);
    // The direct call fills in name and team at once; the repeating one would leave them unset for
    // its first second.
    SlowLoop();
    InvokeRepeating(
        "SlowLoop", [this] { SlowLoop(); }, 1.0f, 1.0f);
}

// The guns root is hidden only when the game data drops the gun on death; otherwise the guns stay
// visible on the body, which NetGunsRoot also relies on.
void kx_PlayerNetwork::OnDisable() {
    kx_GameData* data = kx_GameData::Instance();
    if (data && data->DropGunOnDeath)
        if (engine::Transform* root = netGunsRoot.get()) root->gameObject().SetActive(false);
    kx_Behaviour::OnDisable();
}

void kx_PlayerNetwork::OnDestroy() {
    if (subscribed_)
        kx_NexoCallbacks::PlayerEnteredRoom -=
            kx_Delegate<const net::Player&>::Bind<&kx_PlayerNetwork::OnPlayerEntered>(this);
    subscribed_ = false;
    kx_Behaviour::OnDestroy();
}

// [SECTION] calls

bool kx_PlayerNetwork::fromOwner(const net::MessageInfo& info, const char* call) const {
    // Outside a room there is no owner to compare with, so every call is accepted. Inside one, a
    // missing view counts as a refusal, just like a sender who does not own the object.
    if (!inRoom()) return true;
    net::NetworkView* view = nexoView();
    if (view && info.sender == view->ownerActorNr()) return true;
    engine::Log::Warning(std::string(call) + " on " + gameObject().name() + " from actor " +
                         std::to_string(info.sender) + ", who does not own it, ignored");
    return false;
}

// Each handler checks the sender before it changes anything. The view is used without a null check
// because Awake calls this only after finding one.
void kx_PlayerNetwork::registerCalls() {
    net::NetworkView* view = GetComponent<net::NetworkView>();
    view->RegisterRpc<int, engine::Vector3>(
        "FireSync", [this](int type, engine::Vector3 hit, const net::MessageInfo& info) {
            // Only the hit point is checked here; an unexpected type number ends in the default
            // case of FireSync, which logs it and fires nothing.
            if (fromOwner(info, "FireSync") && finite(hit)) FireSync(type, hit);
        });
    view->RegisterRpc<float, engine::Vector3, engine::Quaternion, engine::Vector3>(
        "FireGrenadeRpc",
        [this](float spread, engine::Vector3 position, engine::Quaternion rotation,
               engine::Vector3 spin, const net::MessageInfo& info) {
            if (!fromOwner(info, "FireGrenadeRpc")) return;
            if (!std::isfinite(spread) || !finite(position) || !finite(rotation) || !finite(spin))
                return;
            // The cap is asked last, so calls from other actors or with bad numbers never reach
            // it. It is shared with RPCFireCustom, so both kinds of projectile draw on one limit.
            if (mirrorCap_.allow()) FireGrenadeRpc(spread, position, rotation, spin);
        });
    view->RegisterRpc<net::NetTable>(
        "RPCFireCustom", [this](const net::NetTable& data, const net::MessageInfo& info) {
            if (fromOwner(info, "RPCFireCustom") && mirrorCap_.allow()) RPCFireCustom(data);
        });
    view->RegisterRpc<int>("RPCSetWBlocked", [this](int state, const net::MessageInfo& info) {
        if (fromOwner(info, "RPCSetWBlocked")) applyBlocked(state);
    });
    view->RegisterRpc<bool>("SyncOffAmmoGrenade",
                            [this](bool active, const net::MessageInfo& info) {
                                if (fromOwner(info, "SyncOffAmmoGrenade"))
                                    SyncOffAmmoGrenade(active);
                            });
}

// The call goes to the other clients only, so this copy has to play its own fire animation. An
// inactive or disabled animator is skipped.
void kx_PlayerNetwork::IsFire(GunType type, engine::Vector3 hitPosition) {
    if (net::NetworkView* view = nexoView())
        view->RPC("FireSync", net::RpcTarget::Others, static_cast<int>(type), hitPosition);
    if (kx_PlayerAnimations* anim = m_PlayerAnimation.get())
        if (anim->m_animator && anim->m_animator->isActiveAndEnabled())
            anim->PlayFireAnimation(type);
}

void kx_PlayerNetwork::IsFireGrenade(float spread, engine::Vector3 position,
                                     engine::Quaternion rotation, engine::Vector3 angularVelocity) {
    if (net::NetworkView* view = nexoView())
        view->RPC("FireGrenadeRpc", net::RpcTarget::Others, spread, position, rotation,
                  angularVelocity);
}

void kx_PlayerNetwork::SyncCustomProjectile(const net::NetTable& data) {
    if (net::NetworkView* view = nexoView())
        view->RPC("RPCFireCustom", net::RpcTarget::Others, data);
}

void kx_PlayerNetwork::SetWeaponBlocked(int state) {
    // The flag is kept on the sending copy even in a room, because OnPlayerEntered reads it to
    // tell a late joiner. Only outside a room is the block applied here directly; in a room the
    // other copies run applyBlocked.
    isWeaponBlocked = state == 1;
    if (!inRoom()) {
        applyBlocked(state);
        return;
    }
    if (net::NetworkView* view = nexoView())
        view->RPC("RPCSetWBlocked", net::RpcTarget::Others, state);
}

void kx_PlayerNetwork::SetActiveGrenade(bool active) {
    if (net::NetworkView* view = nexoView())
        view->RPC("SyncOffAmmoGrenade", net::RpcTarget::Others, active);
}

void kx_PlayerNetwork::OnPlayerEntered(const net::Player& player) {
    // Only the owner's copy answers, since receivers drop this call from anyone else. The target
    // is all others, not just the newcomer, so applyBlocked must tolerate being run again with the
    // same state.
    if (!isMine() || player.isLocal) return;
    if (net::NetworkView* view = nexoView())
        view->RPC("RPCSetWBlocked", net::RpcTarget::Others, isWeaponBlocked ? 1 : 0);
}

// Shows a shot on a remote copy with the gun selectWeapon last chose; with none chosen the shot is
// dropped. Shotgun, sniper and burst call only the gun's Fire, machine gun and pistol add the arm
// animation here, and the knife has a sound but no hit point. Grenades travel by FireGrenadeRpc
// instead.
void kx_PlayerNetwork::FireSync(int type, engine::Vector3 hit) {
    kx_NetworkGun* gun = CurrenGun.get();
    if (!gun) return;
    kx_PlayerAnimations* anim = m_PlayerAnimation.get();
    switch (static_cast<GunType>(type)) {
        case GunType::Shotgun:
        case GunType::Sniper:
        case GunType::Burst:
            gun->Fire(hit);
            return;
        case GunType::Machinegun:
        case GunType::Pistol:
            gun->Fire(hit);
            if (anim) anim->PlayFireAnimation(static_cast<GunType>(type));
            return;
        case GunType::Knife:
            gun->PlayFireSound();
            if (anim) anim->PlayFireAnimation(GunType::Knife);
            return;
        default:
            engine::Log::Warning("Not defined weapon type to sync bullets.");
    }
}

void kx_PlayerNetwork::FireGrenadeRpc(float spread, engine::Vector3 position,
                                      engine::Quaternion rotation,
                                      engine::Vector3 angularVelocity) {
    kx_NetworkGun* gun = CurrenGun.get();
    // A world gun with no first-person counterpart linked in LocalGun throws nothing here.
    if (gun && gun->LocalGun) gun->FireGrenade(spread, position, rotation, angularVelocity);
}

// The linked first-person gun replays the shot from the sender's table. The weapon info is needed
// only for the animation, so without it the shot still runs.
void kx_PlayerNetwork::RPCFireCustom(const net::NetTable& data) {
    kx_NetworkGun* gun = CurrenGun.get();
    IFirstPersonGun* local = gun ? gun->LocalGun.get() : nullptr;
    if (!local) return;
    local->FireCustomLogic(data);
    if (kx_PlayerAnimations* anim = m_PlayerAnimation.get())
        if (const kx_GunInfo* info = gun->Info()) anim->PlayFireAnimation(info->Type);
}

// Only state 1 means blocked; any other value lifts the block, though the raw number still goes to
// the animations.
void kx_PlayerNetwork::applyBlocked(int state) {
    isWeaponBlocked = state == 1;
    if (isWeaponBlocked)
        for (auto& gun : NetworkGuns)
            if (gun) gun->gameObject().SetActive(false);
    if (kx_PlayerAnimations* anim = m_PlayerAnimation.get()) anim->OnWeaponBlock(state);
    // Resetting the id makes OnUpdate choose the weapon again once unblocked. With gun 7 held,
    // blocking hides it; on release 7 differs from -1, so selectWeapon shows it. Without the reset
    // 7 would equal 7 and the gun would stay hidden.
    currentGunID = -1;
}

void kx_PlayerNetwork::SyncOffAmmoGrenade(bool active) {
    kx_NetworkGun* gun = CurrenGun.get();
    if (!gun) {
        engine::Log::Warning("Grenade is not active on TPS Player");
        return;
    }
    const kx_GunInfo* info = gun->Info();
    // The active flag only makes sense for a grenade in hand, so a call that arrives while another
    // weapon is selected is refused with a warning.
    if (!info || info->Type != GunType::Grenade) {
        engine::Log::Warning("Gun type is not grenade, can't desactive it: " +
                             std::string(info ? enumName(info->Type) : "none"));
        return;
    }
    if (engine::GameObject* off = gun->DesactiveOnOffAmmo.get()) off->SetActive(active);
}

// [SECTION] stream

void kx_PlayerNetwork::OnSerializeNetworkView(net::NetStream& stream,
                                              const net::MessageInfo& info) {
    // One callback serves both directions. A stream from anyone but the owner is not read at all,
    // so the copy keeps its last state.
    if (stream.isWriting())
        writeStream(stream);
    else if (fromOwner(info, "The stream"))
        readStream(stream, info);
}

// The order of these writes is the wire format, and readStream takes the values in the same order.
// When both transform parts are synchronized, head is value 2, body state 3, grounded 4, gun 5,
// upper state 6 and velocity 7. Any change here needs the same change there.
void kx_PlayerNetwork::writeStream(net::NetStream& stream) {
    kx_PlayerReferences* refs = playerReferences.get();
    kx_FirstPersonController* controller = refs ? refs->firstPersonController.get() : nullptr;
    IPlayerGunManager* guns = refs ? refs->GunManager() : nullptr;
    m_PositionControl.write(stream, transform().localPosition());
    m_RotationControl.write(stream, transform().localRotation());
    stream.SendNext(net::NetValue(net::toNet(GetHeadLookPosition())));
    // Without a controller a default is still sent, here 0, because leaving a value out would
    // shift every later one for the reader.
    stream.SendNext(net::NetValue(
        static_cast<std::uint8_t>(controller ? static_cast<int>(controller->State) : 0)));
    stream.SendNext(net::NetValue(controller ? controller->isGrounded() : true));
    const int gunID = guns ? guns->GetCurrentGunID() : -1;
    // The id must fit a byte and there is no negative byte, so -1 and any id from kNoWeapon up are
    // sent as kNoWeapon, which the reader turns back into -1. An id of 12 travels as 12.
    stream.SendNext(net::NetValue(static_cast<std::uint8_t>(
        gunID < 0 || gunID >= kNoWeapon ? kNoWeapon : static_cast<std::uint8_t>(gunID))));
    stream.SendNext(net::NetValue(static_cast<std::uint8_t>(static_cast<int>(FPState))));
    stream.SendNext(
        net::NetValue(net::toNet(controller ? controller->Velocity : engine::Vector3{})));
}

// Peeks at the transform values by index before a smoother consumes them, then takes the rest one
// by one. Each value is removed from the stream before it is judged, so a bad one leaves its field
// unchanged and does not misalign those after it.
void kx_PlayerNetwork::readStream(net::NetStream& stream, const net::MessageInfo& info) {
    const net::NetArray& values = stream.values();
    auto at = [&](std::size_t i) -> const net::NetValue* {
        return i < values.size() ? &values[i] : nullptr;
    };
    // The transform values go to the smoothers only when finite; others keep their last.
    if (m_PositionControl.synchronizes()) {
        const net::NetValue* v = at(0);
        if (v && finiteValue(*v))
            m_PositionControl.read(stream, info.serverTime);
        else
            stream.ReceiveNext();
    }
    if (m_RotationControl.synchronizes()) {
        // Rotation is the second value only if a position was sent before it; both sides must
        // therefore have the same parts synchronized.
        const net::NetValue* v = at(m_PositionControl.synchronizes() ? 1 : 0);
        if (v && finiteValue(*v))
            m_RotationControl.read(stream);
        else
            stream.ReceiveNext();
    }
    const net::NetValue head = stream.ReceiveNext();
    if (const net::Vec3* p = head.get<net::Vec3>(); p && finite(net::toEngine(*p)))
        HeadPos = net::toEngine(*p);
    const net::NetValue body = stream.ReceiveNext();
    if (body.is<std::uint8_t>() && isBodyState(body.asInt()))
        NetworkBodyState = static_cast<PlayerState>(body.asInt());
    const net::NetValue grounded = stream.ReceiveNext();
    // Despite its name this field holds the owner's grounded flag; OnUpdate passes it to the
    // animations as grounded.
    if (const bool* b = grounded.get<bool>()) networkIsCrouching = *b;
    const net::NetValue gun = stream.ReceiveNext();
    if (gun.is<std::uint8_t>()) networkGunID = gun.asInt() == kNoWeapon ? -1 : gun.asInt();
    const net::NetValue upper = stream.ReceiveNext();
    if (upper.is<std::uint8_t>() && isUpperState(upper.asInt()))
        FPState = static_cast<PlayerFPState>(upper.asInt());
    const net::NetValue vel = stream.ReceiveNext();
    if (const net::Vec3* p = vel.get<net::Vec3>(); p && finite(net::toEngine(*p)))
        velocity = net::toEngine(*p);
    m_ReceivedNetworkUpdate = true;
}

// [SECTION] per frame

void kx_PlayerNetwork::SlowLoop() {
    // Polled once a second, so a changed name or team shows up within about that time. Until the
    // view has an owner, the earlier values stay.
    net::NetworkView* view = nexoView();
    const net::Player* owner = view ? view->owner() : nullptr;
    if (!owner) return;
    RemotePlayerName = owner->nickName;
    gameObject().setName(RemotePlayerName);
    if (kx_NamePlateDrawer* plate = DrawName.get()) plate->SetName(RemotePlayerName);
    RemoteTeam = kx_ExtensionsNet::GetPlayerTeam(owner);
    // This is plain equality, so two players who both have no team count as friends; OnUpdate
    // therefore tests for one-team mode first.
    isFriend = RemoteTeam == kx_ExtensionsNet::GetPlayerTeam(LocalPlayer());
}

void kx_PlayerNetwork::OnUpdate() {
    if (!inRoom()) return;
    kx_PlayerAnimations* anim = m_PlayerAnimation.get();
    // The owner's copy is animated straight from its controller and returns here. Smoothing,
    // friend or enemy setup and weapon selection below run on remote copies only.
    if (isMine()) {
        kx_PlayerReferences* refs = playerReferences.get();
        kx_FirstPersonController* controller = refs ? refs->firstPersonController.get() : nullptr;
        if (anim && controller) {
            anim->BodyState = controller->State;
            anim->grounded = controller->isGrounded();
            anim->velocity = controller->Velocity;
            anim->FPState = FPState;
        }
        return;
    }
    const float dt = engine::Time::deltaTime();
    // While the copy has a parent, its local transform is left alone, so the streamed values do
    // not pull it away from what carries it.
    if (!transform().parent()) {
        // Before the first update has arrived the smoother has no received position to move
        // towards, so the copy stays where it was spawned.
        if (m_PositionControl.synchronizes() && m_PositionControl.receivedUpdate())
            transform().setLocalPosition(m_PositionControl.update(transform().localPosition(), dt));
        if (m_RotationControl.synchronizes() && m_RotationControl.receivedUpdate())
            transform().setLocalRotation(m_RotationControl.update(transform().localRotation(), dt));
    }
    // A target at the head's own position gives no direction to look in. The limit is on the
    // squared distance, so 1e-8 means 0.0001 units.
    if (engine::Transform* head = HeadTarget.get())
        if ((HeadPos - head->position()).sqrMagnitude() > 1e-8f) head->LookAt(HeadPos);
    if (anim) {
        anim->BodyState = NetworkBodyState;
        anim->grounded = networkIsCrouching;
        anim->velocity = velocity;
        anim->FPState = FPState;
    }
    // Run every frame, so a change of team, friendly fire or spectating takes effect without an
    // event. In one-team mode everyone is an enemy, whatever isFriend says.
    if (isOneTeamMode() || !isFriend)
        EnemySetUp();
    else
        TeamMateSetUp();
    // The ids differ only after a switch or a lifted block, so the walk over all guns is not made
    // every frame.
    if (!isWeaponBlocked && networkGunID != currentGunID) selectWeapon();
}

// A scene search is costly, so while no plane is known it runs at most once a second: a miss at
// 10.0 is not retried before 11.0. A plane once found is reused for as long as the handle holds
// it.
bool kx_PlayerNetwork::spyPlaneReveals() {
    const double now = engine::Time::timeAsDouble();
    if (!spyPlane_ && now >= nextSpyPlaneLook_) {
        nextSpyPlaneLook_ = now + 1.0;
        spyPlane_ = dynamic_cast<engine::Component*>(engine::FindObjectOfType<ISpyPlane>());
    }
    const auto* plane = dynamic_cast<const ISpyPlane*>(spyPlane_.get());
    return plane && plane->RevealsEnemies();
}

void kx_PlayerNetwork::EnemySetUp() {
    if (kx_PlayerReferences* refs = playerReferences.get())
        if (kx_PlayerHealthManager* health = refs->playerHealthManager.get())
            health->SetDamageEnabled(true);
    if (kx_NamePlateDrawer* plate = DrawName.get()) {
        // An enemy's name is shown only to someone who is spectating; players in the match do not
        // see it.
        kx_SpectatorMode* watching = spectator_.get();
        plate->Show(watching && watching->isActive);
    }
    kx_MiniMap* map = miniMap_.get();
    kx_MiniMapItem* item = MiniMapItem.get();
    // The icon follows firing only when the map asks for it and no spy plane reveals enemies;
    // otherwise this method does not touch it.
    if (map && item && map->ShowEnemiesOnlyWhileFiring && !spyPlaneReveals()) {
        if (FPState == PlayerFPState::Firing || FPState == PlayerFPState::FireAiming)
            item->ShowItem();
        else
            item->HideItem();
    }
}

void kx_PlayerNetwork::TeamMateSetUp() {
    kx_PlayerReferences* refs = playerReferences.get();
    if (!refs) return;
    if (kx_PlayerHealthManager* health = refs->playerHealthManager.get()) {
        const net::Room* room = CurrentRoom();
        // With no room or no such property the result is null and damage between team mates is
        // off.
        const net::NetValue* ff =
            room ? net::find(room->customProperties, PropertiesKeys::RoomFriendlyFire) : nullptr;
        health->SetDamageEnabled(ff && ff->asBool(false));
    }
    // Only remote copies get here, and the smoothers move them, so switching off the capsule does
    // not stop their movement.
    if (physics::CharacterController* capsule = refs->characterController.get())
        if (capsule->isEnabled()) capsule->setEnabled(false);
    if (kx_NamePlateDrawer* plate = DrawName.get()) plate->Show(true);
    // SendInfo is a latch: the collider setup is done once per copy, while the rest of this method
    // repeats every frame.
    if (!SendInfo) {
        if (kx_BodyPartManager* body = refs->bodyPartManager.get()) body->IgnorePlayerCollider();
        SendInfo = true;
    }
    if (kx_MiniMapItem* item = MiniMapItem.get()) item->ShowItem();
}

void kx_PlayerNetwork::selectWeapon() {
    kx_NetworkGun* chosen = nullptr;
    for (auto& handle : NetworkGuns) {
        kx_NetworkGun* gun = handle.get();
        if (!gun) continue;
        // An id of -1 matches nothing, so all guns are hidden and CurrenGun becomes null, after
        // which incoming shots are dropped.
        const bool match = networkGunID >= 0 && gun->GetWeaponID() == networkGunID;
        gun->gameObject().SetActive(match);
        if (match) chosen = gun;
    }
    CurrenGun = chosen;
    if (chosen) {
        const kx_GunInfo* info = chosen->Info();
        SetNetworkWeapon(info ? info->Type : GunType::Shotgun, chosen);
    }
    // Recorded even when no gun matched, so an id missing from the list is not searched for again
    // every frame.
    currentGunID = networkGunID;
}

void kx_PlayerNetwork::SetNetworkWeapon(GunType type, kx_NetworkGun* gun) {
    if (kx_PlayerAnimations* anim = m_PlayerAnimation.get()) anim->SetNetworkWeapon(type, gun);
}

// On the owner's copy CurrenGun is not kept up, because OnUpdate returns before selectWeapon. A
// local caller therefore gets the gun looked up by the gun manager's current id, or null when
// nothing is held or no world gun has that id.
kx_NetworkGun* kx_PlayerNetwork::CurrentTPVGun(bool local) {
    if (!local) return CurrenGun.get();
    kx_PlayerReferences* refs = playerReferences.get();
    IPlayerGunManager* guns = refs ? refs->GunManager() : nullptr;
    const int id = guns ? guns->GetCurrentGunID() : -1;
    for (auto& handle : NetworkGuns)
        if (kx_NetworkGun* gun = handle.get(); gun && id >= 0 && gun->GetWeaponID() == id)
            return gun;
    return nullptr;
}

engine::Transform* kx_PlayerNetwork::NetGunsRoot() {
    kx_GameData* data = kx_GameData::Instance();
    // The owner's own world guns have been hidden since Awake, so the one in hand is switched on
    // here, unless guns are dropped on death.
    if (!(data && data->DropGunOnDeath) && isMine())
        if (kx_NetworkGun* gun = CurrentTPVGun(true)) gun->gameObject().SetActive(true);
    if (engine::Transform* root = netGunsRoot.get()) return root;
    // Without an assigned root, the parent of the first existing gun stands in for it.
    for (auto& gun : NetworkGuns)
        if (gun) return gun->transform().parent();
    return nullptr;
}

engine::Vector3 kx_PlayerNetwork::GetHeadLookPosition() const {
    // Where the owner looks: a point ahead of its camera, which the remote heads turn to.
    if (kx_PlayerReferences* refs = playerReferences.get())
        if (engine::Transform* cam = refs->cameraTransform.get())
            return cam->position() + cam->forward() * kHeadLookDistance;
    // Without a camera the head's own position is used, then the body's, so the stream always has
    // a point to send.
    if (engine::Transform* head = HeadTarget.get()) return head->position();
    return transform().position();
}
