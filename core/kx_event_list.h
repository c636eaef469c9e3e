// A multicast list of callbacks and its per-world form. A raise delivers to the list as it
// stood when the raise began: listeners removed meanwhile still hear that raise, listeners
// added meanwhile do not. Raising allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kx_delegate.h"
#include "platform/engine/world_local.h"

template <class... Args>
class kx_EventList {
  public:
    using Callback = kx_Delegate<Args...>;

    void Add(const Callback& callback) {
        if (callback) entries_.push_back({callback, 0});
    }
    // Removes the most recent subscription of that callback; a callback that is not in
    // the list is ignored.
    void Remove(const Callback& callback) {
        for (std::size_t i = entries_.size(); i-- > 0;) {
            Entry& e = entries_[i];
            if (e.removed != 0 || !(e.callback == callback)) continue;
            if (raising_ > 0) {
                e.removed = ++sequence_;
                dirty_ = true;
            } else {
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return;
        }
    }
    kx_EventList& operator+=(const Callback& c) {
        Add(c);
        return *this;
    }
    kx_EventList& operator-=(const Callback& c) {
        Remove(c);
        return *this;
    }

    // Calls every callback in subscription order. An exception from one callback stops
    // the delivery to the ones behind it and leaves the list consistent.
    void Invoke(Args... args) {
        if (entries_.empty()) return;
        const std::uint64_t raise = ++sequence_;
        const std::size_t count = entries_.size();  // later additions are not part of this raise
        ++raising_;
        struct Finish {
            kx_EventList* list;
            ~Finish() {
                if (--list->raising_ == 0 && list->dirty_) list->compact();
            }
        } finish{this};
        for (std::size_t i = 0; i < count; ++i) {
            const Entry& e = entries_[i];
            if (e.removed != 0 && e.removed < raise) continue;  // gone before this raise began
            if (!e.callback.alive()) continue;
            // The callback may subscribe and grow the vector: call through a copy of the
            // entry's parts, never through a reference into it.
            const Callback callback = e.callback;
            callback(args...);
        }
    }

    bool empty() const { return count() == 0; }
    std::size_t count() const {
        std::size_t n = 0;
        for (const Entry& e : entries_) n += (e.removed == 0) ? 1 : 0;
        return n;
    }
    void Clear() {
        if (raising_ > 0) {
            for (Entry& e : entries_)
                if (e.removed == 0) e.removed = ++sequence_;
            dirty_ = true;
        } else {
            entries_.clear();
        }
    }
    // Room for this many listeners, so that subscribing during play does not allocate.
    void Reserve(std::size_t n) { entries_.reserve(n); }

  private:
    struct Entry {
        Callback callback;
        std::uint64_t removed;  // 0 while subscribed, else when it was removed
    };
    void compact() {
        std::erase_if(entries_, [](const Entry& e) { return e.removed != 0; });
        dirty_ = false;
    }

    std::vector<Entry> entries_;
    std::uint64_t sequence_ = 0;
    int raising_ = 0;
    bool dirty_ = false;
};

// One list per world, for the event lists game code treats as static.
template <class... Args>
class kx_WorldEvent {
  public:
    using Callback = kx_Delegate<Args...>;

    kx_EventList<Args...>& list() const { return lists_.get(); }
    kx_WorldEvent& operator+=(const Callback& c) {
        list().Add(c);
        return *this;
    }
    kx_WorldEvent& operator-=(const Callback& c) {
        list().Remove(c);
        return *this;
    }
    void Invoke(Args... args) const { list().Invoke(args...); }
    void operator()(Args... args) const { list().Invoke(args...); }
    bool empty() const { return list().empty(); }
    std::size_t count() const { return list().count(); }
    void Clear() const { list().Clear(); }

  private:
    engine::WorldLocal<kx_EventList<Args...>> lists_;
};
