// Per-world storage for what game code treats as static (event lists, Instance caches,
// counters): one copy per World, created on first use, reached through World::current().
#pragma once

#include <cstddef>
#include <memory>

namespace engine {

namespace detail {
std::size_t nextWorldLocalSlot();
std::shared_ptr<void>& worldLocalSlot(std::size_t slot);
}  // namespace detail

template <class T>
class WorldLocal {
  public:
    WorldLocal() : slot_(detail::nextWorldLocalSlot()) {}
    WorldLocal(const WorldLocal&) = delete;
    WorldLocal& operator=(const WorldLocal&) = delete;

    T& get() const {
        std::shared_ptr<void>& p = detail::worldLocalSlot(slot_);
        if (!p) p = std::make_shared<T>();
        return *static_cast<T*>(p.get());
    }
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }

  private:
    std::size_t slot_;
};

}  // namespace engine
