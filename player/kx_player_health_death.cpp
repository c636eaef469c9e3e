// A copy's death (ragdoll, kill method, death icon, kill camera, the dropped weapon, the
// destruction through the network), the kill credit on the killer's client, the death
// count, and the local player's suicide helper.
#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/kx_object_pooling.h"
#include "periphery/kx_kill_cam.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/net/client.h"
#include "platform/net/views/network_service.h"
#include "player/i_bot_kill_counter.h"
#include "player/i_player_gun_manager.h"
#include "player/kx_body_part_manager.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_health_manager.h"
#include "player/kx_player_network.h"
#include "player/kx_player_references.h"
#include "player/match_link.h"

namespace {

// The weapon of a table id, none for ids outside the table (falls, bots' custom icons,
// values from peers).
const kx_GunInfo* weaponOf(const kx_GameData* data, int gunID) {
    // Both bounds are tested on the signed id, before the cast: -1 would otherwise turn into a
    // huge index.
    if (!data || gunID < 0 || gunID >= static_cast<int>(data->AllWeapons.size())) return nullptr;
    return &data->AllWeapons[static_cast<std::size_t>(gunID)];
}

// The weapon's name for a kill by a weapon of the table, the custom icon's name for one
// by a custom icon (kill streaks, bots), the cause's name otherwise.
std::string killMethodOf(const kx_GunInfo* weapon, int gunID, DamageCause cause) {
    const bool byWeapon = cause == DamageCause::Player || cause == DamageCause::Bot ||
                          cause == DamageCause::Explosion;
    if (byWeapon && weapon) return weapon->Name;
    if (byWeapon)
        if (std::optional<std::string> icon = match_link::CustomIconName(gunID)) return *icon;
    return std::string(enumName(cause));
}

}  // namespace

// The copy asking is left out, so a death the victim reported itself, such as a fall, finds no
// killer object and the camera gets a null target.
engine::GameObject* kx_PlayerHealthManager::copyOwnedBy(net::ActorNumber actor) const {
    // The player object of that actor: the one whose view that actor owns.
    for (kx_PlayerHealthManager* h : engine::FindObjectsOfType<kx_PlayerHealthManager>())
        if (net::NetworkView* v = h->nexoView(); v && h != this && v->ownerActorNr() == actor)
            return &h->gameObject();
    return nullptr;
}

// Runs on every copy of the victim, from SyncDamage, when health runs out. The copies then part
// ways: the owner's counts the death, shows the kill camera, drops the weapon and starts the
// destruction, while on other clients the copy shows the death and, on the killer's, credits the
// kill. isDead is set first and makes SyncDamage ignore hits that still arrive.
void kx_PlayerHealthManager::Die(const std::string& killer, bool headShot, DamageCause cause,
                                 int gunID, engine::Vector3 direction, net::ActorNumber sender) {
    isDead = true;
    transform().setParent(nullptr, true);
    if (physics::CharacterController* capsule = m_CharacterController.get())
        capsule->setEnabled(false);
    match_link::MarkActorDead(gameObject().name());

    const kx_GunInfo* weapon = weaponOf(gameData_, gunID);
    const bool explosionDeath =
        weapon && (weapon->Type == GunType::Grenade || weapon->Type == GunType::Launcher);
    const bool mine = isMine();
    const bool dropGun = gameData_ && gameData_->DropGunOnDeath;
    kx_PlayerNetwork* sync = PlayerSync.get();
    kx_BodyPartManager* body = BodyManager.get();
    if (body) {
        if (!mine) {
            body->Ragdolled(direction, explosionDeath, true);
        } else {
            // The local ragdoll receives the root of the networked guns only when no weapon is
            // dropped; with DropGunOnDeath the weapon leaves through ThrwoCurrent further down.
            engine::Transform* weaponRoot = (sync && !dropGun) ? sync->NetGunsRoot() : nullptr;
            const engine::Vector3 velocity =
                m_CharacterController ? m_CharacterController->velocity() : engine::Vector3{};
            body->SetLocalRagdoll(direction, weaponRoot, velocity, explosionDeath);
        }
    }
    for (engine::Transform* child : transform().children()) child->gameObject().SetActive(false);

    const std::string killMethod = killMethodOf(weapon, gunID, cause);
    bool credited = false;
    if (!mine) {
        // Each client runs this on its own copy, and the one whose local name equals the recorded
        // attacker credits itself, so the kill is counted by the killer's client. The owner's copy
        // is not asked, so a suicide earns no kill.
        if (lastDamageGiverActor == LocalName()) {
            AddKill(headShot, killMethod, gunID);
            credited = true;
        }
        const GameMode mode = GetGameMode();
        // FFA and GR have no team mates; in the other modes the icon marks the death of someone on
        // the local player's team.
        const bool teamMode = mode != GameMode::FFA && mode != GameMode::GR;
        if (teamMode && thisPlayerTeam == kx_ExtensionsNet::GetPlayerTeam(LocalPlayer())) {
            if (kx_ObjectPooling* pool = kx_ObjectPooling::Instance()) {
                if (engine::GameObject* icon = pool->Instantiate(
                        "deathicon", transform().position(), transform().rotation())) {
                    // The timer is tied to the pool because this player object is soon destroyed.
                    // The handle is tested when it fires, in case the icon is gone by then.
                    engine::Handle<engine::GameObject> shown(icon);
                    kx_Extensions::InvokeAfter(pool, DeathIconShowTime, [shown] {
                        if (shown) shown->SetActive(false);
                    });
                }
            }
        }
        KorvoPlayer dead(nexoView(), true, false);
        kx_EventHandler::DispatchRemotePlayerDeath(&dead);
    } else {
        AddDeath();
        const Team localTeam = kx_ExtensionsNet::GetPlayerTeam(LocalPlayer());
        // A kill credited to the victim's own name gets a text line instead of a kill entry: the
        // fall text for a fall, the suicide text for every other cause.
        if (killer == LocalName())
            match_link::SendKillFeedHighlight(
                LocalName(),
                std::string(cause == DamageCause::FallDamage ? kx_GameTexts::DeathByFall
                                                             : kx_GameTexts::CommittedSuicide),
                localTeam);
        // A bot has no client that would run AddKill, so the victim's client posts the kill feed
        // entry.
        if (cause == DamageCause::Bot)
            match_link::SendKillFeedKill(killer, gameObject().name(), gunID, localTeam, headShot);
        if (body) {
            body->gameObject().setName("YOU");
            if (!KillCamPrefab.empty()) {
                engine::GameObject* cam = engine::Instantiate(KillCamPrefab, transform().position(),
                                                              transform().rotation());
                if (kx_KillCam* killCam = cam ? cam->GetComponent<kx_KillCam>() : nullptr) {
                    if (gameData_ && gameData_->killCameraType == KillCameraType::OrbitTarget) {
                        net::NetworkService* service = net::NetworkService::Current();
                        // The actor that sent the fatal hit leads to its player object, which
                        // becomes the orbit camera's target. When none is found the camera gets
                        // null, along with the cause, the killer's name and the victim's pelvis.
                        engine::GameObject* killerObject = service ? copyOwnedBy(sender) : nullptr;
                        killCam->SetTarget(killerObject ? &killerObject->transform() : nullptr,
                                           cause, killer, body->PelvisBone.get());
                    } else {
                        killCam->PositionedAndLookAt(transform());
                    }
                }
                body->KillCameraCache = cam;
            }
            if (kx_UIReferences* frame = kx_UIReferences::Instance()) {
                if (engine::GameObject* panel = frame->KillCamUI.get()) panel->SetActive(true);
                if (engine::ui::Text* t = frame->KillCamKillerText.get()) t->setPlainText(killer);
                if (engine::ui::Text* t = frame->KillCamWeaponText.get())
                    t->setText(weapon ? weapon->Name : std::string(enumName(cause)));
            }
        }
        if (dropGun)
            if (kx_PlayerReferences* refs = playerReferences.get())
                if (IPlayerGunManager* guns = refs->GunManager()) {
                    engine::Transform* root = guns->WeaponRoot();
                    // One unit ahead of the weapon root, or of the player when there is no root.
                    const engine::Vector3 at =
                        (root ? root->position() : transform().position()) + transform().forward();
                    guns->ThrwoCurrent(true, at);
                }
        // Started by the owner's copy alone; DestroyThis goes through the network service, which
        // removes the other copies too.
        StartCoroutine(DestroyThis());
    }
    // Bots live on the master client: only its copy of the victim counts a bot's kill, so
    // the count happens once in the room whoever died.
    if (cause == DamageCause::Bot && kx_NexoNetwork::IsMasterClient())
        if (IBotKillCounter* bots = engine::FindObjectOfType<IBotKillCounter>())
            bots->SetBotKill(killer);

    if (kx_HealthProbe::enabled()) {
        HealthProbeEvent e;
        e.kind = HealthProbeEvent::Kind::Death;
        e.time = engine::Time::timeAsDouble();
        e.victim = probeName();
        e.attacker = killer;
        e.gunId = gunID;
        e.headShot = headShot;
        e.cause = cause;
        e.ownerCopy = mine;
        e.victimPosition = transform().position();
        e.direction = direction;
        (void)credited;
        kx_HealthProbe::Record(std::move(e));
    }
}

// Called on the killer's client, on its copy of the victim, so this object's name is the one
// killed and the local player the one rewarded. The score is posted once as a sum: with rewards of
// 100 per kill and 50 per head shot, a head shot kill posts 150. Without game data it posts 0, but
// the kill still counts.
void kx_PlayerHealthManager::AddKill(bool headShot, const std::string& killMethod, int gunID) {
    const net::Player* me = LocalPlayer();
    match_link::SendKillFeedKill(LocalName(), gameObject().name(), gunID,
                                 kx_ExtensionsNet::GetPlayerTeam(me), headShot);
    kx_ExtensionsNet::PostKill(me, 1);
    KillInfo info;
    info.Killer = lastDamageGiverActor;
    info.Killed = gameObject().name();
    info.KillMethod = killMethod;
    info.byHeadShot = headShot;
    kx_EventHandler::DispatchLocalKillEvent(info);
    int score = gameData_ ? gameData_->ScoreReward.ScorePerKill : 0;
    if (headShot) {
        score += gameData_ ? gameData_->ScoreReward.ScorePerHeadShot : 0;
        match_link::AddHeadshot();
    }
    kx_ExtensionsNet::PostScore(me, score);
    match_link::OnLocalPlayerKill();
    if (kx_HealthProbe::enabled()) {
        HealthProbeEvent e;
        e.kind = HealthProbeEvent::Kind::Credit;
        e.time = engine::Time::timeAsDouble();
        e.victim = probeName();
        e.attacker = lastDamageGiverActor;
        e.gunId = gunID;
        e.headShot = headShot;
        e.damage = score;
        kx_HealthProbe::Record(std::move(e));
    }
}

void kx_PlayerHealthManager::AddDeath() { kx_ExtensionsNet::PostDeaths(LocalPlayer(), 1); }

// Waits 0.3 s, so the object outlives the Die call that started it. Without a network service only
// the local object is destroyed.
engine::Routine kx_PlayerHealthManager::DestroyThis() {
    co_await engine::WaitForSeconds{0.3f};
    if (net::NetworkService* service = net::NetworkService::Current())
        service->Destroy(gameObject());
    else
        engine::Destroy(&gameObject());
}

namespace kx_Korvo::LocalPlayer {

// Returns without effect when there is no local player with health or no room. health->Suicide
// only sends the damage; the death follows when the call comes back from the server.
void Suicide(bool increaseWarnings) {
    engine::GameObject* local = engine::GameObject::FindWithTag("Player");
    kx_PlayerHealthManager* health =
        local ? local->GetComponent<kx_PlayerHealthManager>() : nullptr;
    if (!health || !kx_NexoNetwork::IsConnectedInRoom()) return;
    health->Suicide();
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    if (!increaseWarnings) return;
    int& count = match_link::SuicideCount();
    ++count;
    kx_GameData* data = kx_GameData::Instance();
    // With a limit of 3, the fourth counted suicide goes on and puts the player out of the match;
    // the first three end here.
    if (!data || count <= data->maxSuicideAttempts) return;
    match_link::SetLocalAlive(false);
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    match_link::SaveMatchStatistics();
    // Leaving the room is the way out when connected; the main menu is loaded directly when there
    // is no room to leave.
    if (net::Client* client = kx_NexoNetwork::NexoClient(); client && client->inRoom())
        client->leaveRoom();
    else
        engine::SceneManagement::LoadScene(data->MainMenuScene);
}

}  // namespace kx_Korvo::LocalPlayer
