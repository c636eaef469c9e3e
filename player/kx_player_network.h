// The network face of a player object. The owner writes its state into the stream and
// sends one call per shot; every other client drives its remote copy from them: smoothed
// transform, head aim, body animation, the weapon in hand, mirrored shots, throws and
// custom projectiles (which never hurt), and the team-dependent set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/net/views/network_view.h"
#include "platform/net/views/transform_smoothing.h"
#include "player/rate_cap.h"
#include "player/scene_lookup.h"

class kx_NetworkGun;
class kx_NamePlateDrawer;
class kx_MiniMapItem;
class kx_MiniMap;
class kx_SpectatorMode;
class ISpyPlane;
class kx_PlayerAnimations;
class kx_PlayerReferences;

class kx_PlayerNetwork : public kx_Behaviour, public net::StreamObserver {
  public:
    static constexpr std::uint8_t kNoWeapon = 255;  // the stream's "nothing in hand"
    // Mirrored throws and custom projectiles accepted per remote player and second.
    static constexpr int kMaxMirroredPerSecond = 10;
    static constexpr float kHeadLookDistance = 10.0f;

    Team RemoteTeam = Team::None;
    PlayerFPState FPState = PlayerFPState::Idle;
    engine::Handle<engine::Transform> HeadTarget;
    float SmoothingDelay = 8.0f;
    std::vector<engine::Handle<kx_NetworkGun>> NetworkGuns;
    net::PositionSmoothingSettings m_PositionModel;
    net::RotationSmoothingSettings m_RotationModel;
    engine::Handle<kx_PlayerAnimations> m_PlayerAnimation;
    engine::Handle<kx_NamePlateDrawer> DrawName;
    engine::Handle<kx_MiniMapItem> MiniMapItem;
    bool SendInfo = false;
    bool isWeaponBlocked = false;
    engine::Handle<engine::Transform> m_Transform;
    engine::Vector3 HeadPos{};
    bool networkIsCrouching = false;
    std::string RemotePlayerName;
    engine::Vector3 velocity{};
    net::PositionSmoother m_PositionControl;
    net::RotationSmoother m_RotationControl;
    bool m_ReceivedNetworkUpdate = false;
    bool isFriend = false;
    int networkGunID = -1;
    engine::Handle<kx_NetworkGun> CurrenGun;
    int currentGunID = -1;
    PlayerState NetworkBodyState = PlayerState::Idle;
    engine::Handle<kx_PlayerReferences> playerReferences;
    // The parent of the third-person weapons.
    engine::Handle<engine::Transform> netGunsRoot;
    // Mirrored throws and custom projectiles dropped by the cap.
    int droppedMirrors() const { return mirrorCap_.dropped(); }

    // [SECTION] owner: what the local weapon tells the others
    void IsFire(GunType type, engine::Vector3 hitPosition);
    void IsFireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                       engine::Vector3 angularVelocity);
    void SyncCustomProjectile(const net::NetTable& data);
    // 1 blocked, 0 free.
    void SetWeaponBlocked(int state);
    void SetActiveGrenade(bool active);

    // [SECTION] queries
    // The third-person weapons' parent; unless the dead drop their weapon, the owner's
    // current weapon model is shown on its own body first (it falls with the ragdoll).
    engine::Transform* NetGunsRoot();
    kx_NetworkGun* CurrentTPVGun(bool local);
    void SetNetworkWeapon(GunType type, kx_NetworkGun* gun);
    engine::Vector3 GetHeadLookPosition() const;

    void OnSerializeNetworkView(net::NetStream& stream, const net::MessageInfo& info) override;
    void OnUpdate() override;

  protected:
    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void registerCalls();
    bool fromOwner(const net::MessageInfo& info, const char* call) const;
    void writeStream(net::NetStream& stream);
    void readStream(net::NetStream& stream, const net::MessageInfo& info);
    void SlowLoop();
    void EnemySetUp();
    void TeamMateSetUp();
    void selectWeapon();
    void applyBlocked(int state);
    void FireSync(int type, engine::Vector3 hit);
    void FireGrenadeRpc(float spread, engine::Vector3 position, engine::Quaternion rotation,
                        engine::Vector3 angularVelocity);
    void RPCFireCustom(const net::NetTable& data);
    void SyncOffAmmoGrenade(bool active);
    void OnPlayerEntered(const net::Player& player);
    bool inRoom() const;

    bool subscribed_ = false;
    SceneLookup<kx_MiniMap> miniMap_;
    SceneLookup<kx_SpectatorMode> spectator_;
    engine::Handle<engine::Component> spyPlane_;
    double nextSpyPlaneLook_ = -1.0;
    bool spyPlaneReveals();
    RateCap mirrorCap_{kMaxMirroredPerSecond};
};
