// The owner/remote split of a new player object and the owner's spawn colour effect.
#include "player/kx_player_settings.h"

#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/physics/layers.h"
#include "player/i_player_gun_manager.h"
#include "player/kx_player_references.h"

namespace {
// Awake takes the team from the instantiation data, then follows one of two paths. The owner's
// copy is renamed, tagged and given its arms material, and may start the spawn tint; a remote copy
// is announced to the match with a record held in this component. DoSpawnWeaponRenderEffect stores
// materials with their colours, Update blends from those stored colours while the tint runs, and
// the end of the tint or OnDisable writes them back.
float pingPong(float t, float length) {
    const float r = engine::Mathf::Repeat(t, length * 2.0f);
    return length - std::fabs(r - length);
}
}  // namespace

void kx_PlayerSettings::Awake() {
    if (!kx_NexoNetwork::IsConnectedInRoom()) return;
    net::NetworkView* view = nexoView();
    const net::NetArray* data = view ? &view->instantiationData() : nullptr;
    // The team has to be set before the split below, because OnLocalPlayer picks the arms material
    // by it and OnRemotePlayer copies it into the record.
    if (data && !data->empty())
        PlayerTeam = teamFromValue((*data)[0]);
    else
        engine::Log::Warning("Player " + gameObject().name() +
                             " was created without its team; it plays in no team");
    if (isMine())
        OnLocalPlayer();
    else
        OnRemotePlayer();
}

void kx_PlayerSettings::OnLocalPlayer() {
    gameObject().setName(LocalName());
    for (auto& b : RemoteOnlyScripts)
        if (b) b->setEnabled(false);
    for (auto& go : RemoteObjects)
        if (go) go->SetActive(false);
    gameObject().setTag(LocalTag);
    if (engine::Renderer* arms = armsRenderer.get()) {
        // Any team other than Team2 gets the first material, Team::None included.
        engine::MaterialRef m = PlayerTeam == Team::Team2 ? armsMaterialTeam2 : armsMaterialTeam1;
        if (m) arms->setSharedMaterial(m);
    }
    kx_GameData* data = kx_GameData::Instance();
    if (data && data->doSpawnHandMeshEffect && data->SpawnProtectedTime > 0) {
        effectRunning_ = true;
        effectStart_ = engine::Time::time();
    }
    // GunManager() remembers a miss only once the references component has started, so asking
    // during Awake does not stop a later look-up from finding weapons attached in between.
    if (kx_PlayerReferences* refs = GetComponent<kx_PlayerReferences>())
        if (IPlayerGunManager* guns = refs->GunManager())
            guns->SetGunRace(GetGameMode() == GameMode::GR);
}

void kx_PlayerSettings::OnRemotePlayer() {
    remote_ = true;
    for (auto& b : LocalOnlyScripts)
        if (b) b->setEnabled(false);
    for (auto& go : LocalObjects)
        if (go) go->SetActive(false);
    gameObject().setTag(RemoteTag);
    gameObject().setLayer(physics::kIgnoreRaycastLayer);
    net::NetworkView* view = nexoView();
    const net::Player* owner = view ? view->owner() : nullptr;
    record_ = KorvoPlayer();
    record_.Name = owner ? owner->nickName : gameObject().name();
    record_.Team = PlayerTeam;
    record_.Actor = &transform();
    record_.ActorView = view;
    record_.isRealPlayer = true;
    record_.isAlive = true;
    // Without a carrier point the player's root transform serves as the aim position.
    record_.AimPosition =
        carrierPoint ? carrierPoint : engine::Handle<engine::Transform>(&transform());
    // The event carries the address of a member, not a copy, so it is good only as long as this
    // component lives.
    kx_EventHandler::OnRemoteActorChange(record_.Name, &record_, true);
}

void kx_PlayerSettings::OnDestroy() {
    // OnDisable does nothing once effectRunning_ is false, so running it a second time here is
    // harmless.
    OnDisable();
    if (remote_) kx_EventHandler::OnRemoteActorChange(gameObject().name(), nullptr, false);
}

bool kx_PlayerSettings::isTeamMate() {
    // Players sharing a team value are still opponents in FFA and GR, so the mode can overrule a
    // matching team.
    const GameMode mode = GetGameMode();
    return PlayerTeam == kx_ExtensionsNet::GetPlayerTeam(LocalPlayer()) && mode != GameMode::FFA &&
           mode != GameMode::GR;
}

void kx_PlayerSettings::DoSpawnWeaponRenderEffect(const std::vector<engine::Renderer*>& renderers) {
    kx_GameData* data = kx_GameData::Instance();
    if (!data || !data->doSpawnHandMeshEffect) return;
    // The previous weapon's colours go back before its list is cleared. Otherwise it would keep
    // its tint, and a material shared with the new weapon would have that tint recorded as its own
    // colour.
    restoreWeaponColours();
    currentWeaponMaterials.clear();
    for (engine::Renderer* r : renderers) {
        if (!r) continue;
        for (const engine::MaterialRef& m : r->materials())
            if (m && m->HasProperty(engine::Material::kMainColor))
                currentWeaponMaterials.emplace_back(m, m->color());
    }
}

void kx_PlayerSettings::restoreWeaponColours() {
    for (auto& [material, colour] : currentWeaponMaterials)
        if (material) material->setColor(colour);
}

void kx_PlayerSettings::Update() {
    if (!effectRunning_) return;
    kx_GameData* data = kx_GameData::Instance();
    const float elapsed = engine::Time::time() - effectStart_;
    if (!data || elapsed >= static_cast<float>(data->SpawnProtectedTime)) {
        effectRunning_ = false;
        restoreWeaponColours();
        return;
    }
    const engine::Color team = kx_Extensions::GetTeamColor(PlayerTeam);
    // The blend swings between 0 and 0.25, so the team colour never covers more than a quarter:
    // time 0.1 gives 0.1, time 0.25 gives 0.25, and time 0.4 is back at 0.1.
    const float t = pingPong(engine::Time::time(), 0.25f);
    // Blending starts from the recorded colour, not the material's present one, so the tint does
    // not build up frame by frame.
    for (auto& [material, colour] : currentWeaponMaterials)
        if (material) material->setColor(engine::Color::Lerp(colour, team, t));
}

void kx_PlayerSettings::OnDisable() {
    if (effectRunning_) {
        effectRunning_ = false;
        restoreWeaponColours();
    }
}
