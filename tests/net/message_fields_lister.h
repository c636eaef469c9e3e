// Test helpers over the typed messages: a visitor that lists a record's fields (name,
// type as PROTOCOL.md writes it, limits, optional), and one that fills every field with a
// value of its own, so a test can walk all records without naming their fields.
#pragma once

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/net/message_codec.h"
#include "platform/net/messages.h"
#include "platform/net/wire.h"

namespace net::test {

// Two visitors work on the typed messages through one interface: a record's static fields() calls
// a method named after each field's kind, passing the field's name and a reference to it.
// FieldLister ignores the value and writes down one FieldInfo per call, while Filler ignores the
// name and stores a value. Because both offer the same methods, a new kind of field has to be
// added to both. forEachRecord() supplies the record types, so tests can run either visitor over a
// whole tuple of them.
struct FieldInfo {
    std::string name;
    std::string type;  // as PROTOCOL.md writes it
    bool optional = false;
    std::size_t minLength = 0, maxLength = 0;  // strings; 0 = no limit
    std::uint64_t maxValue = 0;                // unsigned numbers below their type's limit
    bool configuredLimit = false;              // a count limited by an operator setting
    bool emptyAllowed = false;                 // byte strings that may be empty
};

// Lists fields; `expandInline` lists an inlined part's fields (as on the wire) instead of
// the part itself (as in the message tables).
class FieldLister {
  public:
    explicit FieldLister(bool expandInline = false) : expand_(expandInline) {}
    std::vector<FieldInfo> fields;

    // An all-ones maximum is the default and means no limit. It leaves maxValue at 0, so readers
    // must take 0 as unlimited and not as a maximum of zero.
    template <class F>
    void uint(std::string_view n, F&, std::uint64_t max = ~std::uint64_t(0)) {
        auto& f = add(n, "uint");
        if (max != ~std::uint64_t(0)) f.maxValue = max;
    }
    template <class F>
    void sint(std::string_view n, F&) {
        add(n, "int");
    }
    template <class F>
    void boolean(std::string_view n, F&) {
        add(n, "bool");
    }
    template <class F>
    void str(std::string_view n, F&, std::size_t min = 0, std::size_t max = ~std::size_t(0)) {
        auto& f = add(n, "str");
        f.minLength = min;
        if (max != ~std::size_t(0)) f.maxLength = max;
    }
    template <class F>
    void strOrNil(std::string_view n, F&) {
        add(n, "str or nil");
    }
    template <class F>
    void bin(std::string_view n, F&, msg::Bin rule) {
        add(n, "bin").emptyAllowed = rule == msg::Bin::ValueOrEmpty;
    }
    template <class F>
    void vec3(std::string_view n, F&) {
        add(n, "Vector3");
    }
    template <class F>
    void quat(std::string_view n, F&) {
        add(n, "Quaternion");
    }
    template <class F>
    void table(std::string_view n, F&, msg::Table = msg::Table::Properties) {
        add(n, "table");
    }
    template <class F>
    void tableOrNil(std::string_view n, F&) {
        add(n, "table or nil");
    }
    template <class F>
    void uintOrNil(std::string_view n, F&) {
        add(n, "uint or nil");
    }
    // Takes a pointer to a member of the limits and notes only whether one was given; the limit's
    // value is not looked up.
    template <class F>
    void strings(std::string_view n, F&, std::size_t msg::Limits::*limit = nullptr) {
        add(n, "array of str").configuredLimit = limit != nullptr;
    }
    template <class F>
    void ints(std::string_view n, F&) {
        add(n, "array of int");
    }
    template <class R>
    void records(std::string_view n, msg::RecordList<R>&) {
        add(n, "array of " + std::string(R::kPlural));
    }
    template <class R>
    void record(std::string_view n, R&) {
        add(n, std::string(R::kLabel));
    }
    template <class R>
    void inlined(std::string_view n, R& r) {
        // Expanding hands this same lister to the part, so its fields land in the list at this
        // very position, and an earlier optional() covers them as well.
        if (expand_)
            R::fields(r, *this);
        else
            add(n, std::string(R::kLabel));
    }
    // Nothing switches this off again: every field listed after the call counts as optional.
    void optional() { optional_ = true; }

  private:
    FieldInfo& add(std::string_view name, std::string type) {
        // The reference returned below points into a vector, so it may be used only until the next
        // field is added.
        fields.push_back(FieldInfo{std::string(name), std::move(type), optional_});
        return fields.back();
    }
    bool expand_;
    bool optional_ = false;
};

template <class R>
std::vector<FieldInfo> listFields(bool expandInline = false) {
    // The record only has to exist so that fields() can refer to its members; their values are
    // never read.
    R r;
    FieldLister l(expandInline);
    R::fields(r, l);
    return l.fields;
}

// Fills every field of a record with a value of its own (different for every field, within
// the field's limits), keeping what the record's views point at.
class Filler {
  public:
    template <class F>
    void uint(std::string_view, F& f, std::uint64_t max = ~std::uint64_t(0)) {
        using T = std::remove_cvref_t<decltype(value(f))>;
        using W = msg::detail::WireInt<T>;
        // Limited twice, by the field's maximum and then by what the wire type can hold. For an
        // 8-bit type a counter of 300 becomes 255 and does not wrap round to 44.
        std::uint64_t v = std::min<std::uint64_t>(next(), max);
        v = std::min<std::uint64_t>(v, std::numeric_limits<W>::max());
        set(f, static_cast<T>(static_cast<W>(v)));
    }
    // Negative numbers, so the third value drawn gives -3 and the sign is exercised too.
    template <class F>
    void sint(std::string_view, F& f) {
        using T = std::remove_cvref_t<decltype(value(f))>;
        using W = msg::detail::WireInt<T>;
        set(f, static_cast<T>(static_cast<W>(-static_cast<int>(next()))));
    }
    template <class F>
    void boolean(std::string_view, F& f) {
        set(f, next() % 2 == 0);
    }
    template <class F>
    void str(std::string_view, F& f, std::size_t = 0, std::size_t = 0) {
        set(f, std::string_view(keep("s" + std::to_string(next()))));
    }
    template <class F>
    void strOrNil(std::string_view n, F& f) {
        str(n, f);
    }
    // The bytes are a properly encoded value, an array with one number, and not arbitrary data.
    template <class F>
    void bin(std::string_view, F& f, msg::Bin) {
        bytes_.push_back(encodeValue(NetValue(NetArray{NetValue(static_cast<int>(next()))})));
        f = bytes_.back();
    }
    void vec3(std::string_view, Vec3& f) { f = Vec3{float(next()), 0.5f, -1}; }
    void quat(std::string_view, Quat& f) { f = Quat{0, float(next()), 0, 1}; }
    void table(std::string_view, msg::TableField& f, msg::Table = msg::Table::Properties) {
        tables_.push_back(NetTable{{"k" + std::to_string(next()), NetValue(1.5f)}});
        // The field refers to the stored table, so the table is put in the deque first.
        f.refer(tables_.back());
    }
    void tableOrNil(std::string_view n, msg::TableField& f) { table(n, f); }
    void uintOrNil(std::string_view, std::uint64_t& f) { f = next(); }
    void strings(std::string_view, msg::StringList& f, std::size_t msg::Limits::* = nullptr) {
        stringLists_.push_back({"a" + std::to_string(next()), "b"});
        f = msg::StringList(stringLists_.back());
    }
    void ints(std::string_view, msg::IntList& f) {
        intLists_.push_back({static_cast<ActorNumber>(next()), 7});
        f = msg::IntList(intLists_.back());
    }
    // Makes two entries and fills both with this same filler, so the numbering runs on through
    // nested records. The field only spans the vector, which keep_ holds on to.
    template <class R>
    void records(std::string_view, msg::RecordList<R>& f) {
        auto list = std::make_shared<std::vector<R>>(2);
        for (R& r : *list) R::fields(r, *this);
        keep_.push_back(list);
        f = msg::RecordList<R>(std::span<const R>(*list));
    }
    template <class R>
    void record(std::string_view, R& r) {
        R::fields(r, *this);
    }
    template <class R>
    void inlined(std::string_view, R& r) {
        R::fields(r, *this);
    }
    // Does nothing, so optional fields are filled like the others.
    void optional() {}

  private:
    // Looks through an optional to the type inside. It is used only within decltype, to find the
    // type to convert to.
    template <class F>
    static decltype(auto) value(F& f) {
        if constexpr (msg::detail::IsOptional<std::remove_cvref_t<F>>::value)
            return f.value_or(typename F::value_type{});
        else
            return (f);
    }
    template <class F, class T>
    static void set(F& f, T v) {
        f = v;
    }
    // Counts up before returning, so the first value is 1 and a filled number differs from a zero
    // default.
    std::uint64_t next() { return ++n_; }
    const std::string& keep(std::string s) {
        strings_.push_back(std::move(s));
        return strings_.back();
    }

    std::uint64_t n_ = 0;
    // Adding to the end of a deque leaves its elements where they are. In a growing vector short
    // strings would move and the views handed out earlier would dangle. The filler must outlive
    // the records it has filled.
    std::deque<std::string> strings_;
    std::deque<std::vector<std::uint8_t>> bytes_;
    std::deque<NetTable> tables_;
    std::deque<std::vector<std::string>> stringLists_;
    std::deque<std::vector<ActorNumber>> intLists_;
    // A shared_ptr to void still destroys the vector by its real type, so lists of different
    // records can be kept together.
    std::vector<std::shared_ptr<void>> keep_;
};

// Calls f.template operator()<R>() for every record type of a tuple.
template <class Tuple, class F>
void forEachRecord(F&& f) {
    // The index sequence is unpacked by a lambda called on the spot. The comma fold visits the
    // types in tuple order, and an empty tuple gives no calls.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<std::tuple_element_t<I, Tuple>>(), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

}  // namespace net::test
