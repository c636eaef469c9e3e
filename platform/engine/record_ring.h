// The latest records of something, oldest first, up to a fixed count: what audio sources and
// animators remember for tests and korvo-sim. Past the count, a new record reuses the oldest
// one's slot (its strings keep their storage), so recording allocates nothing once every
// slot has been used.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace engine {

template <class T, std::size_t N>
class RecordRing {
  public:
    static_assert(N > 0);

    // The slot of a new newest record, to be filled by the caller (it holds an old record's
    // values once the ring is full).
    T& push() {
        if (slots_.size() < N) {
            slots_.emplace_back();
            ++size_;
            return slots_.back();
        }
        T& slot = slots_[head_];
        head_ = (head_ + 1) % N;
        return slot;
    }
    void push_back(const T& value) { push() = value; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The i-th oldest record.
    const T& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size_ - 1]; }
    void clear() {
        slots_.clear();
        head_ = size_ = 0;
    }

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator() = default;
        const_iterator(const RecordRing* ring, std::size_t i) : ring_(ring), i_(i) {}
        reference operator*() const { return (*ring_)[i_]; }
        pointer operator->() const { return &(*ring_)[i_]; }
        reference operator[](difference_type n) const { return (*ring_)[i_ + n]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator t = *this;
            ++i_;
            return t;
        }
        const_iterator& operator--() {
            --i_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator t = *this;
            --i_;
            return t;
        }
        const_iterator& operator+=(difference_type n) {
            i_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            i_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const_iterator a, const_iterator b) { return a.i_ == b.i_; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.i_ <=> b.i_; }

      private:
        const RecordRing* ring_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

  private:
    std::vector<T> slots_;
    std::size_t head_ = 0;  // the oldest slot once full
    std::size_t size_ = 0;
};

}  // namespace engine
