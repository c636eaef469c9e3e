// The field holders of the room service's typed messages: what a decoded message keeps of
// a table or a list (storage reused from one message to the next), or, when a message is
// being encoded, the sender's own table or list it points at, so nothing is copied.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net_value.h"

namespace net::msg {

// A table field. Decoding fills the field's own table in place; encoding writes the table
// given to `refer`. "table or nil" fields also say whether they were nil.
class TableField {
  public:
    TableField() = default;
    TableField(const NetTable& t) : ref_(&t), nil_(false) {}
    const NetTable& get() const { return ref_ ? *ref_ : own_; }
    const NetTable& operator*() const { return get(); }
    const NetTable* operator->() const { return &get(); }
    void refer(const NetTable& t) {
        ref_ = &t;
        nil_ = false;
    }
    bool isNil() const { return nil_; }
    void setNil() {
        ref_ = nullptr;
        own_.clear();
        nil_ = true;
        tooLarge_ = false;
    }
    // A table over the decoder's limits is stepped over unread: it reads as empty, and
    // the receiver refuses what carried it.
    bool tooLarge() const { return tooLarge_; }
    void setTooLarge() {
        decodeTarget().clear();
        tooLarge_ = true;
    }
    // The decoder's side: the table to decode into, kept from the last message.
    NetTable& decodeTarget() {
        ref_ = nullptr;
        nil_ = false;
        tooLarge_ = false;
        return own_;
    }
    // Hands the decoded table over (to keep it) and takes the caller's old one back as
    // storage for the next message.
    void swapInto(NetTable& keeper) {
        ref_ = nullptr;
        own_.swap(keeper);
    }

  private:
    NetTable own_;
    const NetTable* ref_ = nullptr;
    bool nil_ = true;
    bool tooLarge_ = false;
};

// A list of strings: views into the message when decoded, the sender's strings when encoded.
class StringList {
  public:
    StringList() = default;
    StringList(const std::vector<std::string>& v) : ref_(&v) {}
    std::size_t size() const { return ref_ ? ref_->size() : own_.size(); }
    std::string_view operator[](std::size_t k) const { return ref_ ? (*ref_)[k] : own_[k]; }
    std::vector<std::string> toStrings() const {
        std::vector<std::string> out;
        out.reserve(size());
        for (std::size_t k = 0; k < size(); ++k) out.emplace_back((*this)[k]);
        return out;
    }
    std::vector<std::string_view>& decodeTarget() {
        ref_ = nullptr;
        own_.clear();
        return own_;
    }

  private:
    std::vector<std::string_view> own_;
    const std::vector<std::string>* ref_ = nullptr;
};

// A list of actor numbers.
class IntList {
  public:
    IntList() = default;
    IntList(std::span<const ActorNumber> v) : ref_(v), useRef_(true) {}
    std::size_t size() const { return useRef_ ? ref_.size() : own_.size(); }
    ActorNumber operator[](std::size_t k) const { return useRef_ ? ref_[k] : own_[k]; }
    std::vector<ActorNumber>& decodeTarget() {
        useRef_ = false;
        own_.clear();
        return own_;
    }

  private:
    std::vector<ActorNumber> own_;
    std::span<const ActorNumber> ref_;
    bool useRef_ = false;
};

// A list of records of one kind (actor entries, list entries, stream entries ...). Decoded
// records keep their storage from one message to the next.
template <class R>
class RecordList {
  public:
    RecordList() = default;
    RecordList(std::span<const R> v) : ref_(v), useRef_(true) {}
    std::size_t size() const { return useRef_ ? ref_.size() : count_; }
    const R& operator[](std::size_t k) const { return useRef_ ? ref_[k] : own_[k]; }
    const R* begin() const { return useRef_ ? ref_.data() : own_.data(); }
    const R* end() const { return begin() + size(); }
    // The decoder's side: `n` records to fill, reusing the ones of earlier messages.
    std::span<R> decodeTarget(std::size_t n) {
        useRef_ = false;
        if (own_.size() < n) own_.resize(n);
        count_ = n;
        return {own_.data(), n};
    }

  private:
    std::vector<R> own_;
    std::size_t count_ = 0;
    std::span<const R> ref_;
    bool useRef_ = false;
};

}  // namespace net::msg
