// Doubles of the weapons a player carries: a first-person weapon and the weapon manager,
// answering what the player's parts ask of them and counting the mirrors they set up.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/transform.h"
#include "player/i_first_person_gun.h"
#include "player/i_player_gun_manager.h"

namespace player_test {

using engine::Vector3;

// Stands in for a player's weapons so that tests can see what the networked player asks of them
// without real guns. FakeGun answers with fixed ballistics, counts each mirrored bullet, throw and
// custom shot, and keeps the settings last handed to it. FakeGunManager reports whichever id a
// test writes into its current field as the gun in hand.
struct FakeGun : engine::Behaviour, IFirstPersonGun {
    int id = 0;
    std::string bullet = "testbullet";
    int bullets = 0, throws = 0, custom = 0;
    MirroredShotSettings last;
    int GunID() const override { return id; }
    const std::string& BulletName() const override { return bullet; }
    float BulletSpeed() const override { return 300.0f; }
    engine::Vector2 SpreadMinMax() const override { return {1, 4}; }
    engine::AudioClipRef FireSound() const override { return nullptr; }
    bool HasWeaponModel() const override { return true; }
    void SetUpMirroredBullet(engine::GameObject&, const MirroredShotSettings& s) override {
        ++bullets;
        last = s;
    }
    engine::GameObject* CreateMirroredProjectile(Vector3, engine::Quaternion, Vector3,
                                                 const MirroredShotSettings& s) override {
        ++throws;
        last = s;
        // No projectile is created, so a mirrored throw leaves nothing in the world but the count,
        // and the caller gets null.
        return nullptr;
    }
    void FireCustomLogic(const net::NetTable&) override { ++custom; }
};

struct FakeGunManager : engine::Behaviour, IPlayerGunManager {
    // Starts at -1, which stands for empty hands; a test assigns a gun's id here to put that gun
    // in hand.
    int current = -1;
    int GetCurrentGunID() const override { return current; }
    bool HasWeapon(int gunID) const override { return gunID == current; }
    void ThrwoCurrent(bool, Vector3) override {}
    void ChangeToInstant(int gunID) override { current = gunID; }
    void SetGunRace(bool) override {}
    engine::Animator* HeadAnimator() override { return nullptr; }
    // The manager's own object serves as the weapon root, so the component belongs on the node the
    // guns hang from.
    engine::Transform* WeaponRoot() override { return &transform(); }
};

}  // namespace player_test
