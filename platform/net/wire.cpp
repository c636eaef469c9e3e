// msgpack encoding of the room service's messages and values. Tagged extension types keep
// the value types msgpack has no word for: byte, long, Vector3, Quaternion, player.
#include "platform/net/wire.h"

#include <cstring>
#include <msgpack.hpp>

namespace net {

namespace {

enum ExtType : std::int8_t {
    kExtVec3 = 1,
    kExtQuat = 2,
    kExtPlayer = 3,
    kExtByte = 4,
    kExtLong = 5
};

struct VectorSink {
    std::vector<std::uint8_t>* out;
    void write(const char* data, std::size_t n) {
        out->insert(out->end(), reinterpret_cast<const std::uint8_t*>(data),
                    reinterpret_cast<const std::uint8_t*>(data) + n);
    }
};

using Packer = msgpack::packer<VectorSink>;

void putFloats(std::uint8_t* dst, const float* src, int n) {
    for (int k = 0; k < n; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &src[k], 4);
        for (int b = 0; b < 4; ++b) dst[k * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
}

float getFloat(const char* p) {
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= std::uint32_t(static_cast<std::uint8_t>(p[b])) << (8 * b);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// msgpack-c packs a float with an integral value as an integer; the type is part of what
// we carry (typed call arguments), so floats are written by hand in their own format.
void packFloat32(Packer& pk, VectorSink& sink, float f) {
    (void)pk;
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const char b[5] = {char(0xca), char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
    sink.write(b, 5);
}

void packFloat64(Packer& pk, VectorSink& sink, double d) {
    (void)pk;
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char b[9];
    b[0] = char(0xcb);
    for (int k = 0; k < 8; ++k) b[1 + k] = char(bits >> (56 - 8 * k));
    sink.write(b, 9);
}

void packExt(Packer& pk, std::int8_t type, const std::uint8_t* data, std::uint32_t n) {
    pk.pack_ext(n, type);
    pk.pack_ext_body(reinterpret_cast<const char*>(data), n);
}

void packValue(Packer& pk, VectorSink& sink, const NetValue& v) {
    using T = NetValue::Type;
    switch (v.type()) {
        case T::Null:
            pk.pack_nil();
            break;
        case T::Bool:
            *v.get<bool>() ? pk.pack_true() : pk.pack_false();
            break;
        case T::Byte: {
            std::uint8_t b = *v.get<std::uint8_t>();
            packExt(pk, kExtByte, &b, 1);
            break;
        }
        case T::Int:
            pk.pack_int32(*v.get<std::int32_t>());
            break;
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
            auto a = static_cast<std::uint32_t>(v.get<PlayerRef>()->actor);
            std::uint8_t b[4];
            for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(a >> (8 * k));
            packExt(pk, kExtPlayer, b, 4);
            break;
        }
        case T::Table: {
            const auto& t = *v.get<NetTable>();
            pk.pack_map(static_cast<std::uint32_t>(t.size()));
            for (const auto& [k, e] : t) {
                pk.pack_str(static_cast<std::uint32_t>(k.size()));
                pk.pack_str_body(k.data(), static_cast<std::uint32_t>(k.size()));
                packValue(pk, sink, e);
            }
            break;
        }
    }
}

const msgpack::object* obj(const void* p) { return static_cast<const msgpack::object*>(p); }

std::optional<NetValue> toValue(const msgpack::object& o) {
    switch (o.type) {
        case msgpack::type::NIL:
            return NetValue();
        case msgpack::type::BOOLEAN:
            return NetValue(o.via.boolean);
        case msgpack::type::POSITIVE_INTEGER:
            if (o.via.u64 <= 0x7fffffffu) return NetValue(static_cast<std::int32_t>(o.via.u64));
            if (o.via.u64 <= 0x7fffffffffffffffull)
                return NetValue(static_cast<std::int64_t>(o.via.u64));
            return std::nullopt;
        case msgpack::type::NEGATIVE_INTEGER:
            if (o.via.i64 >= -0x7fffffffll - 1)
                return NetValue(static_cast<std::int32_t>(o.via.i64));
            return NetValue(static_cast<std::int64_t>(o.via.i64));
        case msgpack::type::FLOAT32:
            return NetValue(static_cast<float>(o.via.f64));
        case msgpack::type::FLOAT64:
            return NetValue(o.via.f64);
        case msgpack::type::STR:
            return NetValue(std::string(o.via.str.ptr, o.via.str.size));
        case msgpack::type::BIN:
            return NetValue(NetValue::Bytes(
                reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr),
                reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr) + o.via.bin.size));
        case msgpack::type::ARRAY: {
            NetValue::Array a;
            a.reserve(o.via.array.size);
            for (std::uint32_t k = 0; k < o.via.array.size; ++k) {
                auto e = toValue(o.via.array.ptr[k]);
                if (!e) return std::nullopt;
                a.push_back(std::move(*e));
            }
            return NetValue(std::move(a));
        }
        case msgpack::type::MAP: {
            NetTable t;
            for (std::uint32_t k = 0; k < o.via.map.size; ++k) {
                const auto& kv = o.via.map.ptr[k];
                if (kv.key.type != msgpack::type::STR) return std::nullopt;
                auto e = toValue(kv.val);
                if (!e) return std::nullopt;
                t.insert_or_assign(std::string(kv.key.via.str.ptr, kv.key.via.str.size),
                                   std::move(*e));
            }
            return NetValue(std::move(t));
        }
        case msgpack::type::EXT: {
            const char* p = o.via.ext.data();
            std::uint32_t n = o.via.ext.size;
            switch (o.via.ext.type()) {
                case kExtVec3:
                    if (n != 12) return std::nullopt;
                    return NetValue(Vec3{getFloat(p), getFloat(p + 4), getFloat(p + 8)});
                case kExtQuat:
                    if (n != 16) return std::nullopt;
                    return NetValue(
                        Quat{getFloat(p), getFloat(p + 4), getFloat(p + 8), getFloat(p + 12)});
                case kExtPlayer: {
                    if (n != 4) return std::nullopt;
                    std::uint32_t a = 0;
                    for (int k = 0; k < 4; ++k)
                        a |= std::uint32_t(static_cast<std::uint8_t>(p[k])) << (8 * k);
                    return NetValue(PlayerRef{static_cast<ActorNumber>(a)});
                }
                case kExtByte:
                    if (n != 1) return std::nullopt;
                    return NetValue(static_cast<std::uint8_t>(p[0]));
                case kExtLong: {
                    if (n != 8) return std::nullopt;
                    std::uint64_t l = 0;
                    for (int k = 0; k < 8; ++k)
                        l |= std::uint64_t(static_cast<std::uint8_t>(p[k])) << (8 * k);
                    return NetValue(static_cast<std::int64_t>(l));
                }
                default:
                    return std::nullopt;
            }
        }
        default:
            return std::nullopt;
    }
}

struct DepthVisitor : msgpack::null_visitor {
    std::size_t depth = 0, maxDepth = 16;
    bool start_array(std::uint32_t) { return ++depth <= maxDepth; }
    bool end_array() {
        --depth;
        return true;
    }
    bool start_map(std::uint32_t) { return ++depth <= maxDepth; }
    bool end_map() {
        --depth;
        return true;
    }
};

bool referenceAll(msgpack::type::object_type, std::size_t, void*) { return true; }

}  // namespace

// --- WireWriter -------------------------------------------------------------------------

#define KORVO_PACKER        \
    VectorSink sink{&out_}; \
    Packer pk(sink)

WireWriter& WireWriter::array(std::uint32_t n) {
    KORVO_PACKER;
    pk.pack_array(n);
    return *this;
}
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
WireWriter& WireWriter::strings(const std::vector<std::string>& v) {
    array(static_cast<std::uint32_t>(v.size()));
    for (const auto& s : v) str(s);
    return *this;
}

#undef KORVO_PACKER

// --- WireItem ---------------------------------------------------------------------------

bool WireItem::isNil() const { return obj_ && obj(obj_)->type == msgpack::type::NIL; }
bool WireItem::isArray() const { return obj_ && obj(obj_)->type == msgpack::type::ARRAY; }

std::uint32_t WireItem::size() const {
    if (!obj_) return 0;
    if (obj(obj_)->type == msgpack::type::ARRAY) return obj(obj_)->via.array.size;
    if (obj(obj_)->type == msgpack::type::MAP) return obj(obj_)->via.map.size;
    return 0;
}

WireItem WireItem::operator[](std::uint32_t i) const {
    if (!isArray() || i >= obj(obj_)->via.array.size) return WireItem();
    return WireItem(&obj(obj_)->via.array.ptr[i]);
}

std::optional<std::uint64_t> WireItem::asUint() const {
    if (!obj_ || obj(obj_)->type != msgpack::type::POSITIVE_INTEGER) return std::nullopt;
    return obj(obj_)->via.u64;
}

std::optional<std::int64_t> WireItem::asInt() const {
    if (!obj_) return std::nullopt;
    const auto& o = *obj(obj_);
    if (o.type == msgpack::type::NEGATIVE_INTEGER) return o.via.i64;
    if (o.type == msgpack::type::POSITIVE_INTEGER && o.via.u64 <= 0x7fffffffffffffffull)
        return static_cast<std::int64_t>(o.via.u64);
    return std::nullopt;
}

std::optional<bool> WireItem::asBool() const {
    if (!obj_ || obj(obj_)->type != msgpack::type::BOOLEAN) return std::nullopt;
    return obj(obj_)->via.boolean;
}

std::optional<float> WireItem::asFloat() const {
    if (!obj_) return std::nullopt;
    const auto& o = *obj(obj_);
    if (o.type == msgpack::type::FLOAT32 || o.type == msgpack::type::FLOAT64)
        return static_cast<float>(o.via.f64);
    if (auto i = asInt()) return static_cast<float>(*i);
    return std::nullopt;
}

std::optional<std::string_view> WireItem::asStr() const {
    if (!obj_ || obj(obj_)->type != msgpack::type::STR) return std::nullopt;
    return std::string_view(obj(obj_)->via.str.ptr, obj(obj_)->via.str.size);
}

std::optional<std::span<const std::uint8_t>> WireItem::asBin() const {
    if (!obj_ || obj(obj_)->type != msgpack::type::BIN) return std::nullopt;
    return std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(obj(obj_)->via.bin.ptr), obj(obj_)->via.bin.size);
}

std::optional<NetValue> WireItem::asValue() const {
    if (!obj_) return std::nullopt;
    return toValue(*obj(obj_));
}

std::optional<NetTable> WireItem::asTable() const {
    if (!obj_) return std::nullopt;
    if (obj(obj_)->type == msgpack::type::NIL) return NetTable{};
    if (obj(obj_)->type != msgpack::type::MAP) return std::nullopt;
    auto v = toValue(*obj(obj_));
    if (!v || !v->is<NetTable>()) return std::nullopt;
    return std::move(*v->get<NetTable>());
}

std::optional<std::vector<std::string>> WireItem::asStrings() const {
    if (!isArray()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(size());
    for (std::uint32_t k = 0; k < size(); ++k) {
        auto s = (*this)[k].asStr();
        if (!s) return std::nullopt;
        out.emplace_back(*s);
    }
    return out;
}

// --- WireReader -------------------------------------------------------------------------

struct WireReader::Impl {
    msgpack::zone zone;
    msgpack::object root;
    bool ok = false;
};

WireReader::WireReader() : impl_(std::make_unique<Impl>()) {}
WireReader::~WireReader() = default;

bool WireReader::parse(std::span<const std::uint8_t> bytes, std::size_t maxDepth) {
    impl_->ok = false;
    impl_->zone.clear();
    if (bytes.empty()) return false;
    const std::size_t n = bytes.size();
    // Element counts can never exceed the bytes that carry them; the limits keep a forged
    // length prefix from reserving memory it does not back.
    const std::size_t cap = n;
    msgpack::unpack_limit limit(cap, cap, cap, cap, cap, maxDepth);
    std::size_t off = 0;
    bool referenced = false;
    try {
        impl_->root = msgpack::unpack(impl_->zone, reinterpret_cast<const char*>(bytes.data()), n,
                                      off, referenced, referenceAll, nullptr, limit);
    } catch (const std::exception&) {
        return false;
    }
    impl_->ok = off == n;
    return impl_->ok;
}

WireItem WireReader::root() const { return impl_->ok ? WireItem(&impl_->root) : WireItem(); }

bool isWellFormed(std::span<const std::uint8_t> bytes, std::size_t maxDepth) {
    if (bytes.empty()) return false;
    DepthVisitor v;
    v.maxDepth = maxDepth;
    std::size_t off = 0;
    try {
        if (!msgpack::parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), off, v))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return off == bytes.size();
}

std::vector<std::uint8_t> encodeValue(const NetValue& v) {
    std::vector<std::uint8_t> out;
    WireWriter(out).value(v);
    return out;
}

std::optional<NetValue> decodeValue(std::span<const std::uint8_t> bytes, std::size_t maxDepth) {
    WireReader r;
    if (!r.parse(bytes, maxDepth)) return std::nullopt;
    return r.root().asValue();
}

}  // namespace net
