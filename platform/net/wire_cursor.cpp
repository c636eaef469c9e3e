// The msgpack formats, read one value at a time from the front of the bytes.
#include "platform/net/wire_cursor.h"

#include <cstring>

namespace net {

namespace {

// Decodes msgpack by dispatching on the first byte of each value. peek only classifies the value,
// and the readers test the byte again themselves, so calling peek first is optional. readInteger
// and bodyOf parse from a raw pointer and report a length; the reader moves p_ only once that
// parsing has succeeded. readArray and readMap step over just the header, leaving the caller to
// read or skip that many elements, or twice as many values for a map. skip builds on these to pass
// one whole value, and it alone can fail with the cursor already moved.
std::uint64_t bigEndian(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    // Earlier bytes shift up as later ones arrive: 01 02 gives 0x01, then 0x0102 = 258. The result
    // does not depend on the host's byte order.
    for (int k = 0; k < n; ++k) v = (v << 8) | p[k];
    return v;
}

// Where a length-prefixed body (string, byte string, extension) starts and how long it is.
struct Body {
    std::size_t header = 0;  // bytes before the body, the first byte included
    std::uint64_t size = 0;
};

}  // namespace

WireCursor::Kind WireCursor::peek() const {
    if (p_ == end_) return Kind::End;
    const std::uint8_t b = *p_;
    // The tests run in rising order, so each needs only an upper bound: 0x93 fails the first two
    // and lands on Array. Bytes 0xc0 to 0xdf fall through to the switch.
    if (b <= 0x7f) return Kind::Uint;
    if (b <= 0x8f) return Kind::Map;
    if (b <= 0x9f) return Kind::Array;
    if (b <= 0xbf) return Kind::Str;
    if (b >= 0xe0) return Kind::Int;
    switch (b) {
        case 0xc0:
            return Kind::Nil;
        case 0xc2:
        case 0xc3:
            return Kind::Bool;
        case 0xc4:
        case 0xc5:
        case 0xc6:
            return Kind::Bin;
        case 0xc7:
        case 0xc8:
        case 0xc9:
        case 0xd4:
        case 0xd5:
        case 0xd6:
        case 0xd7:
        case 0xd8:
            return Kind::Ext;
        case 0xca:
            return Kind::Float32;
        case 0xcb:
            return Kind::Float64;
        case 0xcc:
        case 0xcd:
        case 0xce:
        case 0xcf:
            return Kind::Uint;
        case 0xd0:
        case 0xd1:
        case 0xd2:
        case 0xd3: {
            // Signed formats holding a value >= 0 read as unsigned, as every msgpack
            // reader classes them.
            const int n = 1 << (b - 0xd0);
            // The sign sits in the first payload byte, which may not be there. A cut-short number
            // is classed Int, and reading it then fails in readInteger.
            if (remaining() < static_cast<std::size_t>(1 + n)) return Kind::Int;
            // The top bit of the first payload byte is the sign: d0 05 is 5 and reads as Uint, d0
            // fb is -5 and reads as Int.
            return (p_[1] & 0x80) ? Kind::Int : Kind::Uint;
        }
        case 0xd9:
        case 0xda:
        case 0xdb:
            return Kind::Str;
        case 0xdc:
        case 0xdd:
            return Kind::Array;
        case 0xde:
        case 0xdf:
            return Kind::Map;
        default:
            return Kind::Invalid;
    }
}

bool WireCursor::readNil() {
    if (p_ == end_ || *p_ != 0xc0) return false;
    ++p_;
    return true;
}

std::optional<bool> WireCursor::readBool() {
    if (p_ == end_ || (*p_ != 0xc2 && *p_ != 0xc3)) return std::nullopt;
    return *p_++ == 0xc3;
}

namespace {
// An integer of any msgpack width as 64 bits two's complement; `negative` tells which
// half it came from. Nothing when the bytes are not a complete integer.
struct Integer {
    std::uint64_t bits = 0;
    bool negative = false;
    std::size_t length = 0;
};

std::optional<Integer> readInteger(const std::uint8_t* p, std::size_t left) {
    if (left == 0) return std::nullopt;
    const std::uint8_t b = *p;
    if (b <= 0x7f) return Integer{b, false, 1};
    // Going through int8_t sign-extends the byte: 0xff becomes -1, all 64 bits set.
    if (b >= 0xe0) return Integer{static_cast<std::uint64_t>(static_cast<std::int8_t>(b)), true, 1};
    if (b >= 0xcc && b <= 0xcf) {
        // The low bits of the format byte give the width: 0xcc to 0xcf mean 1, 2, 4 and 8 bytes.
        const int n = 1 << (b - 0xcc);
        if (left < static_cast<std::size_t>(1 + n)) return std::nullopt;
        return Integer{bigEndian(p + 1, n), false, static_cast<std::size_t>(1 + n)};
    }
    if (b >= 0xd0 && b <= 0xd3) {
        const int n = 1 << (b - 0xd0);
        if (left < static_cast<std::size_t>(1 + n)) return std::nullopt;
        std::uint64_t v = bigEndian(p + 1, n);
        const bool negative = (p[1] & 0x80) != 0;
        // For d1 ff fe, v is 0xfffe and the mask fills the bits above 16, giving -2. Eight-byte
        // values are left out because they are already full width and a shift by 64 is undefined.
        if (negative && n < 8) v |= ~std::uint64_t(0) << (8 * n);  // sign-extend
        return Integer{v, negative, static_cast<std::size_t>(1 + n)};
    }
    return std::nullopt;
}
}  // namespace

// Accepts signed formats too, as long as the value is not negative, which agrees with how peek
// classes them.
std::optional<std::uint64_t> WireCursor::readUint() {
    auto i = readInteger(p_, remaining());
    if (!i || i->negative) return std::nullopt;
    p_ += i->length;
    return i->bits;
}

std::optional<std::int64_t> WireCursor::readInt() {
    auto i = readInteger(p_, remaining());
    // Unsigned values above the int64 maximum are refused, as the cast below would turn them
    // negative.
    if (!i || (!i->negative && i->bits > 0x7fffffffffffffffull)) return std::nullopt;
    p_ += i->length;
    return static_cast<std::int64_t>(i->bits);
}

std::optional<float> WireCursor::readFloat32() {
    // No conversion between kinds: an integer or a float64 is refused here, even when its value
    // would fit a float.
    if (remaining() < 5 || *p_ != 0xca) return std::nullopt;
    auto bits = static_cast<std::uint32_t>(bigEndian(p_ + 1, 4));
    float f;
    // Copying the bits reinterprets them without breaking aliasing rules: 3f 80 00 00 becomes
    // 1.0f.
    std::memcpy(&f, &bits, 4);
    p_ += 5;
    return f;
}

std::optional<double> WireCursor::readFloat64() {
    if (remaining() < 9 || *p_ != 0xcb) return std::nullopt;
    std::uint64_t bits = bigEndian(p_ + 1, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    p_ += 9;
    return d;
}

namespace {
// The header of a string (0), byte string (1) or extension (2) at `p`.
std::optional<Body> bodyOf(const std::uint8_t* p, std::size_t left, int family) {
    if (left == 0) return std::nullopt;
    const std::uint8_t b = *p;
    int n = -1;  // bytes of the length field
    Body out;
    if (family == 0) {
        if (b >= 0xa0 && b <= 0xbf) return Body{1, std::uint64_t(b - 0xa0)};
        if (b >= 0xd9 && b <= 0xdb) n = 1 << (b - 0xd9);
    } else if (family == 1) {
        if (b >= 0xc4 && b <= 0xc6) n = 1 << (b - 0xc4);
    } else {
        if (b >= 0xd4 && b <= 0xd8) {  // fixed sizes: the type byte, then 1, 2, 4, 8 or 16
            // The size comes from the format byte alone: 0xd6 means 4 bytes of data, 6 bytes in
            // all with the format and type bytes.
            out = Body{2, std::uint64_t(1) << (b - 0xd4)};
            if (left < out.header || left - out.header < out.size) return std::nullopt;
            return out;
        }
        if (b >= 0xc7 && b <= 0xc9) n = 1 << (b - 0xc7);
    }
    // n is still -1 when the first byte belongs to another family, so asking for the wrong kind
    // ends here.
    if (n < 0 || left < static_cast<std::size_t>(1 + n)) return std::nullopt;
    out.size = bigEndian(p + 1, n);
    // Counting the type byte as header puts it last there in both extension forms, which is why
    // readExt finds it at header - 1. For c7 02 05 the header is 3, the size 2 and the type 5.
    out.header = static_cast<std::size_t>(1 + n) + (family == 2 ? 1 : 0);  // extensions: type
    // The first test keeps the subtraction from wrapping below zero, and subtracting avoids an
    // overflow that adding the header to a huge size could cause.
    if (left < out.header || left - out.header < out.size) return std::nullopt;
    return out;
}
}  // namespace

std::optional<std::string_view> WireCursor::readStr() {
    auto b = bodyOf(p_, remaining(), 0);
    if (!b) return std::nullopt;
    std::string_view s(reinterpret_cast<const char*>(p_ + b->header), b->size);
    p_ += b->header + b->size;
    return s;
}

std::optional<std::span<const std::uint8_t>> WireCursor::readBin() {
    auto b = bodyOf(p_, remaining(), 1);
    if (!b) return std::nullopt;
    std::span<const std::uint8_t> s(p_ + b->header, b->size);
    p_ += b->header + b->size;
    return s;
}

std::optional<WireCursor::Ext> WireCursor::readExt() {
    auto b = bodyOf(p_, remaining(), 2);
    if (!b) return std::nullopt;
    Ext e;
    e.type = static_cast<std::int8_t>(p_[b->header - 1]);
    e.data = std::span<const std::uint8_t>(p_ + b->header, b->size);
    p_ += b->header + b->size;
    return e;
}

std::optional<std::uint32_t> WireCursor::readArray() {
    if (p_ == end_) return std::nullopt;
    const std::uint8_t b = *p_;
    std::uint64_t n;
    std::size_t header;
    if (b >= 0x90 && b <= 0x9f) {
        n = b - 0x90u;
        header = 1;
    } else if (b == 0xdc || b == 0xdd) {
        // 0xdc carries a 2-byte count and 0xdd a 4-byte one, each after the format byte.
        header = b == 0xdc ? 3 : 5;
        if (remaining() < header) return std::nullopt;
        n = bigEndian(p_ + 1, static_cast<int>(header - 1));
    } else {
        return std::nullopt;
    }
    // Every element takes at least one byte.
    if (remaining() - header < n) return std::nullopt;
    p_ += header;
    // The count came from at most 4 bytes, so the narrowing loses nothing.
    return static_cast<std::uint32_t>(n);
}

std::optional<std::uint32_t> WireCursor::readMap() {
    if (p_ == end_) return std::nullopt;
    const std::uint8_t b = *p_;
    std::uint64_t n;
    std::size_t header;
    if (b >= 0x80 && b <= 0x8f) {
        n = b - 0x80u;
        header = 1;
    } else if (b == 0xde || b == 0xdf) {
        header = b == 0xde ? 3 : 5;
        if (remaining() < header) return std::nullopt;
        n = bigEndian(p_ + 1, static_cast<int>(header - 1));
    } else {
        return std::nullopt;
    }
    // Five bytes after the header can hold at most two pairs, so a count of 3 is refused before
    // the caller loops or reserves on it.
    if ((remaining() - header) / 2 < n) return std::nullopt;  // a key and a value each
    p_ += header;
    return static_cast<std::uint32_t>(n);
}

bool WireCursor::skip(std::size_t depth) {
    switch (peek()) {
        case Kind::End:
        case Kind::Invalid:
            return false;
        case Kind::Nil:
            return readNil();
        case Kind::Bool:
            return readBool().has_value();
        case Kind::Uint:
        case Kind::Int: {
            // readInteger is used directly because neither public reader takes the full range:
            // readUint refuses negatives and readInt refuses values above the int64 maximum.
            auto i = readInteger(p_, remaining());
            if (!i) return false;
            p_ += i->length;
            return true;
        }
        case Kind::Float32:
            return readFloat32().has_value();
        case Kind::Float64:
            return readFloat64().has_value();
        case Kind::Str:
            return readStr().has_value();
        case Kind::Bin:
            return readBin().has_value();
        case Kind::Ext:
            return readExt().has_value();
        case Kind::Array: {
            // Each container spends one level, which also bounds the recursion. 91 91 01, an array
            // in an array, needs depth 2; the inner 1 is then skipped at depth 0, where plain
            // values still pass.
            if (depth == 0) return false;
            auto n = readArray();
            if (!n) return false;
            for (std::uint32_t k = 0; k < *n; ++k)
                if (!skip(depth - 1)) return false;
            return true;
        }
        case Kind::Map: {
            if (depth == 0) return false;
            auto n = readMap();
            if (!n) return false;
            // Keys may be of any kind here; requiring string keys is left to the caller.
            for (std::uint32_t k = 0; k < *n; ++k)
                if (!skip(depth - 1) || !skip(depth - 1)) return false;
            return true;
        }
    }
    return false;
}

}  // namespace net
