// Decals and blood leave after their lifetime, back to the pool when they came from one.
#include "weapons/decal_destroyer.h"

#include "core/kx_object_pooling.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

void DecalDestroyer::OnEnable() {
    Invoke(
        "Remove", [this] { remove(); }, lifeTime);
}

void DecalDestroyer::remove() {
    if (!Pooled) {
        engine::Destroy(gameObject());
        return;
    }
    if (kx_ObjectPooling* pool = kx_ObjectPooling::Instance())
        transform().setParent(&pool->transform(), true);
    gameObject().SetActive(false);
}
