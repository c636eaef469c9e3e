// The room service's msgpack wire format: values and messages encoded with msgpack-c's
// packer, decoded with WireCursor. Tagged extension types keep the value types msgpack has
// no word for: byte, long, Vector3, Quaternion, player.
#include "platform/net/wire.h"

#include <cstring>
#include <msgpack.hpp>

namespace net {

namespace {

// Turns NetValue trees and message fields into msgpack bytes and back. WireWriter appends to a
// byte vector, with packValue recursing through arrays and tables; readValue does the reverse,
// decoding into a NetValue that may already hold an earlier payload. WireReader checks a whole
// message once, after which WireItem views walk the same bytes without copying them, so the bytes
// must outlive the reader and its items. Extension payloads are little-endian, while msgpack's own
// numbers are big-endian. Both ends must agree on the tag numbers below.
enum ExtType : std::int8_t {
    kExtVec3 = 1,
    kExtQuat = 2,
    kExtPlayer = 3,
    kExtByte = 4,
    kExtLong = 5
};

// Gives msgpack::packer the write member it expects of a stream. It holds a pointer, so everything
// written lands in the caller's vector.
struct VectorSink {
    std::vector<std::uint8_t>* out;
    void write(const char* data, std::size_t n) {
        out->insert(out->end(), reinterpret_cast<const std::uint8_t*>(data),
                    reinterpret_cast<const std::uint8_t*>(data) + n);
    }
};

using Packer = msgpack::packer<VectorSink>;

// Writes n floats as 4 * n bytes, lowest byte first whatever the host's byte order; floatAt is the
// inverse. 1.0f has the bits 0x3f800000 and is stored as 00 00 80 3f.
void putFloats(std::uint8_t* dst, const float* src, int n) {
    for (int k = 0; k < n; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &src[k], 4);
        for (int b = 0; b < 4; ++b) dst[k * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
}

// msgpack-c packs a float with an integral value as an integer; the type is part of what
// we carry (typed call arguments), so floats are written by hand in their own format.
void packFloat32(Packer& pk, VectorSink& sink, float f) {
    (void)pk;
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    // 0xca is msgpack's float32 marker, and the number follows with its highest byte first: 1.0f
    // becomes ca 3f 80 00 00.
    const char b[5] = {char(0xca), char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
    sink.write(b, 5);
}

// Like packFloat32, but with the float64 marker 0xcb and eight bytes. The shift runs from 56 down
// to 0, so the highest byte comes first.
void packFloat64(Packer& pk, VectorSink& sink, double d) {
    (void)pk;
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char b[9];
    b[0] = char(0xcb);
    for (int k = 0; k < 8; ++k) b[1 + k] = char(bits >> (56 - 8 * k));
    sink.write(b, 9);
}

// The length goes into the header ahead of the body, so n must be exactly the number of bytes at
// data. readExtValue refuses a known type with another length.
void packExt(Packer& pk, std::int8_t type, const std::uint8_t* data, std::uint32_t n) {
    pk.pack_ext(n, type);
    pk.pack_ext_body(reinterpret_cast<const char*>(data), n);
}

// Appends exactly one msgpack object for each value, containers included. The counts written in
// array and map headers depend on that.
void packValue(Packer& pk, VectorSink& sink, const NetValue& v) {
    using T = NetValue::Type;
    switch (v.type()) {
        case T::Null:
            pk.pack_nil();
            break;
        case T::Bool:
            *v.get<bool>() ? pk.pack_true() : pk.pack_false();
            break;
        // A plain msgpack integer would come back as an Int, and a handler with a byte parameter
        // would then refuse it.
        case T::Byte: {
            std::uint8_t b = *v.get<std::uint8_t>();
            packExt(pk, kExtByte, &b, 1);
            break;
        }
        case T::Int:
            // Packed in the shortest form that holds the number; readValue turns it back into an
            // Int whatever width was used.
            pk.pack_int32(*v.get<std::int32_t>());
            break;
        // Written at its full eight bytes even when small: a long 7 sent as a plain integer would
        // be decoded as an Int. The unsigned copy keeps the bits of negative numbers for the
        // shifts.
        case T::Long: {
            std::uint64_t l = static_cast<std::uint64_t>(*v.get<std::int64_t>());
            std::uint8_t b[8];
            for (int k = 0; k < 8; ++k) b[k] = static_cast<std::uint8_t>(l >> (8 * k));
            packExt(pk, kExtLong, b, 8);
            break;
        }
        case T::Float:
            packFloat32(pk, sink, *v.get<float>());
            break;
        case T::Double:
            packFloat64(pk, sink, *v.get<double>());
            break;
        case T::String: {
            const auto& s = *v.get<std::string>();
            pk.pack_str(static_cast<std::uint32_t>(s.size()));
            pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
            break;
        }
        case T::Vector3: {
            auto p = *v.get<Vec3>();
            float f[3] = {p.x, p.y, p.z};
            std::uint8_t b[12];
            putFloats(b, f, 3);
            packExt(pk, kExtVec3, b, 12);
            break;
        }
        case T::Quaternion: {
            auto q = *v.get<Quat>();
            float f[4] = {q.x, q.y, q.z, q.w};
            std::uint8_t b[16];
            putFloats(b, f, 4);
            packExt(pk, kExtQuat, b, 16);
            break;
        }
        case T::Array: {
            const auto& a = *v.get<NetValue::Array>();
            pk.pack_array(static_cast<std::uint32_t>(a.size()));
            for (const auto& e : a) packValue(pk, sink, e);
            break;
        }
        case T::Bytes: {
            const auto& b = *v.get<NetValue::Bytes>();
            pk.pack_bin(static_cast<std::uint32_t>(b.size()));
            pk.pack_bin_body(reinterpret_cast<const char*>(b.data()),
                             static_cast<std::uint32_t>(b.size()));
            break;
        }
        case T::Player: {
            // Unsigned for the shifts; readExtValue casts back, so a negative actor number
            // survives the trip.
            auto a = static_cast<std::uint32_t>(v.get<PlayerRef>()->actor);
            std::uint8_t b[4];
            for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(a >> (8 * k));
            packExt(pk, kExtPlayer, b, 4);
            break;
        }
        case T::Table: {
            const auto& t = *v.get<NetTable>();
            pk.pack_map(static_cast<std::uint32_t>(t.size()));
            // The stable key order lets readTable decode a repeated payload over the previous one.
            for (const auto& [k, e] : t) {
                pk.pack_str(static_cast<std::uint32_t>(k.size()));
                pk.pack_str_body(k.data(), static_cast<std::uint32_t>(k.size()));
                packValue(pk, sink, e);
            }
            break;
        }
    }
}

}  // namespace

// --- WireWriter -------------------------------------------------------------------------

#define KORVO_PACKER        \
    VectorSink sink{&out_}; \
    Packer pk(sink)

// Writes only the header. The caller must follow it with exactly n values, or a reader will take
// later fields for elements of this array.
WireWriter& WireWriter::array(std::uint32_t n) {
    KORVO_PACKER;
    pk.pack_array(n);
    return *this;
}
// Here n counts pairs, so 2 * n objects must follow, each key before its value.
WireWriter& WireWriter::map(std::uint32_t n) {
    KORVO_PACKER;
    pk.pack_map(n);
    return *this;
}
WireWriter& WireWriter::nil() {
    KORVO_PACKER;
    pk.pack_nil();
    return *this;
}
WireWriter& WireWriter::boolean(bool v) {
    KORVO_PACKER;
    v ? pk.pack_true() : pk.pack_false();
    return *this;
}
// The packer picks the shortest encoding: 5 takes one byte, 300 takes three. Readers must
// therefore not count on a fixed width.
WireWriter& WireWriter::u(std::uint64_t v) {
    KORVO_PACKER;
    pk.pack_uint64(v);
    return *this;
}
WireWriter& WireWriter::i(std::int64_t v) {
    KORVO_PACKER;
    pk.pack_int64(v);
    return *this;
}
// Goes through packFloat32 so that 2.0f stays a float on the wire instead of turning into an
// integer.
WireWriter& WireWriter::f32(float v) {
    KORVO_PACKER;
    packFloat32(pk, sink, v);
    return *this;
}
WireWriter& WireWriter::str(std::string_view v) {
    KORVO_PACKER;
    pk.pack_str(static_cast<std::uint32_t>(v.size()));
    pk.pack_str_body(v.data(), static_cast<std::uint32_t>(v.size()));
    return *this;
}
WireWriter& WireWriter::bin(std::span<const std::uint8_t> v) {
    KORVO_PACKER;
    pk.pack_bin(static_cast<std::uint32_t>(v.size()));
    pk.pack_bin_body(reinterpret_cast<const char*>(v.data()), static_cast<std::uint32_t>(v.size()));
    return *this;
}
WireWriter& WireWriter::value(const NetValue& v) {
    KORVO_PACKER;
    packValue(pk, sink, v);
    return *this;
}
// The same bytes as value() with an array holding these elements, without building a NetValue
// first.
WireWriter& WireWriter::values(const NetArray& a) {
    KORVO_PACKER;
    pk.pack_array(static_cast<std::uint32_t>(a.size()));
    for (const auto& e : a) packValue(pk, sink, e);
    return *this;
}
WireWriter& WireWriter::table(const NetTable& t) {
    KORVO_PACKER;
    pk.pack_map(static_cast<std::uint32_t>(t.size()));
    for (const auto& [k, e] : t) {
        pk.pack_str(static_cast<std::uint32_t>(k.size()));
        pk.pack_str_body(k.data(), static_cast<std::uint32_t>(k.size()));
        packValue(pk, sink, e);
    }
    return *this;
}
// Header and strings are separate calls that each append to the same vector, so their order here
// is the order on the wire.
WireWriter& WireWriter::strings(const std::vector<std::string>& v) {
    array(static_cast<std::uint32_t>(v.size()));
    for (const auto& s : v) str(s);
    return *this;
}

#undef KORVO_PACKER

// --- reading values ---------------------------------------------------------------------

namespace {

float floatAt(const std::uint8_t* p) {
    std::uint32_t bits = 0;
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would not fit after moving 24 places.
    for (int b = 0; b < 4; ++b) bits |= std::uint32_t(p[b]) << (8 * b);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Takes at most 8 bytes. The bytes 2c 01 00 00 give 0x2c + (0x01 << 8) = 300.
std::uint64_t littleEndian(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) v |= std::uint64_t(p[k]) << (8 * k);
    return v;
}

// Each type checks its exact length before touching the bytes. On a wrong length or unknown type
// it returns false with `into` unchanged, which makes the enclosing value fail as well.
bool readExtValue(const WireCursor::Ext& e, NetValue& into) {
    const std::uint8_t* p = e.data.data();
    const std::size_t n = e.data.size();
    switch (e.type) {
        case kExtVec3:
            if (n != 12) return false;
            into.ensure<Vec3>() = Vec3{floatAt(p), floatAt(p + 4), floatAt(p + 8)};
            return true;
        case kExtQuat:
            if (n != 16) return false;
            into.ensure<Quat>() = Quat{floatAt(p), floatAt(p + 4), floatAt(p + 8), floatAt(p + 12)};
            return true;
        case kExtPlayer:
            if (n != 4) return false;
            into.ensure<PlayerRef>() =
                PlayerRef{static_cast<ActorNumber>(static_cast<std::uint32_t>(littleEndian(p, 4)))};
            return true;
        case kExtByte:
            if (n != 1) return false;
            into.ensure<std::uint8_t>() = p[0];
            return true;
        case kExtLong:
            if (n != 8) return false;
            into.ensure<std::int64_t>() = static_cast<std::int64_t>(littleEndian(p, 8));
            return true;
        default:
            return false;
    }
}

// A table decoded into the one it replaces: when the keys are the same ones in the same
// order (the same kind of payload again; tables are written in key order), every value is
// decoded in place; otherwise the table is rebuilt.
bool readTable(WireCursor& c, std::uint32_t n, NetTable& into, std::size_t depth) {
    if (into.size() == n) {
        // A copy of the cursor marks the first key, so that a mismatch found halfway can start
        // over.
        const WireCursor start = c;
        bool same = true;
        auto it = into.begin();
        for (std::uint32_t k = 0; k < n && same; ++k, ++it) {
            auto key = c.readStr();
            if (!key) return false;
            // With a and b stored and a and c arriving, a is decoded in place, c differs, and the
            // rebuild below reads both again from the start.
            if (it->first != *key) {
                same = false;
                break;
            }
            if (!readValue(c, it->second, depth)) return false;
        }
        if (same) return true;
        c = start;
    }
    into.clear();
    for (std::uint32_t k = 0; k < n; ++k) {
        auto key = c.readStr();
        if (!key) return false;
        NetValue v;
        if (!readValue(c, v, depth)) return false;
        // A key that occurs twice keeps its last value, so the table can end up with fewer than n
        // entries.
        into.insert_or_assign(std::string(*key), std::move(v));
    }
    return true;
}

}  // namespace

// Decodes one value and leaves the cursor behind it. False means truncated, malformed or
// unrepresentable input; `into` may then be partly overwritten and should not be used. maxDepth
// counts nested arrays and maps: a number passes with 0, [1] needs 1 and [[1]] needs 2.
bool readValue(WireCursor& c, NetValue& into, std::size_t maxDepth) {
    using K = WireCursor::Kind;
    switch (c.peek()) {
        case K::End:
        case K::Invalid:
            return false;
        case K::Nil:
            c.readNil();
            into = NetValue();
            return true;
        case K::Bool:
            into.ensure<bool>() = *c.readBool();
            return true;
        case K::Uint: {
            auto u = c.readUint();
            // NetValue's widest integer is a signed 64-bit one, so larger unsigned numbers are
            // refused rather than wrapped to negative ones.
            if (!u || *u > 0x7fffffffffffffffull) return false;
            // The size of the number picks the type: 2147483647 becomes an Int, 2147483648 a Long.
            if (*u <= 0x7fffffffu)
                into.ensure<std::int32_t>() = static_cast<std::int32_t>(*u);
            else
                into.ensure<std::int64_t>() = static_cast<std::int64_t>(*u);
            return true;
        }
        case K::Int: {
            auto i = c.readInt();
            if (!i) return false;
            if (*i >= -0x7fffffffll - 1)
                into.ensure<std::int32_t>() = static_cast<std::int32_t>(*i);
            else
                into.ensure<std::int64_t>() = *i;
            return true;
        }
        case K::Float32: {
            auto f = c.readFloat32();
            if (!f) return false;
            into.ensure<float>() = *f;
            return true;
        }
        case K::Float64: {
            auto d = c.readFloat64();
            if (!d) return false;
            into.ensure<double>() = *d;
            return true;
        }
        case K::Str: {
            auto s = c.readStr();
            if (!s) return false;
            into.ensure<std::string>().assign(s->data(), s->size());
            return true;
        }
        case K::Bin: {
            auto b = c.readBin();
            if (!b) return false;
            into.ensure<NetValue::Bytes>().assign(b->begin(), b->end());
            return true;
        }
        case K::Ext: {
            auto e = c.readExt();
            // Both steps can fail: the extension may be cut short, or its type or length may be
            // one readExtValue does not know.
            return e && readExtValue(*e, into);
        }
        case K::Array: {
            if (maxDepth == 0) return false;
            auto n = c.readArray();
            if (!n) return false;
            auto& a = into.ensure<NetArray>();
            // Elements kept by the resize are decoded over, and surplus ones from a longer earlier
            // array are dropped.
            a.resize(*n);
            for (auto& e : a)
                if (!readValue(c, e, maxDepth - 1)) return false;
            return true;
        }
        case K::Map: {
            if (maxDepth == 0) return false;
            auto n = c.readMap();
            return n && readTable(c, *n, into.ensure<NetTable>(), maxDepth - 1);
        }
    }
    return false;
}

// Nil counts as an empty table, even at depth 0. A real map uses up one level itself, so its
// values get maxDepth - 1, just as in readValue.
bool readTable(WireCursor& c, NetTable& into, std::size_t maxDepth) {
    if (c.readNil()) {
        into.clear();
        return true;
    }
    if (maxDepth == 0) return false;
    auto n = c.readMap();
    return n && readTable(c, *n, into, maxDepth - 1);
}

// Puts the cursor back when the next value is something else, because readExt may already have
// stepped over a different extension. The caller can then try another read at the same place.
std::optional<Vec3> readVec3(WireCursor& c) {
    const WireCursor start = c;
    auto e = c.readExt();
    if (!e || e->type != kExtVec3 || e->data.size() != 12) {
        c = start;
        return std::nullopt;
    }
    const std::uint8_t* p = e->data.data();
    return Vec3{floatAt(p), floatAt(p + 4), floatAt(p + 8)};
}

std::optional<Quat> readQuat(WireCursor& c) {
    const WireCursor start = c;
    auto e = c.readExt();
    if (!e || e->type != kExtQuat || e->data.size() != 16) {
        // As in readVec3, a value of another type or length stays unread.
        c = start;
        return std::nullopt;
    }
    const std::uint8_t* p = e->data.data();
    return Quat{floatAt(p), floatAt(p + 4), floatAt(p + 8), floatAt(p + 12)};
}

bool decodeValueInto(std::span<const std::uint8_t> bytes, NetValue& into, std::size_t maxDepth) {
    WireCursor c(bytes);
    // Bytes left after the value count as failure, although `into` has been filled by then; rely
    // on the result, not on the contents.
    return readValue(c, into, maxDepth) && c.atEnd();
}

// Steps over one value without building it. Only the structure is checked, so an extension type
// that readExtValue refuses can still pass.
bool isWellFormed(std::span<const std::uint8_t> bytes, std::size_t maxDepth) {
    WireCursor c(bytes);
    return c.skip(maxDepth) && c.atEnd();
}

std::vector<std::uint8_t> encodeValue(const NetValue& v) {
    std::vector<std::uint8_t> out;
    WireWriter(out).value(v);
    return out;
}

// Decodes into a fresh value, so a failure hands back nothing half-written.
std::optional<NetValue> decodeValue(std::span<const std::uint8_t> bytes, std::size_t maxDepth) {
    NetValue v;
    if (!decodeValueInto(bytes, v, maxDepth)) return std::nullopt;
    return v;
}

// --- WireReader and WireItem -------------------------------------------------------------

namespace {
// Items come from a message already checked whole, so walking it needs no depth limit.
constexpr std::size_t kChecked = ~std::size_t(0);
}  // namespace

// Keeps a view of the bytes, not a copy. The reader can be used again; items from an earlier
// message still point into that message's bytes.
bool WireReader::parse(std::span<const std::uint8_t> bytes, std::size_t maxDepth) {
    bytes_ = bytes;
    ok_ = isWellFormed(bytes, maxDepth);
    return ok_;
}

// After a failed parse this is an empty item. Indexing an empty item gives another empty one and
// its accessors return null, so a chain such as root()[2][0].asStr() needs just one check at the
// end.
WireItem WireReader::root() const {
    return ok_ ? WireItem(bytes_.data(), bytes_.data() + bytes_.size()) : WireItem();
}

// Works on a fresh cursor, as the other accessors do, so looking at an item never moves it.
bool WireItem::isNil() const { return p_ && cursor().peek() == WireCursor::Kind::Nil; }
bool WireItem::isArray() const { return p_ && cursor().peek() == WireCursor::Kind::Array; }

std::uint32_t WireItem::size() const {
    if (!p_) return 0;
    auto c = cursor();
    // Relies on a failed readArray leaving the cursor in place for readMap. A map's size is its
    // number of pairs.
    if (auto n = c.readArray()) return *n;
    if (auto n = c.readMap()) return *n;
    return 0;
}

// Elements vary in length, so reaching number i means skipping the i before it; a loop over a long
// array by index takes quadratic time. Maps, and indexes past the end, give an empty item.
WireItem WireItem::operator[](std::uint32_t i) const {
    if (!p_) return WireItem();
    auto c = cursor();
    auto n = c.readArray();
    if (!n || i >= *n) return WireItem();
    for (std::uint32_t k = 0; k < i; ++k)
        if (!c.skip(kChecked)) return WireItem();
    return WireItem(c.position(), end_);
}

std::optional<std::uint64_t> WireItem::asUint() const {
    if (!p_) return std::nullopt;
    return cursor().readUint();
}

std::optional<std::int64_t> WireItem::asInt() const {
    if (!p_) return std::nullopt;
    return cursor().readInt();
}

std::optional<bool> WireItem::asBool() const {
    if (!p_) return std::nullopt;
    return cursor().readBool();
}

// Accepts any numeric form, since a msgpack packer may send 2.0 as the integer 2. Doubles and
// large integers lose precision when narrowed to float.
std::optional<float> WireItem::asFloat() const {
    if (!p_) return std::nullopt;
    auto c = cursor();
    if (auto f = c.readFloat32()) return *f;
    if (auto d = c.readFloat64()) return static_cast<float>(*d);
    if (auto i = asInt()) return static_cast<float>(*i);
    return std::nullopt;
}

// The view points into the message, so copy the text if it must outlive those bytes.
std::optional<std::string_view> WireItem::asStr() const {
    if (!p_) return std::nullopt;
    return cursor().readStr();
}

std::optional<std::span<const std::uint8_t>> WireItem::asBin() const {
    if (!p_) return std::nullopt;
    return cursor().readBin();
}

// Can fail even in a checked message: an unknown extension type or an unsigned number above the
// signed 64-bit range has no NetValue.
std::optional<NetValue> WireItem::asValue() const {
    if (!p_) return std::nullopt;
    auto c = cursor();
    NetValue v;
    if (!readValue(c, v, kChecked)) return std::nullopt;
    return v;
}

std::optional<NetTable> WireItem::asTable() const {
    if (!p_) return std::nullopt;
    auto kind = cursor().peek();
    // Nil reads as an empty table, as in readTable, while an empty item or another type gives
    // null.
    if (kind == WireCursor::Kind::Nil) return NetTable{};
    if (kind != WireCursor::Kind::Map) return std::nullopt;
    auto v = asValue();
    if (!v) return std::nullopt;
    // v is a local copy, so its table can be moved out rather than copied again.
    return std::move(*v->get<NetTable>());
}

std::optional<std::vector<std::string>> WireItem::asStrings() const {
    if (!isArray()) return std::nullopt;
    std::vector<std::string> out;
    // One cursor runs through the whole array, which avoids the repeated skipping that operator[]
    // would do.
    auto c = cursor();
    auto n = c.readArray();
    out.reserve(*n);
    for (std::uint32_t k = 0; k < *n; ++k) {
        auto s = c.readStr();
        // A single element that is not a string voids the whole list, so callers never get a
        // shortened one.
        if (!s) return std::nullopt;
        out.emplace_back(*s);
    }
    return out;
}

}  // namespace net
