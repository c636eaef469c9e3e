// Draws the World's 3D scene with OpenGL 3.3 core: one shader (a directional light and
// ambient over a flat colour per object), depth test and back-face culling. Map geometry is
// uploaded once per map load; everything else is drawn from a few shared meshes (cube,
// sphere, cylinder) with a transform per object, so no buffer is made per frame.
#pragma once

#include <epoxy/gl.h>

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace engine {
class World;
class Camera;
}  // namespace engine

namespace client {

// One thing to draw this frame, as the drawer reads it off the World.
struct SceneItem {
    enum class Shape : std::uint8_t { Box, Sphere, Capsule };
    Shape shape = Shape::Box;
    glm::mat4 model{1.0f};  // unit shape to world (capsules: radius and height apart)
    float radius = 0.5f, height = 2.0f;
    glm::vec4 colour{1.0f};
};

class SceneDrawer {
  public:
    SceneDrawer();
    ~SceneDrawer();
    SceneDrawer(const SceneDrawer&) = delete;
    SceneDrawer& operator=(const SceneDrawer&) = delete;

    // Whether the shader and meshes were made; the reason otherwise.
    bool ready() const { return program_ != 0; }
    const std::string& error() const { return error_; }

    // Reads the World (static geometry uploaded when the map changes) and draws it through
    // the rendering camera; with no camera the frame stays cleared.
    void draw(engine::World& world, int width, int height);
    // The CPU half of draw() alone: the World read into this frame's items, and the map
    // uploaded when it changed.
    void prepare(engine::World& world);

    // What the last frame drew (tests and the benchmark read it).
    const std::vector<SceneItem>& items() const { return items_; }
    std::size_t staticTriangles() const { return staticVertices_ / 3; }
    glm::mat4 viewProjection() const { return viewProjection_; }

  private:
    struct Mesh {
        GLuint vao = 0, vbo = 0;
        GLsizei vertices = 0;
    };
    struct StaticPart {
        std::size_t first = 0, count = 0;
        glm::vec4 colour{1.0f};
    };
    Mesh makeMesh(const std::vector<float>& interleaved);
    static void upload(Mesh& mesh, const std::vector<float>& interleaved);
    // The frame's items, and in keysScratch_ the static shapes now in the World.
    void collect(engine::World& world);
    bool syncStatic(engine::World& world);
    void drawMesh(const Mesh& mesh, const glm::mat4& model, const glm::vec4& colour,
                  GLint first = 0, GLsizei count = -1);

    std::string error_;
    GLuint program_ = 0;
    GLint uViewProj_ = -1, uModel_ = -1, uNormal_ = -1, uColour_ = -1, uLight_ = -1;
    Mesh cube_, sphere_, cylinder_, static_;
    std::vector<StaticPart> staticParts_;
    std::vector<const void*> staticKeys_;  // the static shapes now uploaded
    std::vector<const void*> keysScratch_;
    std::vector<float> staticScratch_;
    std::size_t staticVertices_ = 0;
    std::vector<SceneItem> items_;
    glm::mat4 viewProjection_{1.0f};
};

// The engine's left-handed, y-up frame (z forward) as OpenGL's right-handed view.
glm::mat4 ViewMatrix(engine::Vector3 position, engine::Quaternion rotation);
glm::mat4 ModelMatrix(engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 scale);

}  // namespace client
