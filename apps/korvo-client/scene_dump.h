// What the scene drawer drew last, in window terms, written beside a screenshot so a test
// can check that an actor and its pixels agree: the rendering camera's position and each
// actor's projected centre, colour and whether the depth buffer shows it there.
#pragma once

#include <nlohmann/json.hpp>

namespace client {

class SceneDrawer;

// Reads the depth buffer of the frame just drawn: call after drawing, before the swap.
nlohmann::json DumpScene(const SceneDrawer& drawer, int width, int height);

}  // namespace client
