// Snapshots of a node as msgpack: [version, node, load, [room...], [[userId, player]...],
// chat]; a node that sends no chat account (the sixth element) has none.
#include "platform/net/cluster_view.h"

#include "platform/net/wire.h"

namespace net {

namespace {

// Packs a node's load, rooms, players and chat account into one msgpack array and reads it back.
// Both directions rely on position alone, so the order and the element counts in encodeSnapshot
// and decodeSnapshot must change together. The node's name is sent once and copied into each room
// and player on reading.
constexpr std::uint64_t kSnapshotVersion = 1;

// A missing or non-string item becomes an empty string, which decodeSnapshot rejects only for the
// node's name.
std::string text(const WireItem& item) {
    const auto s = item.asStr();
    return s ? std::string(*s) : std::string();
}

}  // namespace

std::vector<std::uint8_t> encodeSnapshot(const NodeSnapshot& s) {
    std::vector<std::uint8_t> out;
    WireWriter w(out);
    // An array header states its element count up front, so the counts 6, 10 and 4 have to match
    // what is written after them.
    w.array(6).u(kSnapshotVersion).str(s.node).u(s.load);
    w.array(static_cast<std::uint32_t>(s.rooms.size()));
    for (const auto& r : s.rooms) {
        w.array(10)
            .str(r.appVersion)
            .str(r.region)
            .str(r.name)
            .u(r.players)
            .u(r.maxPlayers)
            .boolean(r.open)
            .boolean(r.visible)
            .boolean(r.hasPassword)
            .table(r.lobbyProps)
            .u(r.createdMs);
    }
    w.array(static_cast<std::uint32_t>(s.players.size()));
    for (const auto& [userId, p] : s.players)
        w.array(4).str(userId).str(p.appVersion).str(p.region).str(p.room);
    w.bin(s.chat);
    return out;
}

bool decodeSnapshot(std::span<const std::uint8_t> bytes, NodeSnapshot& into) {
    WireReader reader;
    if (!reader.parse(bytes)) return false;
    const auto root = reader.root();
    if (root.size() < 5 || root.size() > 6 || root[0].asUint() != kSnapshotVersion) return false;
    // From here on the target is overwritten, so after a false return it may be partly filled and
    // must not be used.
    into = NodeSnapshot{};
    into.node = text(root[1]);
    into.load = root[2].asUint().value_or(0);
    const auto rooms = root[3];
    for (std::uint32_t k = 0; k < rooms.size(); ++k) {
        const auto r = rooms[k];
        if (r.size() != 10) return false;
        ClusterRoom room;
        room.appVersion = text(r[0]);
        room.region = text(r[1]);
        room.name = text(r[2]);
        room.players = static_cast<std::uint32_t>(r[3].asUint().value_or(0));
        room.maxPlayers = static_cast<std::uint32_t>(r[4].asUint().value_or(0));
        room.open = r[5].asBool().value_or(false);
        room.visible = r[6].asBool().value_or(false);
        // An unreadable flag falls to the cautious side: the room counts as locked, closed and
        // hidden.
        room.hasPassword = r[7].asBool().value_or(true);
        room.lobbyProps = r[8].asTable().value_or(NetTable{});
        room.createdMs = r[9].asUint().value_or(0);
        room.node = into.node;
        into.rooms.push_back(std::move(room));
    }
    const auto players = root[4];
    for (std::uint32_t k = 0; k < players.size(); ++k) {
        const auto p = players[k];
        if (p.size() != 4) return false;
        into.players.emplace_back(text(p[0]),
                                  ClusterPlayer{into.node, text(p[1]), text(p[2]), text(p[3])});
    }
    if (root.size() == 6) {
        const auto chat = root[5].asBin();
        if (!chat) return false;
        into.chat.assign(chat->begin(), chat->end());
    }
    // The name identifies where the rooms and players live, so a snapshot without one is refused.
    return !into.node.empty();
}

}  // namespace net
