// Pools of template copies, handed out round robin.
#include "core/kx_object_pooling.h"

#include <algorithm>

#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
// Fills one ring of inactive copies per named template when the pool awakes, then serves requests
// by stepping a wrapping index through the ring. Instantiate knows a name only after RegisterPools
// has run for its entry. A copy destroyed in the meantime is remade in its own slot, so a ring
// keeps its size. The pool itself is cached per world and dropped from the cache when it is
// destroyed.
engine::WorldLocal<engine::Handle<kx_ObjectPooling>> g_instance;
}

kx_ObjectPooling* kx_ObjectPooling::Instance() {
    if (kx_ObjectPooling* cached = g_instance->get()) return cached;
    kx_ObjectPooling* found = engine::FindObjectOfType<kx_ObjectPooling>();
    *g_instance = found;
    return found;
}

void kx_ObjectPooling::Awake() {
    // The first live pool keeps the cache; a later one still builds its own rings.
    if (!g_instance->get()) *g_instance = this;
    RegisterPools();
}

void kx_ObjectPooling::OnDestroy() {
    if (g_instance->get() == this) g_instance->reset();
}

engine::GameObject* kx_ObjectPooling::makeCopy(const Pool& pool) {
    engine::GameObject* copy = world().scenes().instantiate(pool.prefab, transform().position(),
                                                            transform().rotation(), &transform());
    if (copy) copy->SetActive(false);
    return copy;
}

void kx_ObjectPooling::RegisterPools() {
    for (const PooledPrefab& entry : pooledPrefabs) {
        // Skipping known names lets this run again after entries were added; of two entries with
        // one name, the first wins.
        const bool known = std::any_of(pools_.begin(), pools_.end(),
                                       [&](const Pool& p) { return p.name == entry.Name; });
        if (known) continue;
        if (entry.Prefab.empty()) {
            engine::Log::Warning("Can't pooled the prefab for: " + entry.Name +
                                 " because the prefab has not been assigned.");
            continue;
        }
        Pool pool{entry.Name, entry.Prefab, {}, 0};
        // At least one copy, even for a Lenght of 0 or below: Instantiate indexes the ring and
        // takes a remainder by its size.
        const int count = std::max(1, entry.Lenght);
        for (int i = 0; i < count; ++i) pool.copies.emplace_back(makeCopy(pool));
        pools_.push_back(std::move(pool));
    }
}

engine::GameObject* kx_ObjectPooling::Instantiate(std::string_view name, engine::Vector3 position,
                                                  engine::Quaternion rotation) {
    auto it =
        std::find_if(pools_.begin(), pools_.end(), [&](const Pool& p) { return p.name == name; });
    if (it == pools_.end()) {
        engine::Log::Error(engine::Format("Object {0} has not been register for pooling.", name));
        return nullptr;
    }
    Pool& pool = *it;
    engine::Handle<engine::GameObject>& slot = pool.copies[pool.next];
    if (!slot) slot = makeCopy(pool);  // destroyed meanwhile: made again from the template
    engine::GameObject* copy = slot.get();
    // With 3 copies the slots go 0, 1, 2, 0, so a fourth request takes back the first copy even if
    // it is still in use. Stepping before the null check keeps a failed slot from holding up the
    // next call.
    pool.next = (pool.next + 1) % pool.copies.size();
    if (!copy) return nullptr;  // the template itself is gone
    // Placed before activation, so a waking copy is already at its new position.
    copy->transform().SetPositionAndRotation(position, rotation);
    copy->SetActive(true);
    return copy;
}

std::size_t kx_ObjectPooling::poolSize(std::string_view name) const {
    for (const Pool& p : pools_)
        if (p.name == name) return p.copies.size();
    return 0;
}
