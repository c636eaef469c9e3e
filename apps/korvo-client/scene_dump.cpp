// The scene beside a screenshot: camera and actors as the window shows them.
#include "apps/korvo-client/scene_dump.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

#include "apps/korvo-client/scene_drawer.h"
#include "platform/engine/camera.h"
#include "platform/engine/transform.h"

namespace client {

namespace {

// The eight bytes hold the hash sign, six digits and the terminator; clamping first keeps each
// channel at two digits. Adding 0.5 rounds to nearest, so 0.5 gives 128, written 80. Alpha is left
// out.
std::string hex(const glm::vec4& c) {
    char text[8];
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return text;
}

}  // namespace

nlohmann::json DumpScene(const SceneDrawer& drawer, int width, int height,
                         GLuint depthFramebuffer) {
    nlohmann::json out = nlohmann::json::object();
    const engine::Camera* camera = engine::Camera::rendering();
    // With no rendering camera the result is an empty object, with neither a camera nor an actors
    // key.
    if (!camera) return out;
    const engine::Vector3 eye = camera->transform().position();
    const engine::Vector3 ahead = camera->transform().forward();
    out["camera"] = {{"x", eye.x},
                     {"y", eye.y},
                     {"z", eye.z},
                     {"forward", {{"x", ahead.x}, {"y", ahead.y}, {"z", ahead.z}}}};
    const glm::mat4 vp = drawer.viewProjection();
    nlohmann::json actors = nlohmann::json::array();
    for (const SceneItem& item : drawer.items()) {
        // Only capsules are reported as actors; boxes and spheres are passed over.
        if (item.shape != SceneItem::Shape::Capsule) continue;
        const glm::vec3 centre(item.model[3]);
        nlohmann::json a = {{"colour", hex(item.colour)},
                            {"world", {{"x", centre.x}, {"y", centre.y}, {"z", centre.z}}}};
        const glm::vec4 clip = vp * glm::vec4(centre, 1.0f);
        bool shown = false;
        // At w of zero or below the centre is not in front of the eye, so the actor gets no screen
        // entry and stays not shown.
        if (clip.w > 0.0f) {
            const glm::vec3 ndc = glm::vec3(clip) / clip.w;
            const float x = (ndc.x * 0.5f + 0.5f) * static_cast<float>(width);
            const float yUp = (ndc.y * 0.5f + 0.5f) * static_cast<float>(height);
            // Screen y runs down from the top, while yUp keeps GL's bottom-up rows for
            // glReadPixels. At height 600, an ndc.y of 0.5 gives yUp 450 and screen y 150.
            a["screen"] = {{"x", x}, {"y", static_cast<float>(height) - yUp}};
            if (x >= 0 && yUp >= 0 && x < static_cast<float>(width) &&
                yUp < static_cast<float>(height)) {
                // Shown when nothing nearer than the body's front covers its centre.
                const glm::vec3 toEye = glm::normalize(glm::vec3(eye.x, eye.y, eye.z) - centre);
                // Tests a point 1.2 radii towards the eye, so the body's own surface does not
                // count as a cover. A radius of 0.5 moves it 0.6 units.
                const glm::vec4 front = vp * glm::vec4(centre + toEye * item.radius * 1.2f, 1.0f);
                // If that point falls behind the eye its depth becomes 0, which any stored depth
                // passes.
                const float frontDepth = front.w > 0 ? (front.z / front.w) * 0.5f + 0.5f : 0.0f;
                float depth = 1.0f;
                glBindFramebuffer(GL_READ_FRAMEBUFFER, depthFramebuffer);
                glReadPixels(static_cast<GLint>(x), static_cast<GLint>(yUp), 1, 1,
                             GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                shown = depth >= frontDepth;
            }
        }
        a["shown"] = shown;
        actors.push_back(std::move(a));
    }
    out["actors"] = std::move(actors);
    return out;
}

}  // namespace client
