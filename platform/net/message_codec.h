// Encoding and decoding the typed messages of messages.h: three visitors over a record's
// one field list. The encoder writes what the record holds; the decoder reads a message
// into a reused record and refuses it at the first field that is missing, mistyped or over
// its limit; the counter tells how many wire elements a record takes.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/net/messages.h"
#include "platform/net/wire.h"
#include "platform/net/wire_cursor.h"

namespace net::msg {

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class F>
using Plain = std::remove_cvref_t<F>;

// An enum travels as its underlying number.
template <class T>
using WireInt = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                            std::type_identity<T>>::type;

template <class F>
decltype(auto) value(F& f) {
    if constexpr (IsOptional<Plain<F>>::value)
        return *f;
    else
        return (f);
}

}  // namespace detail

// How many wire elements a record's fields take (the stamp's three included): all of
// them, or, given a record to encode, those up to the first optional one it leaves empty.
class FieldCounter {
  public:
    std::uint32_t n = 0;
    template <class F, class... A>
    void uint(std::string_view, const F& f, A&&...) {
        count(f);
    }
    template <class F, class... A>
    void sint(std::string_view, const F& f, A&&...) {
        count(f);
    }
    template <class F, class... A>
    void boolean(std::string_view, const F& f, A&&...) {
        count(f);
    }
    template <class F, class... A>
    void str(std::string_view, const F& f, A&&...) {
        count(f);
    }
    template <class F, class... A>
    void strOrNil(std::string_view, const F& f, A&&...) {
        count(f);
    }
    template <class F, class... A>
    void bin(std::string_view, const F& f, A&&...) {
        count(f);
    }
    template <class F>
    void vec3(std::string_view, const F& f) {
        count(f);
    }
    template <class F>
    void quat(std::string_view, const F& f) {
        count(f);
    }
    template <class F, class... A>
    void table(std::string_view, const F& f, A&&...) {
        count(f);
    }
    template <class F>
    void tableOrNil(std::string_view, const F& f) {
        count(f);
    }
    template <class F>
    void uintOrNil(std::string_view, const F& f) {
        count(f);
    }
    template <class F, class... A>
    void strings(std::string_view, const F& f, A&&...) {
        count(f);
    }
    template <class F>
    void ints(std::string_view, const F& f) {
        count(f);
    }
    template <class F>
    void records(std::string_view, const F& f) {
        count(f);
    }
    template <class F>
    void record(std::string_view, const F& f) {
        count(f);
    }
    template <class R>
    void inlined(std::string_view, const R& r) {
        R::fields(r, *this);
    }
    void optional() {}

  private:
    template <class F>
    void count(const F& f) {
        if constexpr (detail::IsOptional<F>::value) {
            if (!f.has_value()) stopped_ = true;
        }
        if (!stopped_) ++n;
    }
    bool stopped_ = false;
};

template <class R>
std::uint32_t fieldCount(const R& r) {
    FieldCounter c;
    R::fields(r, c);
    return c.n;
}

class Encoder {
  public:
    explicit Encoder(WireWriter& w) : w_(w) {}

    template <class F>
    void uint(std::string_view, const F& f, std::uint64_t = 0) {
        if (!present(f)) return;
        using T = detail::WireInt<detail::Plain<decltype(detail::value(f))>>;
        w_.u(static_cast<std::uint64_t>(static_cast<T>(detail::value(f))));
    }
    template <class F>
    void sint(std::string_view, const F& f) {
        if (!present(f)) return;
        using T = detail::WireInt<detail::Plain<decltype(detail::value(f))>>;
        w_.i(static_cast<std::int64_t>(static_cast<T>(detail::value(f))));
    }
    template <class F>
    void boolean(std::string_view, const F& f) {
        if (present(f)) w_.boolean(detail::value(f));
    }
    template <class F>
    void str(std::string_view, const F& f, std::size_t = 0, std::size_t = 0) {
        if (present(f)) w_.str(detail::value(f));
    }
    template <class F>
    void strOrNil(std::string_view, const F& f) {
        if (present(f)) w_.str(detail::value(f));
    }
    void bin(std::string_view, std::span<const std::uint8_t> f, Bin) { w_.bin(f); }
    void vec3(std::string_view, const Vec3& f) { w_.vec3(f); }
    void quat(std::string_view, const Quat& f) { w_.quat(f); }
    void table(std::string_view, const TableField& f, Table = Table::Properties) {
        w_.table(f.get());
    }
    void tableOrNil(std::string_view, const TableField& f) {
        f.isNil() ? w_.nil() : w_.table(f.get());
    }
    void uintOrNil(std::string_view, std::uint64_t f) { f == 0 ? w_.nil() : w_.u(f); }
    void strings(std::string_view, const StringList& f, std::size_t Limits::* = nullptr) {
        w_.array(static_cast<std::uint32_t>(f.size()));
        for (std::size_t k = 0; k < f.size(); ++k) w_.str(f[k]);
    }
    void ints(std::string_view, const IntList& f) {
        w_.array(static_cast<std::uint32_t>(f.size()));
        for (std::size_t k = 0; k < f.size(); ++k) w_.i(f[k]);
    }
    template <class R>
    void records(std::string_view, const RecordList<R>& f) {
        w_.array(static_cast<std::uint32_t>(f.size()));
        for (const R& r : f) record({}, r);
    }
    template <class R>
    void record(std::string_view, const R& r) {
        w_.array(fieldCount(r));
        Encoder inner(w_);
        R::fields(r, inner);
    }
    template <class R>
    void inlined(std::string_view, const R& r) {
        R::fields(r, *this);
    }
    void optional() {}

  private:
    // An optional field that holds nothing ends the message: so do the ones after it.
    template <class F>
    bool present(const F& f) {
        if constexpr (detail::IsOptional<F>::value) {
            if (!f.has_value()) stopped_ = true;
        }
        return !stopped_;
    }
    WireWriter& w_;
    bool stopped_ = false;
};

// Writes `r` as a whole message into `out` (cleared first): the array, its type, its fields.
template <class R>
void encode(const R& r, std::vector<std::uint8_t>& out) {
    out.clear();
    WireWriter w(out);
    w.array(fieldCount(r) + 1).u(static_cast<std::uint8_t>(R::kType));
    Encoder e(w);
    R::fields(r, e);
}

// Reads the fields of one array (a message after its type, or a record inside one) into a
// record. After the first failure every further field is left alone and `ok()` is false;
// `failedField()` names the field that failed.
class Decoder {
  public:
    // `count`: the elements the array holds; `depth`: the containers still allowed below it.
    Decoder(WireCursor& c, std::uint32_t count, const Limits& limits, std::size_t depth)
        : c_(c), count_(count), limits_(limits), depth_(depth) {}

    bool ok() const { return ok_; }
    std::string_view failedField() const { return failed_; }

    template <class F>
    void uint(std::string_view name, F& f, std::uint64_t max = ~std::uint64_t(0)) {
        if (!next(name, f)) return;
        using T = detail::Plain<decltype(detail::value(f))>;
        using W = detail::WireInt<T>;
        auto u = c_.readUint();
        if (!u || *u > max || *u > static_cast<std::uint64_t>(std::numeric_limits<W>::max()))
            return fail(name);
        set(f, static_cast<T>(static_cast<W>(*u)));
    }
    template <class F>
    void sint(std::string_view name, F& f) {
        if (!next(name, f)) return;
        using T = detail::Plain<decltype(detail::value(f))>;
        using W = detail::WireInt<T>;
        auto i = c_.readInt();
        if (!i || *i < std::numeric_limits<W>::min() || *i > std::numeric_limits<W>::max())
            return fail(name);
        set(f, static_cast<T>(static_cast<W>(*i)));
    }
    template <class F>
    void boolean(std::string_view name, F& f) {
        if (!next(name, f)) return;
        auto b = c_.readBool();
        if (!b) return fail(name);
        set(f, *b);
    }
    template <class F>
    void str(std::string_view name, F& f, std::size_t minLength = 0,
             std::size_t maxLength = ~std::size_t(0)) {
        if (!next(name, f)) return;
        auto s = c_.readStr();
        if (!s || s->size() < minLength || s->size() > maxLength) return fail(name);
        set(f, *s);
    }
    template <class F>
    void strOrNil(std::string_view name, F& f) {
        if (!next(name, f)) return;
        if (c_.readNil()) return set(f, std::string_view());
        auto s = c_.readStr();
        if (!s) return fail(name);
        set(f, *s);
    }
    void bin(std::string_view name, std::span<const std::uint8_t>& f, Bin rule) {
        if (!next(name, f)) return;
        auto b = c_.readBin();
        if (!b) return fail(name);
        // Payloads nest on their own: they get the whole depth again.
        if ((rule == Bin::Value || !b->empty()) && !isWellFormed(*b, limits_.maxDepth))
            return fail(name);
        f = *b;
    }
    void vec3(std::string_view name, Vec3& f) {
        if (!next(name, f)) return;
        auto v = readVec3(c_);
        if (!v) return fail(name);
        f = *v;
    }
    void quat(std::string_view name, Quat& f) {
        if (!next(name, f)) return;
        auto q = readQuat(c_);
        if (!q) return fail(name);
        f = *q;
    }
    void table(std::string_view name, TableField& f, Table kind = Table::Properties) {
        if (!next(name, f)) return;
        if (overLimits(f, kind)) return;
        if (!readTable(c_, f.decodeTarget(), depth_)) return fail(name);
    }
    void tableOrNil(std::string_view name, TableField& f) {
        if (!next(name, f)) return;
        if (c_.readNil()) return f.setNil();
        if (c_.peek() != WireCursor::Kind::Map) return fail(name);
        if (overLimits(f, Table::Properties)) return;
        if (!readTable(c_, f.decodeTarget(), depth_)) return fail(name);
    }
    void uintOrNil(std::string_view name, std::uint64_t& f) {
        if (!next(name, f)) return;
        if (c_.readNil()) {
            f = 0;
            return;
        }
        auto u = c_.readUint();
        if (!u) return fail(name);
        f = *u;
    }
    void strings(std::string_view name, StringList& f, std::size_t Limits::*limit = nullptr) {
        if (!next(name, f)) return;
        auto n = openArray();
        if (!n || (limit && *n > limits_.*limit)) return fail(name);
        auto& out = f.decodeTarget();
        for (std::uint32_t k = 0; k < *n; ++k) {
            auto s = c_.readStr();
            if (!s) return fail(name);
            out.push_back(*s);
        }
    }
    void ints(std::string_view name, IntList& f) {
        if (!next(name, f)) return;
        auto n = openArray();
        if (!n) return fail(name);
        auto& out = f.decodeTarget();
        out.reserve(*n);
        for (std::uint32_t k = 0; k < *n; ++k) {
            auto i = c_.readInt();
            if (!i || *i < std::numeric_limits<ActorNumber>::min() ||
                *i > std::numeric_limits<ActorNumber>::max())
                return fail(name);
            out.push_back(static_cast<ActorNumber>(*i));
        }
    }
    template <class R>
    void records(std::string_view name, RecordList<R>& f) {
        if (!next(name, f)) return;
        auto n = openArray();
        if (!n) return fail(name);
        for (R& r : f.decodeTarget(*n))
            if (!readRecord(r)) return fail(name);
    }
    template <class R>
    void record(std::string_view name, R& r) {
        if (!next(name, r)) return;
        if (!readRecord(r)) fail(name);
    }
    template <class R>
    void inlined(std::string_view, R& r) {
        R::fields(r, *this);
    }
    void optional() { optional_ = true; }

    // Steps over the elements a newer peer may have added after the known fields.
    bool finish() {
        if (!ok_) return false;
        for (; index_ < count_; ++index_)
            if (!c_.skip(depth_)) {
                fail("(trailing)");
                return false;
            }
        return true;
    }

  private:
    // Claims the next element for field `name`: false when this field is not read (an
    // earlier failure, or an optional field the message does not carry).
    template <class F>
    bool next(std::string_view name, F& f) {
        if (!ok_) return false;
        if (index_ >= count_) {
            if (!optional_) {
                fail(name);
                return false;
            }
            if constexpr (detail::IsOptional<detail::Plain<F>>::value) f.reset();
            return false;
        }
        ++index_;
        return true;
    }
    // A well-formed table over the limits is stepped over and marked; what is not a
    // well-formed table is left to the reader to refuse.
    bool overLimits(TableField& f, Table kind) {
        if (limits_.maxTableKeys == 0 && limits_.maxTableBytes == 0) return false;
        WireCursor probe = c_;
        auto keys = probe.readMap();
        WireCursor end = c_;
        if (!keys || !end.skip(depth_)) return false;
        const auto bytes = static_cast<std::size_t>(end.position() - c_.position());
        const std::size_t maxBytes =
            kind == Table::Options ? 2 * limits_.maxTableBytes : limits_.maxTableBytes;
        if ((limits_.maxTableKeys && *keys > limits_.maxTableKeys) ||
            (maxBytes && bytes > maxBytes)) {
            c_ = end;
            f.setTooLarge();
            return true;
        }
        return false;
    }
    template <class F, class T>
    static void set(F& f, T&& v) {
        if constexpr (detail::IsOptional<detail::Plain<F>>::value)
            f.emplace(std::forward<T>(v));
        else
            f = std::forward<T>(v);
    }
    void fail(std::string_view name) {
        if (ok_) failed_ = name;
        ok_ = false;
    }
    std::optional<std::uint32_t> openArray() {
        if (depth_ == 0) return std::nullopt;
        return c_.readArray();
    }
    template <class R>
    bool readRecord(R& r) {
        auto n = openArray();
        if (!n) return false;
        Decoder inner(c_, *n, limits_, depth_ - 1);
        R::fields(r, inner);
        return inner.finish();
    }

    WireCursor& c_;
    std::uint32_t count_;
    std::uint32_t index_ = 0;
    const Limits& limits_;
    std::size_t depth_;
    bool ok_ = true;
    bool optional_ = false;
    std::string_view failed_;
};

// One received message, opened: its type is known, its fields not yet read.
class Incoming {
  public:
    // False when `bytes` does not start as a message (an array whose first element is a
    // type number) within the depth limit.
    bool open(std::span<const std::uint8_t> bytes, const Limits& limits) {
        cursor_ = WireCursor(bytes);
        limits_ = limits;
        failed_ = {};
        if (limits.maxDepth == 0) return false;
        auto n = cursor_.readArray();
        if (!n || *n == 0) return false;
        auto t = cursor_.readUint();
        if (!t || *t > 255) return false;
        type_ = static_cast<std::uint8_t>(*t);
        count_ = *n - 1;
        return true;
    }
    std::uint8_t type() const { return type_; }

    // Reads the fields into `r` and checks the message ends with them (a newer peer's
    // extra trailing fields are stepped over).
    template <class R>
    bool decode(R& r) {
        WireCursor c = cursor_;
        Decoder d(c, count_, limits_, limits_.maxDepth - 1);
        R::fields(r, d);
        if (!d.finish()) {
            failed_ = d.failedField();
            return false;
        }
        if (!c.atEnd()) {
            failed_ = "(trailing)";
            return false;
        }
        return true;
    }
    // The field that failed the last decode.
    std::string_view failedField() const { return failed_; }

    // The first field as an unsigned number, read on its own: a version check comes before
    // anything else of a message whose later fields may be another version's.
    std::optional<std::uint64_t> firstUint() const {
        if (count_ == 0) return std::nullopt;
        WireCursor c = cursor_;
        return c.readUint();
    }

  private:
    WireCursor cursor_;
    Limits limits_;
    std::uint32_t count_ = 0;
    std::uint8_t type_ = 0;
    std::string_view failed_;
};

}  // namespace net::msg
