// msgpack encoding of the voice channel's control messages.
#include "platform/voice/voice_wire.h"

#include <msgpack.hpp>

namespace voice::wire {
namespace {

// Turns Control messages into msgpack and back. Every message is one array whose first element is
// the operation and whose remaining elements are that operation's fields in a fixed order.
// encode() streams through VectorWriter into the caller's buffer; decode() unpacks under size
// limits and then checks count, type and range before copying each field. The two switches must
// agree, because a field added on one side alone makes decode() reject the message.
struct VectorWriter {
    std::vector<std::uint8_t>& out;
    void write(const char* data, std::size_t n) { out.insert(out.end(), data, data + n); }
};

bool isStr(const msgpack::object& o) { return o.type == msgpack::type::STR; }
// Reads the union without a check, so isStr() must have passed. The copy lets the text outlive the
// unpacked object.
std::string str(const msgpack::object& o) { return std::string(o.via.str.ptr, o.via.str.size); }
bool isUint(const msgpack::object& o, std::uint64_t max) {
    // Negative numbers have another msgpack type and fail. The limit protects the narrowing casts
    // that follow: 65536 would otherwise become member 0.
    return o.type == msgpack::type::POSITIVE_INTEGER && o.via.u64 <= max;
}
bool isBool(const msgpack::object& o) { return o.type == msgpack::type::BOOLEAN; }

}  // namespace

void encode(const Control& c, std::vector<std::uint8_t>& out) {
    // Replaces the old content but normally keeps the capacity, so a reused buffer seldom
    // allocates.
    out.clear();
    VectorWriter w{out};
    msgpack::packer<VectorWriter> pk(w);
    // Packed as a plain number, since msgpack has no built-in packing for this enum.
    const auto op = static_cast<std::uint8_t>(c.op);
    switch (c.op) {
        case Op::Join:
            pk.pack_array(4), pk.pack(op), pk.pack(c.userId), pk.pack(c.room), pk.pack(c.ticket);
            break;
        case Op::Leave:
        case Op::Ping:
            pk.pack_array(1), pk.pack(op);
            break;
        case Op::Transmit:
            pk.pack_array(2), pk.pack(op), pk.pack(c.flag);
            break;
        case Op::Joined:
            pk.pack_array(5), pk.pack(op), pk.pack(c.room), pk.pack(c.member), pk.pack(c.userId);
            // The fifth element is an array of its own. Each header must match the number of
            // values packed after it, as the packer does not check: two members give a 2 here,
            // then two arrays of three.
            pk.pack_array(static_cast<std::uint32_t>(c.members.size()));
            for (const auto& m : c.members)
                pk.pack_array(3), pk.pack(m.id), pk.pack(m.userId), pk.pack(m.transmitting);
            break;
        case Op::MemberJoined:
            pk.pack_array(3), pk.pack(op), pk.pack(c.member), pk.pack(c.userId);
            break;
        case Op::MemberLeft:
            pk.pack_array(2), pk.pack(op), pk.pack(c.member);
            break;
        case Op::Speaking:
            pk.pack_array(3), pk.pack(op), pk.pack(c.member), pk.pack(c.flag);
            break;
        case Op::Refused:
            pk.pack_array(3), pk.pack(op), pk.pack(c.refusedOp), pk.pack(c.reason);
            break;
    }
}

bool decode(std::span<const std::uint8_t> bytes, Control& c) {
    // Clears leftovers from an earlier message. After a false return c may be partly filled and
    // must not be used.
    c = Control{};
    // Owns the unpacked objects, so it has to live until the last field is copied.
    msgpack::object_handle handle;
    try {
        std::size_t offset = 0;
        // The limits allow 256 array elements, 4096 bytes per string and three levels of nesting:
        // message, member list, member entry. Maps, binary and extension data get a size limit of
        // zero. Exceeding a limit or running out of bytes throws, which becomes false below.
        msgpack::unpack(handle, reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset,
                        nullptr, nullptr, msgpack::unpack_limit(256, 0, 4096, 0, 0, 3));
        // Exactly one message must fill the input; trailing bytes make it invalid.
        if (offset != bytes.size()) return false;
    } catch (const std::exception&) {
        return false;
    }
    const auto& root = handle.get();
    if (root.type != msgpack::type::ARRAY || root.via.array.size == 0) return false;
    const auto* a = root.via.array.ptr;
    const auto n = root.via.array.size;
    if (!isUint(a[0], 255)) return false;
    // Any value up to 255 is cast; one without a case below falls through to the final false.
    c.op = static_cast<Op>(a[0].via.u64);
    switch (c.op) {
        case Op::Join:
            // The count is tested first, so the element accesses after it stay within the array.
            if (n != 4 || !isStr(a[1]) || !isStr(a[2]) || !isStr(a[3])) return false;
            c.userId = str(a[1]), c.room = str(a[2]), c.ticket = str(a[3]);
            return true;
        case Op::Leave:
        case Op::Ping:
            return n == 1;
        case Op::Transmit:
            if (n != 2 || !isBool(a[1])) return false;
            c.flag = a[1].via.boolean;
            return true;
        case Op::Joined: {
            if (n != 5 || !isStr(a[1]) || !isUint(a[2], 0xFFFF) || !isStr(a[3]) ||
                a[4].type != msgpack::type::ARRAY)
                return false;
            c.room = str(a[1]);
            c.member = static_cast<std::uint16_t>(a[2].via.u64);
            c.userId = str(a[3]);
            for (std::uint32_t i = 0; i < a[4].via.array.size; ++i) {
                const auto& m = a[4].via.array.ptr[i];
                // One bad entry rejects the whole message, even though earlier entries are already
                // in c.members.
                if (m.type != msgpack::type::ARRAY || m.via.array.size != 3) return false;
                const auto* f = m.via.array.ptr;
                if (!isUint(f[0], 0xFFFF) || !isStr(f[1]) || !isBool(f[2])) return false;
                c.members.push_back(
                    {static_cast<std::uint16_t>(f[0].via.u64), str(f[1]), f[2].via.boolean});
            }
            return true;
        }
        case Op::MemberJoined:
            if (n != 3 || !isUint(a[1], 0xFFFF) || !isStr(a[2])) return false;
            c.member = static_cast<std::uint16_t>(a[1].via.u64), c.userId = str(a[2]);
            return true;
        case Op::MemberLeft:
            if (n != 2 || !isUint(a[1], 0xFFFF)) return false;
            c.member = static_cast<std::uint16_t>(a[1].via.u64);
            return true;
        case Op::Speaking:
            if (n != 3 || !isUint(a[1], 0xFFFF) || !isBool(a[2])) return false;
            c.member = static_cast<std::uint16_t>(a[1].via.u64), c.flag = a[2].via.boolean;
            return true;
        case Op::Refused:
            // The refused operation may be 0, which the server sends when it could not read the
            // message at all.
            if (n != 3 || !isUint(a[1], 255) || !isStr(a[2])) return false;
            c.refusedOp = static_cast<std::int32_t>(a[1].via.u64), c.reason = str(a[2]);
            return true;
    }
    return false;
}

}  // namespace voice::wire
