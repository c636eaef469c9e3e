// msgpack encoding of chat frames: an array whose first element is the op code.
#include "platform/chat/chat_wire.h"

#include <msgpack.hpp>

namespace chat::wire {
namespace {

// Appends packed bytes straight into a byte vector.
struct VectorWriter {
    // Held by reference, and the packer in turn refers to the writer, so both the vector and the
    // writer must outlive the packer.
    std::vector<std::uint8_t>& out;
    void write(const char* data, std::size_t n) { out.insert(out.end(), data, data + n); }
};

using Packer = msgpack::packer<VectorWriter>;

void packValue(Packer& pk, const std::optional<ChatValue>& value) {
    // The msgpack type alone tells the kind, with no separate tag: nil for no value, str for Text,
    // bin for Binary, array for TextList. Reader::valueOf maps them back, so the two must change
    // together.
    if (!value) {
        pk.pack_nil();
        return;
    }
    switch (value->kind) {
        case ChatValue::Kind::Text:
            pk.pack(value->data);
            break;
        case ChatValue::Kind::Binary:
            // pack_bin writes only the header with the length, and the body must follow with the
            // same size. Packing data as a plain string would write a str, which the other end
            // would read as Text.
            pk.pack_bin(static_cast<std::uint32_t>(value->data.size()));
            pk.pack_bin_body(value->data.data(), static_cast<std::uint32_t>(value->data.size()));
            break;
        case ChatValue::Kind::TextList:
            pk.pack(value->list);
            break;
    }
}

void packBools(Packer& pk, const std::vector<bool>& v) {
    pk.pack_array(static_cast<std::uint32_t>(v.size()));
    for (bool b : v) b ? pk.pack_true() : pk.pack_false();
}

// Reading: every accessor checks the type and records failure instead of throwing.
struct Reader {
    // Refers to memory owned by the object_handle the array came from, so a Reader must not
    // outlive that handle. The accessors copy strings out, which lets the results outlive it.
    const msgpack::object_array& a;
    bool ok = true;

    const msgpack::object* at(std::size_t i) {
        if (i >= a.size) {
            ok = false;
            return nullptr;
        }
        return &a.ptr[i];
    }
    std::string str(std::size_t i) {
        const auto* o = at(i);
        if (!o || o->type != msgpack::type::STR) {
            ok = false;
            return {};
        }
        return std::string(o->via.str.ptr, o->via.str.size);
    }
    std::int64_t integer(std::size_t i) {
        const auto* o = at(i);
        // msgpack keeps non-negative integers as unsigned 64-bit, so one above INT64_MAX must be
        // refused here or the cast would turn it negative. Negative ones have their own type and
        // already fit.
        if (o && o->type == msgpack::type::POSITIVE_INTEGER && o->via.u64 <= INT64_MAX)
            return static_cast<std::int64_t>(o->via.u64);
        if (o && o->type == msgpack::type::NEGATIVE_INTEGER) return o->via.i64;
        ok = false;
        return 0;
    }
    bool boolean(std::size_t i) {
        const auto* o = at(i);
        if (!o || o->type != msgpack::type::BOOLEAN) {
            ok = false;
            return false;
        }
        return o->via.boolean;
    }
    std::vector<std::string> strings(std::size_t i) {
        const auto* o = at(i);
        std::vector<std::string> out;
        if (!o || o->type != msgpack::type::ARRAY) {
            ok = false;
            return out;
        }
        out.reserve(o->via.array.size);
        for (std::uint32_t k = 0; k < o->via.array.size; ++k) {
            const auto& e = o->via.array.ptr[k];
            if (e.type != msgpack::type::STR) {
                ok = false;
                // Gives up the entries read so far, so one element of the wrong type yields an
                // empty list and not a shortened one.
                return {};
            }
            out.emplace_back(e.via.str.ptr, e.via.str.size);
        }
        return out;
    }
    std::vector<bool> bools(std::size_t i) {
        const auto* o = at(i);
        std::vector<bool> out;
        if (!o || o->type != msgpack::type::ARRAY) {
            ok = false;
            return out;
        }
        for (std::uint32_t k = 0; k < o->via.array.size; ++k) {
            if (o->via.array.ptr[k].type != msgpack::type::BOOLEAN) {
                ok = false;
                return {};
            }
            out.push_back(o->via.array.ptr[k].via.boolean);
        }
        return out;
    }
    static std::optional<ChatValue> valueOf(const msgpack::object& o, bool& ok) {
        // An empty result has two meanings: nil returns it with ok untouched, while a wrong type
        // returns it with ok cleared. Callers need ok to tell "no value" from "bad value".
        switch (o.type) {
            case msgpack::type::NIL:
                return std::nullopt;
            case msgpack::type::STR:
                return ChatValue::text(std::string(o.via.str.ptr, o.via.str.size));
            case msgpack::type::BIN: {
                ChatValue v;
                v.kind = ChatValue::Kind::Binary;
                v.data.assign(o.via.bin.ptr, o.via.bin.size);
                return v;
            }
            case msgpack::type::ARRAY: {
                std::vector<std::string> list;
                for (std::uint32_t k = 0; k < o.via.array.size; ++k) {
                    const auto& e = o.via.array.ptr[k];
                    if (e.type != msgpack::type::STR) {
                        ok = false;
                        return std::nullopt;
                    }
                    list.emplace_back(e.via.str.ptr, e.via.str.size);
                }
                return ChatValue::textList(std::move(list));
            }
            default:
                ok = false;
                return std::nullopt;
        }
    }
    std::optional<ChatValue> value(std::size_t i) {
        const auto* o = at(i);
        if (!o) return std::nullopt;
        return valueOf(*o, ok);
    }
    // A value that must be present (a message, not a status without one).
    ChatValue requiredValue(std::size_t i) {
        // value() accepts nil, so its absence has to be turned into a failure here. The default
        // ChatValue returned then is only a filler, as ok is already false.
        auto v = value(i);
        if (!v) ok = false;
        return v.value_or(ChatValue{});
    }
    std::vector<ChatValue> values(std::size_t i) {
        const auto* o = at(i);
        std::vector<ChatValue> out;
        if (!o || o->type != msgpack::type::ARRAY) {
            ok = false;
            return out;
        }
        for (std::uint32_t k = 0; k < o->via.array.size; ++k) {
            auto v = valueOf(o->via.array.ptr[k], ok);
            // valueOf lets nil pass, but a list of messages may not have gaps, so nil counts as a
            // failure here.
            if (!v) ok = false;
            // ok covers the whole Reader, so a field that failed earlier also ends this loop at
            // its first element. The frame is refused in either case.
            if (!ok) return {};
            out.push_back(std::move(*v));
        }
        return out;
    }
};

// Element count of each op's array, op code included.
std::size_t arityOf(Op op) {
    // encodeInto writes this count as the array header and decode demands exactly the same count,
    // so a new field means changing this number and both of their switches. Hello, for example, is
    // the op code plus appId, appVersion, user and ticket: 5.
    switch (op) {
        case Op::Hello:
            return 5;
        case Op::Subscribe:
            return 3;
        case Op::Unsubscribe:
            return 2;
        case Op::Publish:
            return 3;
        case Op::Private:
            return 4;
        case Op::SetStatus:
            return 3;
        case Op::AddFriends:
            return 2;
        case Op::RemoveFriends:
            return 2;
        case Op::Ping:
            return 1;
        case Op::Welcome:
            return 3;
        case Op::Subscribed:
            return 3;
        case Op::Unsubscribed:
            return 2;
        case Op::Messages:
            return 4;
        case Op::PrivateMessage:
            return 4;
        case Op::StatusUpdate:
            return 4;
        case Op::UserSubscribed:
            return 3;
        case Op::UserUnsubscribed:
            return 3;
        case Op::Refused:
            return 3;
    }
    // No real op has a count of 0, which lets decode use it to recognise an unknown op code.
    return 0;
}

}  // namespace

void encodeInto(const Frame& f, std::vector<std::uint8_t>& out) {
    // Drops the previous contents but keeps the capacity, so a caller that reuses one buffer for
    // many frames seldom allocates.
    out.clear();
    VectorWriter w{out};
    Packer pk(w);
    // Only the header is written here, so the op code and the fields packed below must add up to
    // this number or the bytes will not parse as one array.
    pk.pack_array(static_cast<std::uint32_t>(arityOf(f.op)));
    pk.pack(static_cast<std::uint8_t>(f.op));
    switch (f.op) {
        case Op::Hello:
            pk.pack(f.appId), pk.pack(f.appVersion), pk.pack(f.user), pk.pack(f.ticket);
            break;
        case Op::Subscribe:
            pk.pack(f.names), pk.pack(f.number);
            break;
        case Op::Unsubscribe:
        case Op::AddFriends:
        case Op::RemoveFriends:
        case Op::Unsubscribed:
            pk.pack(f.names);
            break;
        case Op::Publish:
            // A Publish without a value would be packed as nil, which decode refuses through
            // requiredValue, so the caller has to set it. The same holds for Private and
            // PrivateMessage.
            pk.pack(f.channel), packValue(pk, f.value);
            break;
        case Op::Private:
            pk.pack(f.user), packValue(pk, f.value), f.flag ? pk.pack_true() : pk.pack_false();
            break;
        case Op::SetStatus:
            pk.pack(f.number), packValue(pk, f.value);
            break;
        case Op::Ping:
            break;
        case Op::Welcome:
            pk.pack(f.user), f.flag ? pk.pack_true() : pk.pack_false();
            break;
        case Op::Subscribed:
            // names and results run in parallel, with results[i] belonging to names[i]. Their
            // lengths are not compared here, but decode refuses a frame in which they differ.
            pk.pack(f.names), packBools(pk, f.results);
            break;
        case Op::Messages:
            pk.pack(f.channel), pk.pack(f.names);
            // The values are one nested array, so a Messages frame has 4 elements however many
            // messages it carries. There must be one value for each entry in names.
            pk.pack_array(static_cast<std::uint32_t>(f.values.size()));
            for (const auto& v : f.values) packValue(pk, v);
            break;
        case Op::PrivateMessage:
            pk.pack(f.user), pk.pack(f.target), packValue(pk, f.value);
            break;
        case Op::StatusUpdate:
            pk.pack(f.user), pk.pack(f.number), packValue(pk, f.value);
            break;
        case Op::UserSubscribed:
        case Op::UserUnsubscribed:
            pk.pack(f.channel), pk.pack(f.user);
            break;
        case Op::Refused:
            pk.pack(f.number), pk.pack(f.reason);
            break;
    }
}

std::vector<std::uint8_t> encode(const Frame& frame) {
    std::vector<std::uint8_t> out;
    encodeInto(frame, out);
    return out;
}

bool decode(std::span<const std::uint8_t> bytes, Frame& f) {
    // Clears whatever an earlier frame left, since only the fields of the decoded op are filled
    // in. When decode returns false, f may be partly filled and must not be used.
    f = Frame{};
    // Owns the unpacked objects that root and the Reader point into, so it is declared outside the
    // try block to live until the end of the function.
    msgpack::object_handle handle;
    // unpack throws on truncated or invalid bytes and on exceeded limits, and all of these become
    // a plain false. The three levels are just enough for a Messages frame holding a text list:
    // the frame, its values, the list.
    try {
        std::size_t offset = 0;
        // Limits keep a hostile frame from making us allocate much: 4096 entries per
        // array, 64 KiB per string, three levels deep.
        msgpack::unpack(handle, reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset,
                        nullptr, nullptr, msgpack::unpack_limit(4096, 0, 65536, 65536, 0, 3));
        // unpack stops after the first complete object and leaves its end in offset. If that
        // object ends at byte 8 of 10, the two trailing bytes make the frame invalid.
        if (offset != bytes.size()) return false;
    } catch (const std::exception&) {
        return false;
    }
    const msgpack::object& root = handle.get();
    if (root.type != msgpack::type::ARRAY || root.via.array.size == 0) return false;
    Reader r{root.via.array};
    const std::int64_t code = r.integer(0);
    // Checked before the cast so that only numbers fitting the single byte encodeInto writes are
    // turned into an Op.
    if (!r.ok || code < 0 || code > 255) return false;
    f.op = static_cast<Op>(code);
    const std::size_t arity = arityOf(f.op);
    // The size must match exactly, so a frame with an extra element is refused just like a short
    // one. Adding a field to an op therefore breaks peers that still use the old count.
    if (arity == 0 || root.via.array.size != arity) return false;
    // Reads an integer that must fit 32 bits. 3000000000 passes integer() but exceeds INT32_MAX
    // (2147483647), so it clears ok, and the narrowed result is discarded with the frame.
    auto small = [&](std::size_t i) {
        const std::int64_t n = r.integer(i);
        if (n < INT32_MIN || n > INT32_MAX) r.ok = false;
        return static_cast<std::int32_t>(n);
    };
    switch (f.op) {
        case Op::Hello:
            f.appId = r.str(1), f.appVersion = r.str(2), f.user = r.str(3), f.ticket = r.str(4);
            break;
        case Op::Subscribe:
            f.names = r.strings(1), f.number = small(2);
            break;
        case Op::Unsubscribe:
        case Op::AddFriends:
        case Op::RemoveFriends:
        case Op::Unsubscribed:
            f.names = r.strings(1);
            break;
        case Op::Publish:
            f.channel = r.str(1), f.value = r.requiredValue(2);
            break;
        case Op::Private:
            f.user = r.str(1), f.value = r.requiredValue(2), f.flag = r.boolean(3);
            break;
        case Op::SetStatus:
            // value() and not requiredValue(): a status may come without a message, and nil then
            // leaves f.value empty.
            f.number = small(1), f.value = r.value(2);
            break;
        case Op::Ping:
            break;
        case Op::Welcome:
            f.user = r.str(1), f.flag = r.boolean(2);
            break;
        case Op::Subscribed:
            f.names = r.strings(1), f.results = r.bools(2);
            // Lets the receiver index both lists with one counter.
            if (f.names.size() != f.results.size()) r.ok = false;
            break;
        case Op::Messages:
            f.channel = r.str(1), f.names = r.strings(2), f.values = r.values(3);
            // Each value needs its name at the same index, so 3 names with 2 values is refused as
            // a whole.
            if (f.names.size() != f.values.size()) r.ok = false;
            break;
        case Op::PrivateMessage:
            f.user = r.str(1), f.target = r.str(2), f.value = r.requiredValue(3);
            break;
        case Op::StatusUpdate:
            f.user = r.str(1), f.number = small(2), f.value = r.value(3);
            break;
        case Op::UserSubscribed:
        case Op::UserUnsubscribed:
            f.channel = r.str(1), f.user = r.str(2);
            break;
        case Op::Refused:
            f.number = small(1), f.reason = r.str(2);
            break;
    }
    // The one check for every field read above, including wrong types, numbers out of range and
    // lists of unequal length.
    return r.ok;
}

void encodePresence(const std::vector<Presence>& users, std::vector<std::uint8_t>& out) {
    out.clear();
    VectorWriter w{out};
    Packer pk(w);
    // An account has no op code and is not a Frame: it is an array with one [user, status,
    // message] entry per user, so it can only be read by decodePresence. No users gives an empty
    // array, which is valid.
    pk.pack_array(static_cast<std::uint32_t>(users.size()));
    for (const auto& u : users) {
        pk.pack_array(3);
        pk.pack(u.user), pk.pack(u.status), packValue(pk, u.message);
    }
}

bool decodePresence(std::span<const std::uint8_t> bytes, std::vector<Presence>& users) {
    // Entries are appended as they are read, so after a false return the list may hold those
    // before the bad one. Callers must use it only on true.
    users.clear();
    msgpack::object_handle handle;
    try {
        // The array limit of 1u << 20 allows 1048576 users, against 4096 entries in a client
        // frame, while strings keep the same 65536 byte limit.
        std::size_t offset = 0;
        // Another server's account, not a client's: a whole node's users may be listed.
        msgpack::unpack(handle, reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset,
                        nullptr, nullptr,
                        msgpack::unpack_limit(1u << 20, 0, 1u << 16, 1u << 16, 0, 4));
        if (offset != bytes.size()) return false;
    } catch (const std::exception&) {
        return false;
    }
    const msgpack::object& root = handle.get();
    if (root.type != msgpack::type::ARRAY) return false;
    for (std::uint32_t k = 0; k < root.via.array.size; ++k) {
        const auto& entry = root.via.array.ptr[k];
        // Checked before the Reader is made, because via.array is only meaningful for an array. A
        // single bad entry rejects the whole account.
        if (entry.type != msgpack::type::ARRAY || entry.via.array.size != 3) return false;
        // A new Reader for each entry, so indexes start at 0 for the user and ok speaks for this
        // entry alone.
        Reader r{entry.via.array};
        Presence p;
        p.user = r.str(0);
        const std::int64_t status = r.integer(1);
        p.message = r.value(2);
        // The range is tested on the 64-bit number, before the cast below could cut it down to a
        // different status.
        if (!r.ok || status < INT32_MIN || status > INT32_MAX) return false;
        p.status = static_cast<std::int32_t>(status);
        users.push_back(std::move(p));
    }
    return true;
}

}  // namespace chat::wire
