// Reading and writing the room service's msgpack wire format without exposing msgpack:
// WireWriter appends to a reusable byte buffer, WireReader walks one decoded message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net_value.h"

namespace net {

class WireWriter {
  public:
    explicit WireWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    WireWriter& array(std::uint32_t n);
    WireWriter& map(std::uint32_t n);
    WireWriter& nil();
    WireWriter& boolean(bool v);
    WireWriter& u(std::uint64_t v);
    WireWriter& i(std::int64_t v);
    WireWriter& f32(float v);
    WireWriter& str(std::string_view v);
    WireWriter& bin(std::span<const std::uint8_t> v);
    WireWriter& value(const NetValue& v);
    WireWriter& table(const NetTable& t);
    WireWriter& strings(const std::vector<std::string>& v);
    WireWriter& vec3(Vec3 v) { return value(NetValue(v)); }
    WireWriter& quat(Quat v) { return value(NetValue(v)); }

    std::vector<std::uint8_t>& buffer() { return out_; }

  private:
    std::vector<std::uint8_t>& out_;
};

// One element of a decoded message. Every accessor is safe on any element: a missing or
// mistyped element reads as "not there" so a hostile peer cannot crash the reader.
class WireItem {
  public:
    WireItem() = default;
    bool present() const { return obj_ != nullptr; }
    bool isNil() const;
    bool isArray() const;
    std::uint32_t size() const;                  // elements of an array or a map, else 0
    WireItem operator[](std::uint32_t i) const;  // array element, or absent
    std::optional<std::uint64_t> asUint() const;
    std::optional<std::int64_t> asInt() const;
    std::optional<bool> asBool() const;
    std::optional<float> asFloat() const;
    std::optional<std::string_view> asStr() const;
    std::optional<std::span<const std::uint8_t>> asBin() const;
    std::optional<NetValue> asValue() const;
    std::optional<NetTable> asTable() const;  // a map with string keys (nil reads as empty)
    std::optional<std::vector<std::string>> asStrings() const;

    explicit WireItem(const void* obj) : obj_(obj) {}

  private:
    const void* obj_ = nullptr;  // a msgpack object inside the owning reader's zone
};

class WireReader {
  public:
    // Decodes one message; false when `bytes` is not exactly one well-formed value within
    // the limits (nesting depth, element counts).
    bool parse(std::span<const std::uint8_t> bytes, std::size_t maxDepth = 16);
    WireItem root() const;

    WireReader();
    ~WireReader();
    WireReader(const WireReader&) = delete;
    WireReader& operator=(const WireReader&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when `bytes` is exactly one well-formed value nested at most `maxDepth` deep;
// checks without building anything (the server validates payloads it relays this way).
bool isWellFormed(std::span<const std::uint8_t> bytes, std::size_t maxDepth);

// Whole-value helpers for payloads carried as opaque bytes.
std::vector<std::uint8_t> encodeValue(const NetValue& v);
std::optional<NetValue> decodeValue(std::span<const std::uint8_t> bytes, std::size_t maxDepth = 16);

}  // namespace net
