// kx_FlagPoint: one team's flag in capture the flag. At home, carried, dropped where its
// carrier fell (back home after ReturnTime), or captured. Its state travels as buffered
// calls, so a late joiner replays the flag's history since it last went home; who may send
// each call is checked on receipt.
#pragma once

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/math.h"
#include "platform/net/net_types.h"

namespace net {
class NetworkView;
struct MessageInfo;
}  // namespace net
namespace physics {
class Collider;
}

enum class FlagState : int { InHome = 0, PickUp = 1, Captured = 2, Dropped = 3 };

class kx_FlagPoint : public kx_Behaviour {
  public:
    ::Team Team = ::Team::Team1;
    FlagState State = FlagState::InHome;
    engine::Color IconColor = engine::Color::white();
    engine::Vector2 IconSize{7, 7};
    float ReturnTime = 15.0f;
    float m_ReturnTimer = -1.0f;
    engine::Vector3 m_HomePosition;
    static constexpr float kCaptureDistance = 3.0f;

    // The player carrying the flag (no actor when nobody does).
    net::ActorNumber CarrierActor() const { return carrier_; }
    bool isCarried() const { return carrier_ != net::kNoActor; }
    bool isHome() const;
    // Nobody takes a carried flag; at home only a player of the other team, away anyone.
    bool CanBePickedUpBy(::Team playerTeam) const;
    // The local player touches the flag.
    void Touch();
    // The other team's flag of the scene.
    kx_FlagPoint* OtherFlag() const;

    void OnLateUpdate() override;
    void OnTriggerEnter(physics::Collider& other) override;

  protected:
    void Awake() override;

  private:
    net::NetworkView* view() const;
    void onChangeFlagState(int state, const net::MessageInfo& info);
    void onDropFlag(engine::Vector3 position, const net::MessageInfo& info);
    void goHome();
    void setState(FlagState state);
    bool carrierGone() const;
    engine::Transform* carrierTransform() const;
    void send(FlagState state);

    net::ActorNumber carrier_ = net::kNoActor;
    bool dropSent_ = false;     // the master asked for the drop of this carry
    bool captureSent_ = false;  // this client asked for the capture of this carry
    bool returnSent_ = false;   // the master sent the flag home
};
