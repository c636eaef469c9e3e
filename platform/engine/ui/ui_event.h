// The events widgets raise (onClick, onValueChanged, onEndEdit ...): listeners added and
// removed by id, called in the order they were added. A raise delivers to the listeners
// present when it began, so a listener may remove itself or others while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine::ui {

struct ListenerId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const ListenerId&) const = default;
};

template <class... Args>
class UiEvent {
  public:
    using Listener = std::function<void(Args...)>;

    ListenerId AddListener(Listener fn) {
        if (!fn) return {};
        ListenerId id{++lastId_};
        listeners_.push_back({id, std::move(fn), false});
        return id;
    }
    void RemoveListener(ListenerId id) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (it->id != id || it->removed) continue;
            if (raising_ > 0) {
                it->removed = true;
            } else {
                listeners_.erase(it);
            }
            return;
        }
    }
    void RemoveAllListeners() {
        if (raising_ > 0) {
            for (auto& l : listeners_) l.removed = true;
        } else {
            listeners_.clear();
        }
    }
    void Invoke(Args... args) {
        const std::size_t count = listeners_.size();
        ++raising_;
        struct Finish {
            UiEvent* e;
            ~Finish() {
                if (--e->raising_ == 0)
                    std::erase_if(e->listeners_, [](const Entry& l) { return l.removed; });
            }
        } finish{this};
        for (std::size_t i = 0; i < count; ++i) {
            Listener fn = listeners_[i].fn;  // the vector may grow during the call
            fn(args...);
        }
    }
    std::size_t listenerCount() const {
        std::size_t n = 0;
        for (const auto& l : listeners_) n += l.removed ? 0 : 1;
        return n;
    }

  private:
    struct Entry {
        ListenerId id;
        Listener fn;
        bool removed;
    };
    std::vector<Entry> listeners_;
    std::uint64_t lastId_ = 0;
    int raising_ = 0;
};

}  // namespace engine::ui
