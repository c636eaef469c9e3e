// Collider components: a shape on a game object that follows its transform, with the
// object's layer, an optional trigger flag and a surface material. Box, sphere, capsule
// and triangle-mesh shapes; the character controller is a collider too.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/shapes.h"

namespace physics {

class PhysicsWorld;
class Rigidbody;

class Collider : public engine::Behaviour {
  public:
    ~Collider() override;

    bool isTrigger() const { return trigger_; }
    void setTrigger(bool trigger);
    Vector3 center() const { return center_; }
    void setCenter(Vector3 center);
    float friction() const { return friction_; }
    float bounciness() const { return bounciness_; }
    void setMaterial(float friction, float bounciness);

    Rigidbody* attachedRigidbody() const { return body_; }
    ColliderId id() const { return id_; }
    PhysicsWorld& physicsWorld() const;

    // Used by Physics::IgnoreCollision: a pair asked for before both colliders are in the
    // scene (a template being built) is kept and set once both are.
    void rememberIgnore(Collider& other, bool ignore);

    void OnEnable() override;
    void OnDisable() override;

  protected:
    Collider() = default;
    // The shape in the owner's local terms, with center and the transform's scale applied.
    virtual ShapeDesc shapeDesc() const = 0;
    // Puts the collider into the scene (once, on first enable).
    virtual void createInScene();
    // Rebuilds the shape after a size change.
    void shapeChanged();
    virtual void rebuildShape();
    // Whether the shape is rebuilt when the transform's scale changes.
    virtual bool followsScale() const { return true; }
    // The transform moved since the scene saw it (synced pose in syncedPosition_/Rotation_).
    virtual void onTransformMoved();
    Vector3 scale() const;

    friend class PhysicsWorld;
    friend class Rigidbody;

    ColliderId id_{};
    bool trigger_ = false;
    Vector3 center_{};
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
    Rigidbody* body_ = nullptr;
    // What the scene last saw of the transform and the object's layer.
    Vector3 syncedPosition_{};
    Quaternion syncedRotation_{};
    int syncedLayer_ = 0;
    Vector3 syncedScale_{1, 1, 1};
    std::uint32_t syncedPoseVersion_ = 0;  // the transform's pose version when last compared
    bool restSynced_ = false;  // a sleeping body's resting pose is already in its transform

  private:
    void applyRememberedIgnores();
    std::vector<engine::Handle<Collider>> ignoreLater_;
};

class BoxCollider final : public Collider {
  public:
    Vector3 size() const { return size_; }
    void setSize(Vector3 size);

  protected:
    ShapeDesc shapeDesc() const override;

  private:
    Vector3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
  public:
    float radius() const { return radius_; }
    void setRadius(float radius);

  protected:
    ShapeDesc shapeDesc() const override;

  private:
    float radius_ = 0.5f;
};

// Stands along the object's up axis.
class CapsuleCollider final : public Collider {
  public:
    float radius() const { return radius_; }
    float height() const { return height_; }
    void setRadius(float radius);
    void setHeight(float height);

  protected:
    ShapeDesc shapeDesc() const override;

  private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

// Static triangles (level geometry); the mesh is shared, not copied. Cannot carry a dynamic body.
class MeshCollider final : public Collider {
  public:
    const std::shared_ptr<const TriangleMesh>& mesh() const { return mesh_; }
    void setMesh(std::shared_ptr<const TriangleMesh> mesh);

  protected:
    bool followsScale() const override { return false; }  // authored in world units
    ShapeDesc shapeDesc() const override;
    void createInScene() override;

  private:
    std::shared_ptr<const TriangleMesh> mesh_;
};

// Terrain as a grid of heights, its first corner at the object's position. Static only.
class TerrainCollider final : public Collider {
  public:
    const std::shared_ptr<const HeightfieldData>& data() const { return data_; }
    void setData(std::shared_ptr<const HeightfieldData> data);

  protected:
    bool followsScale() const override { return false; }  // authored in world units
    ShapeDesc shapeDesc() const override;
    void createInScene() override;

  private:
    std::shared_ptr<const HeightfieldData> data_;
};

}  // namespace physics
