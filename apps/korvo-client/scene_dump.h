// What the scene drawer drew last, in window terms, written beside a screenshot so a test
// can check that an actor and its pixels agree: the rendering camera's position and facing, and
// each actor's projected centre, colour and whether the depth buffer shows it there.
#pragma once

#include <epoxy/gl.h>

#include <nlohmann/json.hpp>

namespace client {

class SceneDrawer;

// Reads the depth of the frame just drawn from `depthFramebuffer` (0: the window's): call
// after drawing, before the swap.
nlohmann::json DumpScene(const SceneDrawer& drawer, int width, int height,
                         GLuint depthFramebuffer = 0);

}  // namespace client
