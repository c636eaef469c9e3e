// Test helpers: the weapon scene as a GoogleTest fixture.
#pragma once

#include <gtest/gtest.h>

#include "weapon_scene.h"

namespace weapons_test {

class WeaponWorld : public ::testing::Test, public WeaponScene {
  protected:
    explicit WeaponWorld(std::uint64_t seed = 7) : WeaponScene(seed) {}
};

}  // namespace weapons_test
