// The third-person body's animation on one world: state changes of the body, the weapon
// family with weapons blocked and free, the reload clip's speed, turning sampled every
// second update, and the footsteps others hear.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/kx_game_data.h"
#include "player/kx_footstep.h"
#include "player/kx_network_gun.h"
#include "player/kx_player_animations.h"
#include "tests/player/gun_doubles.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

// Drives one player's body animation by hand: a test writes what the body is fed (BodyState,
// velocity, grounded, the network weapon), steps the world, and reads the outcome from the
// animator's history, states and parameters, or from the footstep source's play counts. SetUp has
// to switch TPBody back on because spawn() leaves the third-person body off, and steps two frames
// so the component has been running before a test touches it. Layer 0 carries the body clips and
// layer 1 the upper-body ones.
class Body : public PlayerWorld {
  protected:
    void SetUp() override {
        player = spawn();
        ASSERT_NE(player, nullptr);
        // Seen as a remote copy: the body shows.
        engine::GameObject& body = player->transform().Find("TPBody")->gameObject();
        body.SetActive(true);
        anim = body.GetComponent<kx_PlayerAnimations>();
        animator = anim->m_animator.get();
        world().stepFrames(2);
    }
    // Needs the whole line to be equal and accepts it anywhere in the history, so it tells that
    // something was played at some time in the test, not that it was the latest.
    bool saw(std::string_view line) const {
        const auto& h = animator->history();
        return std::find(h.begin(), h.end(), line) != h.end();
    }
    kx_NetworkGun& networkGun(int id) {
        engine::GameObject& fp = engine::GameObject::Create(world(), "FP");
        FakeGun& gun = fp.AddComponent<FakeGun>();
        gun.id = id;
        engine::GameObject& tp = engine::GameObject::Create(world(), "TP");
        kx_NetworkGun& net = tp.AddComponent<kx_NetworkGun>();
        net.LocalGun = &gun;
        return net;
    }

    engine::GameObject* player = nullptr;
    kx_PlayerAnimations* anim = nullptr;
    engine::Animator* animator = nullptr;
};

TEST_F(Body, BodyStateChangesPlayTheirClips) {
    anim->BodyState = PlayerState::Sliding;
    world().step();
    EXPECT_TRUE(saw("play Base.Slide"));
    anim->BodyState = PlayerState::Idle;
    world().step();
    EXPECT_TRUE(saw("crossfade Base.Move"));
    EXPECT_TRUE(animator->IsInTransition(0));
    // 0.25 s outlasts the 0.2 s fade, so the transition must be over.
    world().stepFor(0.25f);
    EXPECT_FALSE(animator->IsInTransition(0)) << "a 0.2 s cross-fade";

    // The fire clip gives the upper layer something to lose: gliding must replace it with
    // EmptyUpper.
    anim->PlayFireAnimation(GunType::Machinegun);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(1).IsName("RifleFire"));
    anim->BodyState = PlayerState::Gliding;
    world().step();
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(1).IsName("EmptyUpper")) << "empty hands";
    EXPECT_TRUE(saw("crossfade Base.gliding-1"));

    anim->BodyState = PlayerState::Dropping;
    anim->velocity = {0, -40, 0};
    world().stepFor(0.5f);
    EXPECT_GT(anim->transform().localEulerAngles().x, 10.0f) << "tilted forward";
    anim->BodyState = PlayerState::Idle;
    world().step();
    // Exact equality after a single step: the tilt is dropped at once, not eased out.
    EXPECT_EQ(anim->transform().localRotation(), engine::Quaternion{});
    EXPECT_EQ(animator->GetInteger("BodyState"), 0);
}

TEST_F(Body, BlockedWeaponsShowNoFamilyUntilReleased) {
    kx_NetworkGun& shotgun = networkGun(3);
    anim->SetNetworkWeapon(GunType::Shotgun, &shotgun);
    EXPECT_EQ(animator->GetInteger("GunType"), static_cast<int>(GunType::Shotgun));
    EXPECT_TRUE(saw("play Upper.Equip"));
    struct Case {
        int state, expected;
    } cases[] = {{1, -1}, {2, -1}, {0, static_cast<int>(GunType::Shotgun)}, {2, 0}};
    // The rows are one sequence on the same body, so their order matters: state 2 gives -1 right
    // after state 1, but 0 right after state 0 has brought the shotgun back.
    for (const Case& c : cases) {
        anim->OnWeaponBlock(c.state);
        EXPECT_EQ(animator->GetInteger("GunType"), c.expected) << "state " << c.state;
    }
}

TEST_F(Body, AReloadPlaysInTheWeaponsReloadTime) {
    kx_GameData* data = kx_GameData::Instance();
    struct Case {
        int gunID;
        float expected;
    } cases[] = {
        {8, 2.0f / 2.5f - 0.1f},  // a 2 s clip for a 2.5 s reload
        {11, 1.0f},               // a knife's reload time of 0: the clip keeps its speed
    };
    for (const Case& c : cases) {
        // Guards the table: 2 / 2.5 - 0.1 = 0.7 holds only while the game data keeps 2.5 s for
        // weapon 8.
        ASSERT_EQ(c.gunID == 8 ? 2.5f : 0.0f, data->AllWeapons[c.gunID].ReloadTime);
        anim->SetNetworkWeapon(data->AllWeapons[c.gunID].Type, &networkGun(c.gunID));
        animator->Play("RifleReload", 1, 0.0f);
        // No step lies between Play and this read, so the speed is set as the state is entered;
        // entering EmptyUpper puts it back to 1.
        EXPECT_NEAR(animator->GetFloat("ReloadSpeed"), c.expected, 1e-5f) << c.gunID;
        animator->Play("EmptyUpper", 1, 0.0f);
        EXPECT_FLOAT_EQ(animator->GetFloat("ReloadSpeed"), 1.0f);
    }
}

TEST_F(Body, TurningIsSampledEverySecondUpdate) {
    // 90 degrees a second at 60 updates a second: 1.5 degrees an update.
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i) {
        player->transform().Rotate({0, 1.5f, 0});
        world().step();
        seen.push_back(anim->turnSpeed);
    }
    // Which update samples is not fixed, so seen[2] decides: if it is 3, even entries must be 3
    // and odd ones 1.5; if it is 1.5, the other way round. The first two entries are skipped.
    for (std::size_t i = 2; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], (i % 2 == 0) == (seen[2] > 2.0f) ? 3.0f : 1.5f, 1e-3f) << i;
    EXPECT_NE(std::round(seen[2]), std::round(seen[3]));
}

TEST_F(Body, OthersHearStepsOnlyWhileMovingOnGroundOrClimbing) {
    anim->useFootSteps = true;
    kx_Footstep* steps = anim->footstep.get();
    ASSERT_NE(steps, nullptr);
    steps->surfaces = {{"Generic", {engine::AudioClip::Create("step", 0.2f)}}};
    // Play counts add up over the test, so each call returns only the steps of its own two
    // seconds.
    auto stepsIn = [&](float speed, bool grounded, PlayerState state) {
        anim->velocity = {0, 0, speed};
        anim->grounded = grounded;
        anim->BodyState = state;
        const std::size_t before = steps->source->playCount("step");
        world().stepFor(2.0f);
        return steps->source->playCount("step") - before;
    };
    EXPECT_EQ(stepsIn(0.2f, true, PlayerState::Walking), 0u);
    EXPECT_GT(stepsIn(4.5f, true, PlayerState::Walking), 2u);
    EXPECT_EQ(stepsIn(4.5f, false, PlayerState::Jumping), 0u);
    EXPECT_GT(stepsIn(1.0f, false, PlayerState::Climbing), 1u);
    EXPECT_EQ(stepsIn(8.0f, true, PlayerState::Sliding), 0u);
}

}  // namespace
}  // namespace player_test
