// Cameras (which renders, main, projections), the cursor, effect and material records,
// and fades on game and unscaled time.
#include <gtest/gtest.h>

#include "platform/engine/camera.h"
#include "platform/engine/fade.h"
#include "platform/engine/game_object.h"
#include "platform/engine/material.h"
#include "platform/engine/particles.h"
#include "platform/engine/world.h"

namespace {

using engine::Camera;

// Checks engine features whose results can be read back as plain values: camera choice and
// projection, the cursor, particle counts, material colours and fades. Each test gets its own
// world and enters its scope, so static calls such as Camera::main and Cursor::lockState answer
// for that world unless another is passed. Nothing is drawn; the tests change a property or step
// the clock, then read the record.
class EngineRecords : public testing::Test {
  protected:
    EngineRecords() : world(engine::WorldOptions::ForTest("records")), scope(world) {}
    engine::World world;
    engine::World::Scope scope;
};

TEST_F(EngineRecords, TheDeepestEnabledCameraRendersAndMainIsTagged) {
    EXPECT_EQ(nullptr, Camera::main());
    EXPECT_EQ(nullptr, Camera::rendering());
    auto& roomGo = engine::GameObject::Create(world, "RoomCamera");
    roomGo.setTag("MainCamera");
    Camera& room = roomGo.AddComponent<Camera>();
    auto& player = engine::GameObject::Create(world, "PlayerCamera").AddComponent<Camera>();
    auto& weapon = engine::GameObject::Create(world, "WeaponCamera").AddComponent<Camera>();
    weapon.depth = 1.0f;
    EXPECT_EQ(&room, Camera::main());
    // Depth 1 puts the weapon camera above the other two, which keep their equal default depth.
    EXPECT_EQ(&weapon, Camera::rendering());
    EXPECT_EQ(3, Camera::allCamerasCount());
    weapon.setEnabled(false);
    EXPECT_EQ(&player, Camera::rendering());  // equal depth: the one enabled last
    // Switching off and on again makes this camera the last one enabled, so it now wins the tie
    // with the player camera.
    room.setEnabled(false);
    room.setEnabled(true);
    EXPECT_EQ(&room, Camera::rendering());
    // The tag stays, but a camera on an inactive object is not offered as main.
    roomGo.SetActive(false);
    EXPECT_EQ(nullptr, Camera::main());
    engine::Destroy(player.gameObject());
    // After this step none is left to count: the player camera is destroyed, the weapon camera
    // disabled and the room camera's object inactive.
    world.step();
    EXPECT_EQ(0, Camera::allCamerasCount());
}

TEST_F(EngineRecords, ProjectionsRoundTrip) {
    Camera& cam = engine::GameObject::Create(world, "Cam").AddComponent<Camera>();
    // The angle is vertical: half of it is 45 degrees, so a point 10 ahead and 10 up lands 50
    // pixels above the centre row at 50, on the top edge at 100.
    cam.fieldOfView = 90.0f;
    cam.pixelWidth = 200;
    cam.pixelHeight = 100;
    cam.transform().setPosition({0, 1, 0});
    const engine::Vector3 centre = cam.WorldToScreenPoint({0, 1, 10});
    EXPECT_NEAR(100.0f, centre.x, 1e-3f);
    EXPECT_NEAR(50.0f, centre.y, 1e-3f);
    EXPECT_NEAR(10.0f, centre.z, 1e-3f);
    // At 90 degrees the top edge is as high as it is far.
    EXPECT_NEAR(100.0f, cam.WorldToScreenPoint({0, 11, 10}).y, 1e-3f);
    cam.transform().setRotation(engine::Quaternion::Euler(0, 90, 0));  // looking along +x
    // The third value is the distance ahead of the camera, not a pixel; without it a screen point
    // would stand for a whole line of world points.
    const engine::Vector3 world = cam.ScreenToWorldPoint({150, 20, 4});
    const engine::Vector3 back = cam.WorldToScreenPoint(world);
    EXPECT_NEAR(150.0f, back.x, 1e-2f);
    EXPECT_NEAR(20.0f, back.y, 1e-2f);
    // The middle of the 200 by 100 screen, so the ray runs straight along the view direction.
    const engine::Ray ray = cam.ScreenPointToRay({100, 50, 0});
    EXPECT_NEAR(1.0f, ray.direction.x, 1e-4f);
    EXPECT_NEAR(0.3f, ray.origin.x, 1e-4f);  // starts on the near plane
}

TEST_F(EngineRecords, CursorStateIsPerWorld) {
    EXPECT_EQ(engine::CursorLockMode::None, engine::Cursor::lockState());
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    engine::Cursor::setVisible(false);
    // Creating a second world does not change which one the calls without an argument use: the
    // last checks still read the first.
    engine::World other(engine::WorldOptions::ForTest("records-b"));
    EXPECT_EQ(engine::CursorLockMode::None, engine::Cursor::lockState(other));
    EXPECT_TRUE(engine::Cursor::visible(other));
    EXPECT_EQ(engine::CursorLockMode::Locked, engine::Cursor::lockState(world));
    EXPECT_FALSE(engine::Cursor::visible());
    engine::Cursor::SetCursor("target", {10, 10});
    EXPECT_EQ("target", engine::Cursor::icon());
    EXPECT_EQ(10.0f, engine::Cursor::hotspot().x);
    engine::Cursor::SetCursor("", {10, 10});
    EXPECT_EQ(0.0f, engine::Cursor::hotspot().x);
}

TEST_F(EngineRecords, ParticleSystemsCountWhatTheyAreAskedAndEndWhenNotLooping) {
    auto& root = engine::GameObject::Create(world, "Muzzle");
    auto& flash = root.AddComponent<engine::ParticleSystem>();
    auto& child = engine::GameObject::Create(world, "Smoke");
    child.transform().setParent(&root.transform());
    auto& smoke = child.AddComponent<engine::ParticleSystem>();
    EXPECT_TRUE(flash.isPlaying());  // plays on awake
    // Clearing the flag afterwards is enough here for isPlaying to turn false, with no Stop call.
    flash.main.playOnAwake = false;
    smoke.main.playOnAwake = false;
    EXPECT_FALSE(flash.isPlaying());
    flash.main.loop = false;
    flash.main.duration = 0.5f;
    // Play on the root also starts the child. The child's count of 1 shows that playing on awake
    // was not counted.
    flash.Play();
    EXPECT_TRUE(smoke.isPlaying());
    EXPECT_EQ(1, smoke.playCount());
    world.stepFor(0.3f);
    EXPECT_TRUE(flash.isPlaying());
    world.stepFor(0.3f);
    EXPECT_FALSE(flash.isPlaying());
    EXPECT_TRUE(smoke.isPlaying());  // loops
    // Still playing, but with a rate of 0 it no longer counts as emitting.
    smoke.emission.rateOverTime = 0.0f;
    EXPECT_FALSE(smoke.isEmitting());
    // Passing false leaves the children out, so the smoke records no stop.
    flash.Stop(false);
    EXPECT_EQ(0, smoke.stopCount());
    flash.Emit(3);
    // A negative count is ignored and does not lower the total of 3.
    flash.Emit(-1);
    EXPECT_EQ(3, flash.emitCount());
    // Clears the particles now present; the total ever emitted stays.
    flash.Clear();
    EXPECT_EQ(0, flash.particleCount());
    EXPECT_EQ(3, flash.emitCount());
}

TEST_F(EngineRecords, RenderersTintTheirOwnMaterialCopies) {
    auto arms = std::make_shared<engine::Material>("Arms", engine::Color::gray());
    auto& a = engine::GameObject::Create(world, "A").AddComponent<engine::Renderer>();
    auto& b = engine::GameObject::Create(world, "B").AddComponent<engine::Renderer>();
    a.setSharedMaterial(arms);
    b.setSharedMaterial(arms);
    EXPECT_TRUE(a.material()->HasProperty("_Color"));
    // Asking for material() gives this renderer its own copy, and later calls return that same
    // copy, or the red set here would be lost. The shared material stays gray, and so does the
    // other renderer.
    a.material()->SetColor("_Color", engine::Color::red());
    EXPECT_EQ(engine::Color::red(), a.material()->color());
    EXPECT_EQ("Arms (Instance)", a.material()->name());
    EXPECT_EQ(engine::Color::gray(), b.sharedMaterial()->color());
    EXPECT_EQ(engine::Color::gray(), arms->color());
    engine::Material plain("Plain");
    plain.removeProperty("_Color");
    EXPECT_FALSE(plain.HasProperty("_Color"));
}

TEST_F(EngineRecords, FadesRunOnTheirClockAndReplaceEachOther) {
    auto& fades = engine::Fades::of(world);
    auto& widget = engine::GameObject::Create(world, "Chat");
    engine::Color shown = engine::Color::clear();
    float alpha = 1.0f;
    bool done = false;
    world.time().timeScale = 0.0f;  // paused game
    // True selects unscaled time, so this fade runs while the game is paused; the alpha fade below
    // passes false and waits.
    fades.color(&widget, "color", engine::Color::clear(), engine::Color::white(), 0.3f, true,
                [&](engine::Color c) { shown = c; });
    fades.start(
        &widget, "alpha", 1.0f, false, [&](float t) { alpha = 1.0f - t; }, [&] { done = true; });
    world.step(0.1f);
    EXPECT_NEAR(1.0f / 3.0f, shown.a, 1e-4f);
    EXPECT_EQ(1.0f, alpha);  // game time stands still
    // 0.35 s is past the 0.3 s duration: the fade ends exactly on its final value and is dropped,
    // not carried beyond it.
    world.step(0.25f);
    EXPECT_EQ(engine::Color::white(), shown);
    EXPECT_FALSE(fades.running(&widget, "color"));
    EXPECT_TRUE(fades.running(&widget, "alpha"));

    // A new fade on the same channel replaces the old one.
    world.time().timeScale = 1.0f;
    // The owner and channel name together identify a fade. The replaced one never calls its
    // completion callback, so done stays false.
    fades.value(&widget, "alpha", 0.5f, 0.0f, 0.5f, false, [&](float v) { alpha = v; });
    world.stepFor(0.6f);
    EXPECT_EQ(0.0f, alpha);
    EXPECT_FALSE(done);

    // A zero duration applies at once; a destroyed owner stops its fade.
    fades.value(nullptr, "x", 0.0f, 7.0f, 0.0f, false, [&](float v) { alpha = v; });
    EXPECT_EQ(7.0f, alpha);
    // Lasts 1 s of unscaled time, so after the two 0.1 s steps below it would still be running if
    // its owner had not been destroyed.
    fades.value(&widget, "alpha", 0.0f, 1.0f, 1.0f, true, [&](float v) { alpha = v; });
    engine::Destroy(widget);
    world.step(0.1f);
    world.step(0.1f);
    EXPECT_EQ(0u, fades.count());
}

}  // namespace
