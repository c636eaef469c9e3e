// The GL side of the scene: the shader, the shared meshes, the static map upload, and the
// per-frame walk that turns colliders, actors and effects into draw items.
//
// [SECTION] matrices and meshes   [SECTION] static geometry   [SECTION] the frame's items
// [SECTION] drawing
#include "apps/korvo-client/scene_drawer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "bots/kx_ai_shooter.h"
#include "core/kx_game_data.h"
#include "match/kx_flag_point.h"
#include "platform/engine/camera.h"
#include "platform/engine/world.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "player/kx_ammo.h"
#include "player/kx_damage_area.h"
#include "player/kx_death_zone.h"
#include "player/kx_gun_pick_up.h"
#include "player/kx_jump_platform.h"
#include "player/kx_ladder.h"
#include "player/kx_medical_kit.h"
#include "player/kx_player_settings.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_explosion_damage.h"
#include "weapons/kx_projectile.h"

namespace client {

namespace {

// Locations 0 and 1 must match the attributes set in upload(), and the uniform names those looked
// up in the constructor.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormal;
out vec3 vNormal;
void main() {
    vNormal = uNormal * aNormal;
    gl_Position = uViewProj * uModel * vec4(aPos, 1.0);
}
)";
// uLight is the direction the light travels, hence the minus, and must have unit length. A face
// turned straight at the light gets 0.35 + 0.65 = 1.0 of its colour, one turned away 0.35.
const char* kFragmentShader = R"(#version 330 core
in vec3 vNormal;
uniform vec4 uColour;
uniform vec3 uLight;
out vec4 fragColour;
void main() {
    float diffuse = max(dot(normalize(vNormal), -uLight), 0.0);
    fragColour = vec4(uColour.rgb * (0.35 + 0.65 * diffuse), uColour.a);
}
)";

glm::vec3 vec(engine::Vector3 v) { return {v.x, v.y, v.z}; }
// By default glm's constructor takes w first, unlike the x, y, z, w order of the fields.
glm::quat quat(engine::Quaternion q) { return {q.w, q.x, q.y, q.z}; }
// A negative `a` keeps the colour's own alpha. Team colours pass 1, which keeps them in the opaque
// pass of draw().
glm::vec4 rgba(engine::Color c, float a = -1.0f) { return {c.r, c.g, c.b, a < 0 ? c.a : a}; }

// Appends a triangle with its face normal, wound so the normal points away from `inside`
// (the shared meshes are convex) or as given (map geometry).
void triangle(std::vector<float>& out, glm::vec3 a, glm::vec3 b, glm::vec3 c,
              const glm::vec3* inside = nullptr) {
    // The order of a, b, c decides the direction of the normal. If it points towards `inside`, two
    // corners are swapped and the normal negated together, so that winding and normal still agree;
    // culling relies on the first, lighting on the second.
    glm::vec3 n = glm::cross(b - a, c - a);
    if (inside && glm::dot(n, (a + b + c) / 3.0f - *inside) < 0.0f) {
        std::swap(b, c);
        n = -n;
    }
    const float len = glm::length(n);
    // Triangles without area are dropped, which also avoids a division by zero. The sphere needs
    // this at its top pole, where two corners of each quad coincide.
    if (len <= 0.0f) return;
    n /= len;
    // Six floats a vertex, the layout upload() expects. All three corners get the face normal, so
    // shapes look faceted.
    for (const glm::vec3& p : {a, b, c}) out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

// The side is 1, so the scale in a box's model matrix is directly its size.
std::vector<float> cubeVertices() {
    std::vector<float> v;
    const glm::vec3 o{0.0f};
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 is (0.5, -0.5, 0.5).
    auto corner = [](int i) {
        return glm::vec3((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    };
    // Corners go round the face, so triangles 0-1-2 and 0-2-3 share a diagonal and fill it. The
    // direction round does not matter, since triangle() turns each one outwards.
    static constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : kFaces) {
        triangle(v, corner(f[0]), corner(f[1]), corner(f[2]), &o);
        triangle(v, corner(f[0]), corner(f[2]), corner(f[3]), &o);
    }
    return v;
}

// Radius 1, so the model's scale is the radius. Rings run from the pole at +y down to the one at
// -y, and the segment after the last returns to the start angle, closing the surface.
std::vector<float> sphereVertices(int rings, int segments) {
    std::vector<float> v;
    const glm::vec3 o{0.0f};
    auto at = [&](int r, int s) {
        const float theta = glm::pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
        const float phi =
            glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
        return glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                         std::sin(theta) * std::sin(phi));
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            triangle(v, at(r, s), at(r + 1, s), at(r + 1, s + 1), &o);
            triangle(v, at(r, s), at(r + 1, s + 1), at(r, s + 1), &o);
        }
    return v;
}

// Radius 1, height 1, centred, along y.
std::vector<float> cylinderVertices(int segments) {
    std::vector<float> v;
    auto rim = [&](int s, float y) {
        const float phi =
            glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
        return glm::vec3(std::cos(phi), y, std::sin(phi));
    };
    for (int s = 0; s < segments; ++s) {
        const glm::vec3 axis0{0, 0, 0};
        const glm::vec3 a = rim(s, -0.5f), b = rim(s + 1, -0.5f), c = rim(s + 1, 0.5f),
                        d = rim(s, 0.5f);
        glm::vec3 inside = glm::vec3(0, 0, 0);
        triangle(v, a, b, c, &inside);
        triangle(v, a, c, d, &inside);
        // A cap's reference point is the centre of the opposite cap: for the bottom at y -0.5 it
        // is y +0.5, which turns the normal to -y. The top is the mirror of this.
        glm::vec3 below{0, 0.5f, 0}, above{0, -0.5f, 0};
        triangle(v, {0, -0.5f, 0}, a, b, &below);
        triangle(v, {0, 0.5f, 0}, d, c, &above);
        (void)axis0;
    }
    return v;
}

// Returns 0 with the reason in `error` on failure, and the shader is already deleted then. The log
// is cut to fit the buffer.
GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Without game data, or for any team other than the two, the neutral colour is returned.
glm::vec4 teamColour(Team team) {
    const kx_GameData* data = kx_GameData::Instance();
    if (data && team == Team::Team1) return rgba(data->Team1Color, 1.0f);
    if (data && team == Team::Team2) return rgba(data->Team2Color, 1.0f);
    return {0.95f, 0.85f, 0.6f, 1.0f};  // neutral: every player for himself
}

// Grey shades by surface tag, so neighbouring surfaces read apart.
glm::vec4 surfaceShade(const std::string& tag) {
    // The hash picks one of four shades, 0.42, 0.54, 0.66 or 0.78. A tag keeps its shade
    // throughout a run, but different tags can share one.
    const std::size_t h = std::hash<std::string>{}(tag);
    const float g = 0.42f + 0.12f * static_cast<float>(h % 4);
    return {g, g, g * 1.04f, 1.0f};
}

}  // namespace

// [SECTION] matrices and meshes

glm::mat4 ViewMatrix(engine::Vector3 position, engine::Quaternion rotation) {
    // Inverting the camera's pose gives positions relative to it, and the scale then flips z. A
    // point 5 units ahead is at z +5 after the inverse and at -5 after the flip, where
    // glm::perspective expects what is in view.
    const glm::mat4 cameraToWorld =
        glm::translate(glm::mat4(1.0f), vec(position)) * glm::mat4_cast(quat(rotation));
    // The engine looks along +z; OpenGL's view looks along -z.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
}

glm::mat4 ModelMatrix(engine::Vector3 position, engine::Quaternion rotation,
                      engine::Vector3 scale) {
    // Read from the right: scale in the object's own axes, then turn, then move. Another order
    // would stretch turned boxes along the world's axes or scale their positions.
    return glm::translate(glm::mat4(1.0f), vec(position)) * glm::mat4_cast(quat(rotation)) *
           glm::scale(glm::mat4(1.0f), vec(scale));
}

// Needs a current GL context. On any failure error_ holds the reason and program_ is not set,
// which makes draw() return at once; the meshes are made only after a successful link.
SceneDrawer::SceneDrawer() {
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, error_);
    // Skipped when the vertex shader failed, so that error_ keeps the first reason.
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, kFragmentShader, error_) : 0;
    if (!vs || !fs) return;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // An attached shader is only marked by this call; GL frees it together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        error_ = "shader program does not link";
        glDeleteProgram(p);
        return;
    }
    program_ = p;
    uViewProj_ = glGetUniformLocation(p, "uViewProj");
    uModel_ = glGetUniformLocation(p, "uModel");
    uNormal_ = glGetUniformLocation(p, "uNormal");
    uColour_ = glGetUniformLocation(p, "uColour");
    uLight_ = glGetUniformLocation(p, "uLight");
    cube_ = makeMesh(cubeVertices());
    sphere_ = makeMesh(sphereVertices(10, 16));
    cylinder_ = makeMesh(cylinderVertices(16));
    // The map's mesh gets its names here but no data; syncStatic() fills it when the first map
    // appears.
    glGenVertexArrays(1, &static_.vao);
    glGenBuffers(1, &static_.vbo);
}

// The GL context must still be current here.
SceneDrawer::~SceneDrawer() {
    for (Mesh* m : {&cube_, &sphere_, &cylinder_, &static_}) {
        if (m->vbo) glDeleteBuffers(1, &m->vbo);
        if (m->vao) glDeleteVertexArrays(1, &m->vao);
    }
    if (program_) glDeleteProgram(program_);
}

SceneDrawer::Mesh SceneDrawer::makeMesh(const std::vector<float>& data) {
    Mesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    upload(m, data);
    return m;
}

// Positions and normals, interleaved, into the mesh's buffer.
void SceneDrawer::upload(Mesh& m, const std::vector<float>& data) {
    // The vertex array is bound first because it records the attribute layout and the buffer
    // behind it; drawMesh() later binds just the array.
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    // Replaces the whole store, so the same mesh can take a larger or smaller map later.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    // A vertex is 24 bytes, with the normal starting at byte 12.
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    // Two triangles on each of the cube's six faces make 216 floats, so 36 vertices.
    m.vertices = static_cast<GLsizei>(data.size() / 6);
}

// [SECTION] static geometry

bool SceneDrawer::syncStatic(engine::World& world) {
    // collect() listed this frame's static shapes in keysScratch_.
    if (keysScratch_ == staticKeys_) return false;
    // A new map (or none): upload its triangles once.
    staticKeys_ = keysScratch_;
    staticScratch_.clear();
    staticParts_.clear();
    for (const auto& go : world.objects()) {
        // The same test as in collect(), so the triangles uploaded belong to the objects whose
        // keys were listed.
        if (go->isDestroying() || !go->activeInHierarchy()) continue;
        // Offsets and counts are in vertices, not floats, as glDrawArrays wants them.
        const std::size_t first = staticScratch_.size() / 6;
        for (const auto& c : go->components()) {
            if (const auto* mc = dynamic_cast<const physics::MeshCollider*>(c.get());
                mc && mc->mesh()) {
                // The vertices are taken as world coordinates: the object's transform is not
                // applied here, and draw() uses an identity matrix for static parts. The loop
                // bound skips an incomplete last triple of indices.
                const auto& m = *mc->mesh();
                for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3)
                    triangle(staticScratch_, vec(m.vertices[m.indices[i]]),
                             vec(m.vertices[m.indices[i + 1]]), vec(m.vertices[m.indices[i + 2]]));
            } else if (const auto* tc = dynamic_cast<const physics::TerrainCollider*>(c.get());
                       tc && tc->data()) {
                const auto& d = *tc->data();
                const glm::vec3 origin = vec(go->transform().position());
                // Heights are absolute: the origin's y is added and taken off again, so a height
                // of 12 stays 12 over an origin at 10. Only x and z are offset by the object's
                // position; its rotation and scale are not used. Samples are stored row by row.
                auto at = [&](int col, int row) {
                    return origin +
                           glm::vec3(static_cast<float>(col) * d.cellSize,
                                     d.heights[static_cast<std::size_t>(row * d.columns + col)] -
                                         origin.y,
                                     static_cast<float>(row) * d.cellSize);
                };
                for (int r = 0; r + 1 < d.rows; ++r)
                    for (int col = 0; col + 1 < d.columns; ++col) {
                        // No inside point is given, so the corner order must be right by itself:
                        // with z growing by row and x by column, both triangles of a cell get
                        // normals pointing up. Swapping two corners would have the ground culled
                        // from above.
                        triangle(staticScratch_, at(col, r), at(col, r + 1), at(col + 1, r));
                        triangle(staticScratch_, at(col + 1, r), at(col, r + 1),
                                 at(col + 1, r + 1));
                    }
            }
        }
        const std::size_t count = staticScratch_.size() / 6 - first;
        // One part for each object that has triangles, because the colour is a uniform and so
        // needs a draw call of its own.
        if (count > 0) staticParts_.push_back({first, count, surfaceShade(go->tag())});
    }
    staticVertices_ = staticScratch_.size() / 6;
    upload(static_, staticScratch_);
    // GL has its own copy by now; clearing keeps the vector's memory for the next map.
    staticScratch_.clear();
    return true;
}

// [SECTION] the frame's items

void SceneDrawer::collect(engine::World& world) {
    // Both lists are rebuilt from nothing each time. syncStatic() compares the keys with those of
    // the last upload, so it must run after this.
    items_.clear();
    keysScratch_.clear();
    // The alpha below 1 is what sends these volumes to the blended pass of draw().
    const glm::vec4 red{0.9f, 0.1f, 0.1f, 0.35f};
    // Centre and size are in the object's own space. The centre goes through the full transform,
    // and the size is multiplied by the world scale: 2 wide under a scale of 3 is drawn 6 wide.
    auto box = [&](const engine::GameObject& go, engine::Vector3 centre, engine::Vector3 size,
                   glm::vec4 colour) {
        const engine::Transform& t = go.transform();
        SceneItem item;
        item.shape = SceneItem::Shape::Box;
        const engine::Vector3 s = t.lossyScale();
        item.model = ModelMatrix(t.TransformPoint(centre), t.rotation(),
                                 {size.x * s.x, size.y * s.y, size.z * s.z});
        item.colour = colour;
        items_.push_back(item);
    };
    // The radius is in world units; the owner's scale plays no part.
    auto sphere = [&](engine::Vector3 at, float radius, glm::vec4 colour) {
        SceneItem item;
        item.shape = SceneItem::Shape::Sphere;
        item.model = ModelMatrix(at, {}, {radius, radius, radius});
        item.colour = colour;
        items_.push_back(item);
    };
    // The body that carries the rendering camera (first person) is not drawn, only the
    // weapon in its hand: the eye sits at its top and would look down onto it.
    const engine::Camera* camera = engine::Camera::rendering();
    auto actor = [&](const engine::GameObject& go, engine::Vector3 centre, float radius,
                     float height, Team team) {
        const engine::Transform& t = go.transform();
        const bool ownBody = camera && camera->transform().IsChildOf(t);
        SceneItem item;
        item.shape = SceneItem::Shape::Capsule;
        // Scale stays 1 and the radius and height travel in the item, since draw() builds the
        // capsule from separate meshes and stretching a finished one would deform its round ends.
        item.model = ModelMatrix(t.TransformPoint(centre), t.rotation(), {1, 1, 1});
        item.radius = radius;
        item.height = height;
        item.colour = teamColour(team);
        if (!ownBody) items_.push_back(item);
        // The weapon in hand, at the right of the chest, pointing where the actor faces.
        box(go, centre + engine::Vector3{radius * 0.9f, height * 0.15f, radius + 0.25f},
            {0.12f, 0.16f, 0.7f}, {0.15f, 0.15f, 0.17f, 1.0f});
    };
    for (const auto& goPtr : world.objects()) {
        const engine::GameObject& go = *goPtr;
        if (go.isDestroying() || !go.activeInHierarchy()) continue;
        for (const auto& c : go.components()) {
            // The static shapes, whose set tells syncStatic() when the map changed.
            if (const auto* mesh = dynamic_cast<const physics::MeshCollider*>(c.get())) {
                // Addresses are compared, not contents: static geometry counts as unchanged while
                // the same data objects turn up in the same order. This comes before the enabled
                // test below, and syncStatic() has no such test either, so the two agree.
                keysScratch_.push_back(mesh->mesh().get());
                continue;
            }
            if (const auto* terrain = dynamic_cast<const physics::TerrainCollider*>(c.get())) {
                keysScratch_.push_back(terrain->data().get());
                continue;
            }
            const auto* b = dynamic_cast<const engine::Behaviour*>(c.get());
            // A component that is not a Behaviour has no enabled flag to ask and passes.
            if (c->isDestroying() || (b && !b->isEnabled())) continue;
            // Tested ahead of the general Collider branch, so a controller is drawn once, as an
            // actor. Without player settings above it, the team is All and the colour neutral.
            if (const auto* cc = dynamic_cast<const physics::CharacterController*>(c.get())) {
                const auto* settings = go.GetComponentInParent<kx_PlayerSettings>();
                actor(go, cc->center(), cc->radius(), cc->height(),
                      settings ? settings->PlayerTeam : Team::All);
            } else if (const auto* bot = dynamic_cast<const kx_AIShooter*>(c.get())) {
                // The size is fixed: a centre at 0.9 with height 1.8 puts the feet at the object's
                // origin. The weapon box then lands at (0.36, 1.17, 0.65) in the bot's own space.
                actor(go, {0, 0.9f, 0}, 0.4f, 1.8f, bot->AITeam);
            } else if (const auto* col = dynamic_cast<const physics::Collider*>(c.get())) {
                const auto* boxCol = dynamic_cast<const physics::BoxCollider*>(col);
                const auto* sphereCol = dynamic_cast<const physics::SphereCollider*>(col);
                // A sphere becomes a cube as wide as its diameter, so radius 0.3 gives 0.6; any
                // other shape that is not a box gets a cube of 0.5.
                const engine::Vector3 size =
                    boxCol
                        ? boxCol->size()
                        : engine::Vector3{1, 1, 1} * (sphereCol ? sphereCol->radius() * 2 : 0.5f);
                if (!col->isTrigger()) {
                    // Solid colliders are drawn if a moving body carries them. Of the rest only
                    // boxes are, and not those under a player or bot, which would cover the
                    // capsule already drawn for the actor.
                    const auto* body = go.GetComponent<physics::Rigidbody>();
                    if (body && !body->isKinematic())  // ragdoll parts, dropped things
                        box(go, col->center(), size, {0.55f, 0.35f, 0.25f, 1.0f});
                    else if (boxCol && !go.GetComponentInParent<kx_PlayerSettings>() &&
                             !go.GetComponentInParent<kx_AIShooter>())
                        box(go, col->center(), size, surfaceShade(go.tag()));
                    continue;
                }
                // From here on the collider is a trigger. The first match decides the look, and a
                // trigger that matches nothing adds no item.
                if (go.GetComponent<kx_DeathZone>() || go.GetComponent<kx_DamageArea>()) {
                    box(go, col->center(), size, red);
                } else if (go.GetComponent<Korvo::Runtime::Level::kx_JumpPlatform>()) {
                    // Keeps the trigger's width and depth but draws it as a thin plate, however
                    // tall the trigger is.
                    box(go, col->center(), {size.x, 0.15f, size.z}, {0.2f, 0.8f, 0.9f, 1.0f});
                } else if (go.GetComponentInParent<Korvo::Runtime::Level::kx_Ladder>()) {
                    // Looks up the parents too, so a trigger on a child of the ladder counts.
                    box(go, col->center(), {0.6f, size.y, 0.1f}, {0.85f, 0.75f, 0.2f, 1.0f});
                } else if (const auto* flag = go.GetComponent<kx_FlagPoint>()) {
                    // Raised by half its height, the post stands on the object's origin whatever
                    // the trigger's shape.
                    box(go, {0, 1.0f, 0}, {0.3f, 2.0f, 0.3f}, teamColour(flag->Team));
                } else if (go.GetComponent<kx_GunPickUp>()) {
                    box(go, {}, {0.8f, 0.25f, 0.3f}, {0.95f, 0.55f, 0.1f, 1.0f});
                } else if (go.GetComponent<kx_MedicalKit>()) {
                    box(go, {}, {0.5f, 0.35f, 0.5f}, {0.2f, 0.85f, 0.3f, 1.0f});
                } else if (go.GetComponent<kx_Ammo>()) {
                    box(go, {}, {0.5f, 0.35f, 0.5f}, {0.85f, 0.8f, 0.2f, 1.0f});
                }
            } else if (dynamic_cast<const kx_Bullet*>(c.get())) {
                sphere(go.transform().position(), 0.06f, {1.0f, 0.9f, 0.4f, 1.0f});
            } else if (dynamic_cast<const kx_Projectile*>(c.get())) {
                sphere(go.transform().position(), 0.15f, {0.3f, 0.3f, 0.3f, 1.0f});
            } else if (dynamic_cast<const kx_ExplosionDamage*>(c.get())) {
                // The radius is a fixed size for display; nothing is read from the component.
                sphere(go.transform().position(), 2.0f, {1.0f, 0.5f, 0.1f, 1.0f});
            }
        }
    }
}

// [SECTION] drawing

void SceneDrawer::drawMesh(const Mesh& mesh, const glm::mat4& model, const glm::vec4& colour,
                           GLint first, GLsizei count) {
    // The inverse transpose keeps normals at right angles to their faces under uneven scale, such
    // as the weapon's 0.12 by 0.16 by 0.7. The shader normalises the result.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
    // glUniform calls act on the program in use, so this may run only while draw() has program_
    // bound.
    glUniformMatrix4fv(uModel_, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(uNormal_, 1, GL_FALSE, glm::value_ptr(normal));
    glUniform4fv(uColour_, 1, glm::value_ptr(colour));
    glBindVertexArray(mesh.vao);
    // A negative count stands for the whole mesh; static parts pass their own range.
    glDrawArrays(GL_TRIANGLES, first, count < 0 ? mesh.vertices : count);
}

void SceneDrawer::prepare(engine::World& world) {
    // The order matters: collect() writes the keys that syncStatic() compares. The second call can
    // upload to GL, so a context must be current.
    collect(world);
    syncStatic(world);
}

void SceneDrawer::draw(engine::World& world, int width, int height) {
    if (!program_) return;
    // Done before the camera test, so items and map geometry stay up to date even in a frame with
    // no camera. In that case viewProjection_ keeps its last value.
    prepare(world);
    const engine::Camera* camera = engine::Camera::rendering();
    if (!camera) return;
    const engine::Transform& ct = camera->transform();
    // Avoids a division by zero for a window of no height.
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    // The field of view is given in degrees and is the vertical one. The near plane is held at
    // 0.01 or more, because a perspective matrix with it at 0 loses all depth.
    const glm::mat4 projection =
        glm::perspective(glm::radians(camera->fieldOfView), aspect,
                         std::max(0.01f, camera->nearClipPlane), camera->farClipPlane);
    viewProjection_ = projection * ViewMatrix(ct.position(), ct.rotation());

    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The mirror from the engine's left-handed frame turns outward faces clockwise.
    glFrontFace(GL_CW);
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProjection_));
    // Steep but tilted, so faces of a box differ: an upward face gets about 0.93 of its colour,
    // one facing +x about 0.58 and the underside 0.35.
    const glm::vec3 light = glm::normalize(glm::vec3(-0.4f, -1.0f, 0.3f));
    glUniform3fv(uLight_, 1, glm::value_ptr(light));

    // Static vertices are already in world coordinates, hence the identity matrix.
    for (const StaticPart& part : staticParts_)
        drawMesh(static_, glm::mat4(1.0f), part.colour, static_cast<GLint>(part.first),
                 static_cast<GLsizei>(part.count));
    // Opaque things first, then the translucent volumes over them without writing depth.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // The depth test stays on, so walls still hide the volumes, but overlapping volumes do
            // not cut each other out.
            glDepthMask(GL_FALSE);
        }
        for (const SceneItem& item : items_) {
            // Pass 0 takes items with alpha 1 or more, pass 1 the rest, so each item is drawn in
            // exactly one pass.
            if ((item.colour.a < 1.0f) != (pass == 1)) continue;
            switch (item.shape) {
                case SceneItem::Shape::Box:
                    drawMesh(cube_, item.model, item.colour);
                    break;
                case SceneItem::Shape::Sphere:
                    drawMesh(sphere_, item.model, item.colour);
                    break;
                case SceneItem::Shape::Capsule: {
                    const float r = item.radius;
                    // The cylinder is what remains between the round ends: height 1.8 and radius
                    // 0.4 leave 1.0, with sphere centres at -0.5 and +0.5, and 0.4 beyond each
                    // makes 1.8 again. A height under two radii gives 0, and both spheres fall
                    // together.
                    const float body = std::max(0.0f, item.height - 2.0f * r);
                    drawMesh(cylinder_, item.model * glm::scale(glm::mat4(1.0f), {r, body, r}),
                             item.colour);
                    for (float end : {-0.5f * body, 0.5f * body})
                        drawMesh(sphere_,
                                 glm::translate(item.model, {0, end, 0}) *
                                     glm::scale(glm::mat4(1.0f), {r, r, r}),
                                 item.colour);
                    break;
                }
            }
        }
    }
    // Must be restored: glClear obeys the depth mask, so with writing left off the next depth
    // clear would do nothing. The other states are switched off for whatever draws after the
    // scene.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace client
