// kx_KillStreakHandler: the kill-streak abilities of the local player and everything the
// room's abilities do on this client. A streak unlocks abilities in list order; using one
// announces it to the room as event 109 (or runs its executer here first, for the missile
// strike). Every client runs the executers of the events it receives. Event 109 names its
// caller only by the stamp the service puts on it: an event whose "actor" or "player" is
// somebody else is dropped and counted, an unknown "abilityID" is a warning, missile
// positions are cut to the strike's missile count and only finite points are kept.
// The enemy minimap markers are held by weak handle and actor name, and only a spy plane
// that raised the count of friendly planes lowers it.
#pragma once

#include <string>
#include <vector>

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/handle.h"
#include "platform/net/client_types.h"
#include "player/i_spy_plane.h"
#include "progression/kill_streak_data.h"

class KorvoPlayer;
class kx_MiniMapItem;
class kx_MissileGust;
class kx_KillStreakAbilityBase;
struct KillStreakCaller;

class kx_KillStreakHandler : public kx_Behaviour,
                             public kx_SceneInstance<kx_KillStreakHandler>,
                             public ISpyPlane {
  public:
    using AbilityInfo = Korvo::Addon::KillStreak::kx_KillstreakAbilityInfo;
    using AbilityType = Korvo::Addon::KillStreak::AbilityType;
    static constexpr float kExecutingHold = 2.0f;  // seconds after an announced use

    struct EnemyMarker {
        std::string name;
        engine::Handle<engine::Transform> actor;
        engine::Handle<kx_MiniMapItem> item;
    };

    // The abilities of this match with their flags, in checking order.
    std::vector<AbilityInfo> abilities;
    std::vector<int> availableAbilities;  // indices into abilities
    int currentStreak = 0;
    std::vector<EnemyMarker> enemysMiniMapItems;
    bool isExecutingAbility = false;
    int activeAUVs = 0;
    // How many missiles of a strike this client drops at most (its own strike's count).
    int gustOf = 3;
    engine::Handle<kx_MissileGust> currentMissileExecuter;

    // [SECTION] the local player's abilities
    void OnNewKill(int killCount);
    // Uses the ability at that index; false when refused (executing, not available).
    bool ConsumeAbility(int index);
    bool ConsumeAbility(AbilityType type);
    void Consume(int index);
    int IndexOf(AbilityType type) const;
    const AbilityInfo* Find(AbilityType type) const;

    // [SECTION] what executers use
    // The caller is friendly to this client's player: the player itself, or a team mate in
    // a mode with teams.
    bool IsFriendly(net::ActorNumber caller) const;
    // A friendly spy plane is up: enemies show on the minimap without firing.
    bool RevealsEnemies() const override { return activeAUVs > 0; }
    void RaiseAUV();
    void LowerAUV();
    // Raises event 109; false when the service refused it.
    bool SendAbilityEvent(const net::NetTable& payload);
    // Drops a strike's missiles here (every client, from event 109).
    void DropMissiles(const KillStreakCaller& caller,
                      const std::vector<engine::Vector3>& positions);
    // Clears isExecutingAbility (a pick cancelled, a strike sent).
    void EndExecuting() { isExecutingAbility = false; }

    void OnKillStreakEvent(const net::NetTable& data, const net::MessageInfo& info);

    void OnUpdate() override;
    void OnSlowUpdate() override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void onRemoteActorChange(const std::string& actorName, KorvoPlayer* player, bool spawning);
    void onLocalDeath();
    void setMarkersShown(bool shown);
    void refreshEnemyMarkers();
    void drop(const std::string& why, net::ActorNumber sender, net::ActorNumber named);
    kx_KillStreakAbilityBase* createExecuter(const AbilityInfo& ability,
                                             const KillStreakCaller& caller,
                                             const net::NetTable& data);
    bool registered_ = false;
};
