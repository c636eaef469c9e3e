// Reading and writing the room service's msgpack wire format without exposing msgpack:
// WireWriter appends to a reusable byte buffer, readValue decodes values in place, and
// WireReader walks one message by index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net_value.h"
#include "platform/net/wire_cursor.h"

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
    WireWriter& values(const NetArray& a);  // as value(NetValue(a)), without the copy
    WireWriter& table(const NetTable& t);
    WireWriter& strings(const std::vector<std::string>& v);
    WireWriter& vec3(Vec3 v) { return value(NetValue(v)); }
    WireWriter& quat(Quat v) { return value(NetValue(v)); }

    std::vector<std::uint8_t>& buffer() { return out_; }

  private:
    std::vector<std::uint8_t>& out_;
};

// One element of a parsed message. Every accessor is safe on any element: a missing or
// mistyped element reads as "not there" so a hostile peer cannot crash the reader. Reading
// by index walks the message from the front: meant for tests and tools; the service
// itself decodes whole messages into typed records (messages.h).
class WireItem {
  public:
    WireItem() = default;
    bool present() const { return p_ != nullptr; }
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

  private:
    friend class WireReader;
    WireItem(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}
    WireCursor cursor() const { return WireCursor({p_, static_cast<std::size_t>(end_ - p_)}); }

    const std::uint8_t* p_ = nullptr;  // the element's first byte, inside the parsed bytes
    const std::uint8_t* end_ = nullptr;
};

class WireReader {
  public:
    // Checks one message; false when `bytes` is not exactly one well-formed value within
    // the nesting depth. The items read from it point into `bytes`, which must outlive them.
    bool parse(std::span<const std::uint8_t> bytes, std::size_t maxDepth = 16);
    WireItem root() const;

  private:
    std::span<const std::uint8_t> bytes_;
    bool ok_ = false;
};

// True when `bytes` is exactly one well-formed value nested at most `maxDepth` deep;
// checks without building anything (the server validates payloads it relays this way).
bool isWellFormed(std::span<const std::uint8_t> bytes, std::size_t maxDepth);

// Reads one value into `into`, reusing what `into` holds: a string, array or table of the
// same shape keeps its storage, so the same kind of payload decoded again and again
// allocates nothing. False (and `into` left in any state) when the value is malformed or
// nests deeper than `maxDepth` containers.
bool readValue(WireCursor& cursor, NetValue& into, std::size_t maxDepth);
bool decodeValueInto(std::span<const std::uint8_t> bytes, NetValue& into,
                     std::size_t maxDepth = 16);
// A table (a map with string keys; nil reads as empty) read into `into` the same way.
bool readTable(WireCursor& cursor, NetTable& into, std::size_t maxDepth);
// The extension values messages carry as fields of their own.
std::optional<Vec3> readVec3(WireCursor& cursor);
std::optional<Quat> readQuat(WireCursor& cursor);

// Whole-value helpers for payloads carried as opaque bytes.
std::vector<std::uint8_t> encodeValue(const NetValue& v);
std::optional<NetValue> decodeValue(std::span<const std::uint8_t> bytes, std::size_t maxDepth = 16);

}  // namespace net
