// The damage record's keyed form, the hit boxes a template's body gets, and how a hit box
// scales and marks the damage it hands on.
#include <gtest/gtest.h>

#include "player/body_hit_box.h"
#include "player/damage_data.h"
#include "player/kx_body_part.h"
#include "player/kx_body_part_manager.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using physics::HumanBone;

// Follows a hit from its record to the health it lowers. The record tests send a DamageData
// through a keyed table and back, with a world in scope because the reading constructor logs to
// it. The HitBoxes tests spawn a template player and reach its hit boxes through the body part
// manager, where a part's HitBoxIdentifier is the index of its entry in HitBoxs. That index ties
// the collider that was struck to the multiplier applied before the health sees the damage.
TEST(DamageRecord, KeyedFormCarriesTheWireFieldsAndDirectionOnlyWhenSet) {
    DamageData e;
    e.Damage = 42;
    e.GunID = 7;
    e.ActorViewID = 2001;
    e.Cause = DamageCause::Explosion;
    e.From = "Ann";
    e.isHeadShot = true;  // not carried
    net::NetTable t = e.GetAsHashtable();
    // Five entries stand for damage, gun, actor view, cause and name; the head-shot flag adds
    // none, which is why it reads back false below.
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ(net::find(t, "dr"), nullptr) << "a zero direction is left out";
    // A direction that isn't zero adds the "dr" entry, so the table has to be built again to pick
    // it up.
    e.Direction = {1, 2, 3};
    t = e.GetAsHashtable();
    ASSERT_NE(net::find(t, "dr"), nullptr);

    engine::World w(engine::WorldOptions::ForTest("record"));
    engine::World::Scope scope(w);
    DamageData back(t);
    EXPECT_EQ(back.Damage, 42);
    EXPECT_EQ(back.GunID, 7);
    EXPECT_EQ(back.ActorViewID, 2001);
    EXPECT_EQ(back.Cause, DamageCause::Explosion);
    EXPECT_EQ(back.From, "Ann");
    EXPECT_EQ(back.Direction, (engine::Vector3{1, 2, 3}));
    EXPECT_FALSE(back.isHeadShot);
}

TEST(DamageRecord, MistypedKeysKeepTheDefaultsAndAreLogged) {
    engine::World w(engine::WorldOptions::ForTest("record"));
    engine::World::Scope scope(w);
    // Each of the four entries is wrong in its own way: text for the damage, a number that is no
    // cause, a number for the name and a float for the direction. Each falls back alone and logs
    // one warning, hence the four counted below.
    DamageData e(net::NetTable{{"d", "lots"}, {"c", 2}, {"f", 5}, {"dr", 1.0f}});
    EXPECT_EQ(e.Damage, 10);
    EXPECT_EQ(e.Cause, DamageCause::Player) << "2 is the gap in the causes";
    EXPECT_EQ(e.From, "");
    EXPECT_EQ(e.Direction, engine::Vector3{});
    EXPECT_EQ(w.log().count(engine::LogLevel::Warning), 4u);
}

class HitBoxes : public PlayerWorld {};

TEST_F(HitBoxes, TemplateBodyGetsTaggedHitBoxesWithATenfoldHead) {
    engine::GameObject* p = spawn();
    ASSERT_NE(p, nullptr);
    kx_BodyPartManager* body = p->GetComponentInChildren<kx_BodyPartManager>(true);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->HitBoxs.size(), 11u);
    int heads = 0;
    for (std::size_t i = 0; i < body->HitBoxs.size(); ++i) {
        const BodyHitBox& box = body->HitBoxs[i];
        ASSERT_TRUE(box.collider);
        EXPECT_EQ(box.collider->tag(), "BodyPart");
        EXPECT_EQ(box.collider->gameObject().layer(), physics::kPlayerLayer);
        kx_BodyPart* part = box.collider->GetComponent<kx_BodyPart>();
        ASSERT_NE(part, nullptr);
        // The identifier has to equal the index in HitBoxs, since the part's multiplier is found
        // through it.
        EXPECT_EQ(part->HitBoxIdentifier, static_cast<int>(i));
        EXPECT_EQ(part->HealtScript.get(), &health(p));
        const bool head = box.Bone == HumanBone::Head;
        // The bool adds 0 or 1, so heads ends as the number of head boxes.
        heads += head;
        EXPECT_FLOAT_EQ(box.DamageMultiplier, head ? 10.0f : 1.0f);
    }
    EXPECT_EQ(heads, 1);
    EXPECT_TRUE(body->RightHand);
    EXPECT_TRUE(body->PelvisBone);
}

TEST_F(HitBoxes, ABodyBoneWithoutColliderFailsTheBuildNamingIt) {
    game::PlayerTemplateDef def = game::DefaultPlayerTemplate(Team::Team1);
    def.name = "Broken";
    // Strips the collider shape from one bone of this local copy of the definition; the rest of
    // the body stays buildable.
    for (auto& bone : def.body.bones)
        if (bone.bone == HumanBone::LeftLowerArm) bone.shape = physics::BoneShape::None;
    // The factory captures def by value, so it keeps its own definition. When the build fails it
    // destroys the root at once, and instantiate then yields null instead of half a player.
    world().scenes().addPrefab("Broken", [def](engine::GameObject& root) {
        if (!game::BuildPlayer(root, def)) engine::DestroyImmediate(&root);
    });
    EXPECT_EQ(world().scenes().instantiate("Broken", {}, {}), nullptr);
    EXPECT_TRUE(
        logged(engine::LogLevel::Warning, "The bone: LeftLowerArm doesn't have a collider."));
    EXPECT_TRUE(logged(engine::LogLevel::Error, "the bone LeftLowerArm has no hit box collider"));
}

// What a hit box hands to the health: the damage scaled and floored, the head flagged.
TEST_F(HitBoxes, DamageIsScaledByTheBoxAndFloored) {
    engine::GameObject* p = spawn();
    kx_BodyPartManager* body = p->GetComponentInChildren<kx_BodyPartManager>(true);
    // Gives null for a bone without a box, and the calls below dereference the result directly, so
    // a case may name only bones the template has.
    auto partOn = [&](HumanBone bone) -> kx_BodyPart* {
        for (const BodyHitBox& box : body->HitBoxs)
            if (box.Bone == bone) return box.collider->GetComponent<kx_BodyPart>();
        return nullptr;
    };
    kx_PlayerHealthManager& h = health(p);
    world().stepFrames(2);
    // Spawn protection would refuse the hits, so it is cleared once the first frames have run.
    h.protecTime = 0;
    struct Case {
        HumanBone bone;
        float multiplier;
        int damage;
        float expectedHealth;
    } cases[] = {
        {HumanBone::Spine, 1.0f, 25, 75.0f},
        {HumanBone::Spine, 0.5f, 25, 88.0f},  // 12.5 floors to 12
        {HumanBone::Head, 10.0f, 25, 0.0f},   // 250: dead
    };
    for (const Case& c : cases) {
        // Each case starts from a living player at full health. Without the reset the second case
        // would start at 75 and end at 63 instead of 88.
        h.health = 100.0f;
        h.isDead = false;
        // The multiplier is written to the manager's entry, not to the part, so the result also
        // shows that the part reads it there when it is hit.
        body->HitBoxs[partOn(c.bone)->HitBoxIdentifier].DamageMultiplier = c.multiplier;
        DamageData e;
        e.Damage = c.damage;
        e.From = "Ann";
        partOn(c.bone)->ReceiveDamage(e);
        // Health stops at zero: 100 less 250 would be -150, yet the head case expects 0.
        EXPECT_FLOAT_EQ(h.health, c.expectedHealth) << physics::BoneName(c.bone);
    }
    // The flag is cleared before each case, so it can only come from the last one, the head shot.
    EXPECT_TRUE(h.isDead);
}

}  // namespace
}  // namespace player_test
