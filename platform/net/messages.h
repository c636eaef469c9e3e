// Every message of the room service as one typed record, shared by the server and the
// client. A record lists its fields once, in wire order, in `fields(self, visitor)`; the
// encoder, the decoder (which checks every size and count limit) and the check of
// PROTOCOL.md all walk that one list, so the three cannot disagree.
//
// Decoded strings and byte strings are views into the message's bytes: a decoded record
// is good while those bytes are. Tables and lists keep their storage between messages.
// Fields after `optional()` are std::optional: an encoded message ends before the first
// one that holds nothing, and a decoded one that ends early leaves the rest empty.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "platform/net/message_fields.h"
#include "platform/net/net_types.h"
#include "platform/net/protocol.h"

namespace net::msg {

// Counted in bytes and inclusive: the decoder takes a string of 128 and refuses one of 129. The
// encoder ignores the bounds it is passed, so a sender must check lengths itself or have its
// message refused on arrival.
inline constexpr std::size_t kMaxNameLength = 128;  // room, template, method, version, user id
// Bytes again, not characters, so text with multi-byte characters fills it sooner. Hello and
// SetNickname share it, so a nickname accepted at one is not too long for the other.
inline constexpr std::size_t kMaxNicknameLength = 64;

// The limits an operator tunes; the fixed ones are written at their fields.
struct Limits {
    // Must be at least 1, or Incoming::open refuses every message. The message's own array uses
    // one level, so at 16 a table directly in a message is read with 15 left. Byte-string payloads
    // start again with the full 16.
    std::size_t maxDepth = 16;          // nesting of arrays and tables, the message itself included
    // Unlike the table limits below, 0 does not switch this off: it would refuse every list that
    // is not empty.
    std::size_t maxFriendLookup = 256;  // user ids in one friend look-up
    // A table field with more keys or encoded bytes is stepped over unread and marked too
    // large (0: no limit). Room options may take twice the bytes: they carry the properties.
    std::size_t maxTableKeys = 0;
    // Measures the whole encoded table, nested values included, while the key limit counts just
    // the top-level keys. At 1000, a table of 1001 bytes is marked too large, but CreateRoom's
    // options pass up to 2000. Doubling 0 leaves 0, so "no limit" holds for options too.
    std::size_t maxTableBytes = 0;
};

// Which limits a table field takes.
enum class Table : std::uint8_t { Properties, Options };

// How a byte-string field is checked: opaque, or one encoded value (a payload the server
// relays without decoding), which an empty byte string may stand for ("none").
enum class Bin : std::uint8_t { Value, ValueOrEmpty };

// --- parts of messages -------------------------------------------------------------------

// Who sent what, when: set by the server, written in line as three fields.
struct Stamp {
    static constexpr std::string_view kLabel = "stamp";
    ActorNumber sender = kNoActor;
    std::uint32_t time = 0;
    bool wasMaster = false;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // These go straight into the enclosing array, with no array of their own, and add three to
        // its element count. A field added here would therefore shift whatever follows the stamp
        // in each message that inlines it.
        v.sint("sender", s.sender);
        v.uint("time", s.time);
        v.boolean("wasMaster", s.wasMaster);
    }
};

// Used both in JoinedRoom's list and alone in PlayerJoined, so a change here alters both messages.
// Each entry is its own array of five elements, and elements past the known five are skipped when
// it is read.
struct ActorEntry {
    static constexpr std::string_view kLabel = "actor entry";
    static constexpr std::string_view kPlural = "actor entries";
    ActorNumber actor = kNoActor;
    // Views into the received bytes: copy them before the message buffer is reused or freed.
    std::string_view nickname, userId;
    bool inactive = false;
    TableField props;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("actor", s.actor);
        v.str("nickname", s.nickname);
        v.str("userId", s.userId);
        v.boolean("inactive", s.inactive);
        v.table("props", s.props);
    }
};

// An entry takes all eight elements even when `removed` is set, since none is optional: the sender
// still writes the counts, the flags and a table, which may be empty.
struct ListEntry {
    static constexpr std::string_view kLabel = "list entry";
    static constexpr std::string_view kPlural = "list entries";
    std::string_view name;
    std::uint32_t players = 0;
    // The 8-bit type is itself a limit: the decoder refuses 256 or more instead of cutting it down
    // to fit.
    std::uint8_t maxPlayers = 0;
    bool open = false, visible = false, removed = false, hasPassword = false;
    TableField lobbyProps;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.str("name", s.name);
        v.uint("players", s.players);
        v.uint("maxPlayers", s.maxPlayers);
        v.boolean("open", s.open);
        v.boolean("visible", s.visible);
        v.boolean("removed", s.removed);
        v.boolean("hasPassword", s.hasPassword);
        v.table("lobbyProps", s.lobbyProps);
    }
};

struct StreamEntry {
    static constexpr std::string_view kLabel = "stream entry";
    static constexpr std::string_view kPlural = "stream entries";
    ViewId viewId = 0;
    std::span<const std::uint8_t> values;  // an encoded array
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("viewId", s.viewId);
        // With Bin::Value an empty byte string gets no exemption from the well-formedness check,
        // so a sender with no values should encode an empty array instead of leaving the span
        // empty. The check does not establish that the value is an array; whoever unpacks it must.
        v.bin("values", s.values, Bin::Value);
    }
};

struct FriendEntry {
    static constexpr std::string_view kLabel = "friend entry";
    static constexpr std::string_view kPlural = "friend entries";
    std::string_view userId;
    bool online = false, inRoom = false;
    std::string_view room;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.str("userId", s.userId);
        v.boolean("online", s.online);
        v.boolean("inRoom", s.inRoom);
        // Present on the wire whatever `inRoom` says, so a friend who is in no room still needs a
        // string here, which may be empty.
        v.str("room", s.room);
    }
};

// --- client to server --------------------------------------------------------------------

#define KORVO_MESSAGE(Type, Name)                   \
    static constexpr MsgType kType = MsgType::Type; \
    static constexpr std::string_view kName = Name

struct Hello {
    KORVO_MESSAGE(Hello, "Hello");
    std::uint32_t protocol = 0;
    std::string_view appVersion, region, nickname, userId;
    // The receiver has to treat two states alike: a message without the element leaves this
    // without a value, while nil or "" gives it an empty string. The encoder never writes nil
    // here: it leaves the element out or writes the string.
    std::optional<std::string_view> roomTicket;  // absent, nil or "": none
    template <class S, class V>
    static void fields(S& s, V& v) {
        // Has to stay the first field: Incoming::firstUint reads it alone, so that a version can
        // be checked before the rest of a layout that may differ.
        v.uint("protocol", s.protocol);
        v.str("appVersion", s.appVersion, 0, kMaxNameLength);
        v.str("region", s.region);
        v.str("nickname", s.nickname, 0, kMaxNicknameLength);
        v.str("userId", s.userId, 0, kMaxNameLength);
        // Changes how the decoder takes the end of the array: before this call a missing element
        // is a failure, after it the field is reset to no value. So Hello is valid with six
        // elements, type included, or with seven. The encoder and the counter do nothing here;
        // they go by whether the std::optional holds a value.
        v.optional();
        v.strOrNil("roomTicket", s.roomTicket);
    }
};

// Travels as an array of one element, the type. `fields` is still needed, because the encoder,
// decoder and counter call it on any record, and the decoder then skips whatever a newer peer
// appended.
struct JoinLobby {
    KORVO_MESSAGE(JoinLobby, "JoinLobby");
    template <class S, class V>
    static void fields(S&, V&) {}
};

struct LeaveLobby {
    KORVO_MESSAGE(LeaveLobby, "LeaveLobby");
    template <class S, class V>
    static void fields(S&, V&) {}
};

struct CreateRoom {
    KORVO_MESSAGE(CreateRoom, "CreateRoom");
    std::string_view name;
    // A table never given a value is still written, as an empty one. A table over the limits does
    // not fail the decode either: it reads as empty and the next field is read as usual, so the
    // receiver must ask `tooLarge()` of each table before using it.
    TableField options, playerProps;
    // Set when another node of the cluster sent the client here to create the room: the
    // node named creates it whatever its load.
    std::optional<std::string_view> node;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.str("name", s.name, 0, kMaxNameLength);
        // Table::Options doubles the byte limit for this field; the key limit stays the same.
        v.table("options", s.options, Table::Options);
        v.table("playerProps", s.playerProps);
        v.optional();
        // When unset, the message ends after `playerProps` with four elements, type included. When
        // set, it is the fifth.
        v.str("node", s.node, 0, kMaxNameLength);
    }
};

struct JoinRoom {
    KORVO_MESSAGE(JoinRoom, "JoinRoom");
    std::string_view name, password;
    TableField playerProps;
    std::uint64_t rejoinToken = 0;  // 0 (nil on the wire): a fresh join
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.str("name", s.name);
        v.str("password", s.password);
        v.table("playerProps", s.playerProps);
        // Not an optional field: its element must be there even for a fresh join. The encoder
        // turns 0 into nil, and the decoder reads both nil and a plain 0 as 0, so 0 can never
        // serve as a real token.
        v.uintOrNil("rejoinToken", s.rejoinToken);
    }
};

struct JoinRandom {
    KORVO_MESSAGE(JoinRandom, "JoinRandom");
    TableField expected;
    // Full 64 bits, unlike the 8-bit `maxPlayers` of other records, so the decoder lets 300
    // through and the receiver must do its own range check.
    std::uint64_t maxPlayers = 0;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.table("expected", s.expected);
        v.uint("maxPlayers", s.maxPlayers);
    }
};

struct LeaveRoom {
    KORVO_MESSAGE(LeaveRoom, "LeaveRoom");
    // Three states: no value when the message is just its type, otherwise true or false as sent.
    // The receiver picks what no value means.
    std::optional<bool> becomeInactive;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.optional();
        v.boolean("becomeInactive", s.becomeInactive);
    }
};

struct SetRoomProps {
    KORVO_MESSAGE(SetRoomProps, "SetRoomProps");
    TableField props, expected;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.table("props", s.props);
        // Nil and an empty table are different here. A field never set encodes as nil, and one
        // given an empty table encodes as that table. An oversized table is not nil and reads as
        // empty, so check `tooLarge()` before relying on its contents.
        v.tableOrNil("expected", s.expected);
    }
};

struct SetPlayerProps {
    KORVO_MESSAGE(SetPlayerProps, "SetPlayerProps");
    ActorNumber actor = kNoActor;
    TableField props, expected;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("actor", s.actor);
        v.table("props", s.props);
        // As in SetRoomProps, test `isNil()` to tell "not given" from "given but empty".
        v.tableOrNil("expected", s.expected);
    }
};

struct SetRoomState {
    KORVO_MESSAGE(SetRoomState, "SetRoomState");
    // An open table: the codec checks its form and size but not which keys it has or their types.
    // RoomState, by contrast, has fixed, typed fields.
    TableField state;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.table("state", s.state);
    }
};

struct SetMaster {
    KORVO_MESSAGE(SetMaster, "SetMaster");
    ActorNumber actor = kNoActor;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // The decoder checks just that the number fits ActorNumber; kNoActor or the number of an
        // absent actor gets through to the receiver.
        v.sint("actor", s.actor);
    }
};

struct Kick {
    KORVO_MESSAGE(Kick, "Kick");
    ActorNumber actor = kNoActor;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("actor", s.actor);
    }
};

struct RaiseEvent {
    KORVO_MESSAGE(RaiseEvent, "RaiseEvent");
    std::uint8_t code = 0;
    std::span<const std::uint8_t> payload;
    ReceiverGroup receivers = ReceiverGroup::Others;
    IntList actors;
    EventCaching caching = EventCaching::DoNotCache;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // Event codes from a client run from 0 to 199, and 200 fails the decode. EventMsg sets no
        // such bound, so its `code` may be anything up to 255.
        v.uint("code", s.code, 199);
        v.bin("payload", s.payload, Bin::ValueOrEmpty);
        // Keeps a number above 3 from being cast to a ReceiverGroup. The bound is a literal kept
        // apart from the enum, so a new enumerator above it is refused until this line changes
        // too; the same goes for `caching`.
        v.uint("receivers", s.receivers, 3);
        v.ints("actors", s.actors);
        v.uint("caching", s.caching, 3);
    }
};

struct Instantiate {
    KORVO_MESSAGE(Instantiate, "Instantiate");
    ViewId viewId = 0;
    std::string_view templateName;
    Vec3 position;
    Quat rotation;
    std::span<const std::uint8_t> data;  // an encoded array
    bool roomObject = false;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("viewId", s.viewId);
        // The name string serves as a label for error reports, so a failure here is reported as
        // "template" although the member is `templateName` (`template` is a C++ keyword). An empty
        // name is refused.
        v.str("template", s.templateName, 1, kMaxNameLength);
        v.vec3("position", s.position);
        v.quat("rotation", s.rotation);
        // Empty bytes pass and mean no data; anything else must be a well-formed encoded value, or
        // the whole message is refused.
        v.bin("data", s.data, Bin::ValueOrEmpty);
        v.boolean("roomObject", s.roomObject);
    }
};

struct Destroy {
    KORVO_MESSAGE(Destroy, "Destroy");
    ViewId viewId = 0;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("viewId", s.viewId);
    }
};

struct Rpc {
    KORVO_MESSAGE(Rpc, "Rpc");
    ViewId viewId = 0;
    std::string_view method;
    std::span<const std::uint8_t> args;  // an encoded array
    RpcTarget target = RpcTarget::All;
    ActorNumber targetActor = kNoActor;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("viewId", s.viewId);
        v.str("method", s.method, 1, kMaxNameLength);
        v.bin("args", s.args, Bin::ValueOrEmpty);
        // Admits 0 to 7. As with RaiseEvent's bounds, it must be raised along with the enum.
        v.uint("target", s.target, 7);
        // Sent whatever the target is, as kNoActor when the sender leaves it unset.
        v.sint("targetActor", s.targetActor);
    }
};

struct RemoveRpcs {
    KORVO_MESSAGE(RemoveRpcs, "RemoveRpcs");
    ViewId viewId = 0;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("viewId", s.viewId);
    }
};

struct Stream {
    KORVO_MESSAGE(Stream, "Stream");
    std::uint32_t seq = 0;
    RecordList<StreamEntry> entries;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.uint("seq", s.seq);
        // One bad entry fails the whole message, and the failed field is reported as "entries",
        // not as the field inside the entry. Entries before the bad one may already be filled in,
        // so drop the record when decoding fails.
        v.records("entries", s.entries);
    }
};

struct FindFriends {
    KORVO_MESSAGE(FindFriends, "FindFriends");
    StringList userIds;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // A pointer to member, not a number, so the decoder looks up the limit in the Limits it
        // was given. The count is checked before any string is read: with the default, a list of
        // 257 is refused at once.
        v.strings("userIds", s.userIds, &Limits::maxFriendLookup);
    }
};

struct Ping {
    KORVO_MESSAGE(Ping, "Ping");
    // The same width as in Pong, so the value can be sent back without loss.
    std::uint64_t clientTime = 0;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.uint("clientTime", s.clientTime);
    }
};

struct SetNickname {
    KORVO_MESSAGE(SetNickname, "SetNickname");
    std::string_view nickname;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.str("nickname", s.nickname, 0, kMaxNicknameLength);
    }
};

// --- server to client --------------------------------------------------------------------

struct Welcome {
    KORVO_MESSAGE(Welcome, "Welcome");
    std::uint32_t protocol = 0;
    std::uint32_t serverTime = 0;
    std::string_view region;
    // Set both or just the nickname: the message ends at the first empty one. With `nickname`
    // empty and `userId` set, the counter stops at three fields, the array has four elements with
    // the type, and the user id is not sent.
    std::optional<std::string_view> nickname, userId;  // absent: the claimed identity
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.uint("protocol", s.protocol);
        v.uint("serverTime", s.serverTime);
        v.str("region", s.region);
        v.optional();
        v.str("nickname", s.nickname);
        v.str("userId", s.userId);
    }
};

struct Refused {
    KORVO_MESSAGE(Refused, "Refused");
    ErrorCode code = ErrorCode::Ok;
    std::string_view message;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // Error codes travel as signed numbers, unlike the other enums here. The decoder checks
        // just that the number fits the underlying type, so the receiver must cope with a code it
        // has no enumerator for.
        v.sint("code", s.code);
        v.str("message", s.message);
    }
};

struct LobbyJoined {
    KORVO_MESSAGE(LobbyJoined, "LobbyJoined");
    template <class S, class V>
    static void fields(S&, V&) {}
};

struct LobbyLeft {
    KORVO_MESSAGE(LobbyLeft, "LobbyLeft");
    template <class S, class V>
    static void fields(S&, V&) {}
};

struct RoomList {
    KORVO_MESSAGE(RoomList, "RoomList");
    bool full = false;
    RecordList<ListEntry> entries;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.boolean("full", s.full);
        v.records("entries", s.entries);
    }
};

struct LobbyStats {
    KORVO_MESSAGE(LobbyStats, "LobbyStats");
    std::uint32_t rooms = 0, players = 0, playersInRooms = 0, playersInLobby = 0;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // All four counts have the same type, so swapping two of these lines on one side would
        // still decode, with the numbers in the wrong places.
        v.uint("rooms", s.rooms);
        v.uint("players", s.players);
        v.uint("playersInRooms", s.playersInRooms);
        v.uint("playersInLobby", s.playersInLobby);
    }
};

struct JoinedRoom {
    KORVO_MESSAGE(JoinedRoom, "JoinedRoom");
    JoinOp op = JoinOp::Join;
    ActorNumber localActor = kNoActor;
    std::uint64_t rejoinToken = 0;
    std::string_view name;
    std::uint8_t maxPlayers = 0;
    bool open = true, visible = true;
    TableField props;
    ActorNumber master = kNoActor;
    RecordList<ActorEntry> actors;
    std::uint32_t serverTime = 0;
    // Decoded elements are views into the message; `toStrings()` makes copies that outlive it. For
    // encoding, the list points at the sender's vector, which must stay alive until the message is
    // written.
    StringList masterOnlyKeys, lobbyKeys;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // Thirteen required fields and no `optional()`: an array of fourteen elements with the
        // type, and a shorter one is refused. A new field that older senders leave out belongs at
        // the end, after an `optional()`.
        v.uint("op", s.op);
        v.sint("localActor", s.localActor);
        // Written as a plain number even when 0, not as nil as in JoinRoom.
        v.uint("rejoinToken", s.rejoinToken);
        v.str("name", s.name);
        v.uint("maxPlayers", s.maxPlayers);
        v.boolean("open", s.open);
        v.boolean("visible", s.visible);
        v.table("props", s.props);
        v.sint("master", s.master);
        v.records("actors", s.actors);
        v.uint("serverTime", s.serverTime);
        v.strings("masterOnlyKeys", s.masterOnlyKeys);
        v.strings("lobbyKeys", s.lobbyKeys);
    }
};

struct JoinFailed {
    KORVO_MESSAGE(JoinFailed, "JoinFailed");
    JoinOp op = JoinOp::Join;
    ErrorCode code = ErrorCode::Ok;
    std::string_view message;
    // With RoomElsewhere: the node that holds (or is to create) the room, and its name.
    std::optional<std::string_view> node, room;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.uint("op", s.op);
        v.sint("code", s.code);
        v.str("message", s.message);
        v.optional();
        v.str("node", s.node);
        v.str("room", s.room);
    }
};

struct PlayerJoined {
    KORVO_MESSAGE(PlayerJoined, "PlayerJoined");
    ActorEntry player;
    bool rejoined = false;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // Nested as its own array rather than inlined, so extra elements in a newer peer's entry
        // are skipped inside it and `rejoined` still lines up.
        v.record("player", s.player);
        v.boolean("rejoined", s.rejoined);
    }
};

struct PlayerLeft {
    KORVO_MESSAGE(PlayerLeft, "PlayerLeft");
    ActorNumber actor = kNoActor;
    bool inactive = false;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("actor", s.actor);
        v.boolean("inactive", s.inactive);
    }
};

struct MasterChanged {
    KORVO_MESSAGE(MasterChanged, "MasterChanged");
    ActorNumber newMaster = kNoActor, oldMaster = kNoActor;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // Both are actor numbers, so the decoder cannot notice a swap: new comes first, then old.
        v.sint("newMaster", s.newMaster);
        v.sint("oldMaster", s.oldMaster);
    }
};

struct RoomProps {
    KORVO_MESSAGE(RoomProps, "RoomProps");
    TableField changed;
    Stamp stamp;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.table("changed", s.changed);
        // Adds three elements to this array, making five in all: type, table, sender, time and
        // wasMaster.
        v.inlined("stamp", s.stamp);
    }
};

struct PlayerProps {
    KORVO_MESSAGE(PlayerProps, "PlayerProps");
    ActorNumber actor = kNoActor;
    TableField changed;
    Stamp stamp;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("actor", s.actor);
        v.table("changed", s.changed);
        v.inlined("stamp", s.stamp);
    }
};

struct RoomState {
    KORVO_MESSAGE(RoomState, "RoomState");
    std::uint8_t maxPlayers = 0;
    bool open = true, visible = true;
    // Carries sender and time as fields of its own, not a Stamp, so there is no wasMaster element
    // on the wire.
    ActorNumber sender = kNoActor;
    std::uint32_t time = 0;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.uint("maxPlayers", s.maxPlayers);
        v.boolean("open", s.open);
        v.boolean("visible", s.visible);
        v.sint("sender", s.sender);
        v.uint("time", s.time);
    }
};

struct WriteRefused {
    KORVO_MESSAGE(WriteRefused, "WriteRefused");
    ActorNumber actor = kNoActor;  // 0: the room
    ErrorCode code = ErrorCode::Ok;
    std::string_view message;
    TableField current;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("actor", s.actor);
        v.sint("code", s.code);
        v.str("message", s.message);
        v.table("current", s.current);
    }
};

struct EventMsg {
    KORVO_MESSAGE(EventMsg, "Event");
    std::uint8_t code = 0;
    std::span<const std::uint8_t> payload;
    Stamp stamp;
    std::optional<bool> replayed;  // set on a copy replayed from the room's cache
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.uint("code", s.code);
        v.bin("payload", s.payload, Bin::ValueOrEmpty);
        // The stamp's fields are required, so they must come before `optional()`. A live event has
        // six elements with the type, and one with `replayed` set has seven.
        v.inlined("stamp", s.stamp);
        v.optional();
        v.boolean("replayed", s.replayed);
    }
};

struct Instantiated {
    KORVO_MESSAGE(Instantiated, "Instantiated");
    ViewId viewId = 0;
    std::string_view templateName;
    Vec3 position;
    Quat rotation;
    std::span<const std::uint8_t> data;
    ActorNumber owner = kNoActor;  // 0: a room object
    ActorNumber creator = kNoActor;
    bool roomObject = false;
    std::uint32_t createdAt = 0;
    bool wasMaster = false;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("viewId", s.viewId);
        // No length bounds here, unlike Instantiate, so a receiver can be handed an empty name.
        v.str("template", s.templateName);
        v.vec3("position", s.position);
        v.quat("rotation", s.rotation);
        v.bin("data", s.data, Bin::ValueOrEmpty);
        v.sint("owner", s.owner);
        v.sint("creator", s.creator);
        v.boolean("roomObject", s.roomObject);
        // The creation time and wasMaster are separate fields with no sender between them, so
        // inlining a Stamp here would change the wire layout.
        v.uint("createdAt", s.createdAt);
        v.boolean("wasMaster", s.wasMaster);
    }
};

struct Destroyed {
    KORVO_MESSAGE(Destroyed, "Destroyed");
    ViewId viewId = 0;
    Stamp stamp;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("viewId", s.viewId);
        v.inlined("stamp", s.stamp);
    }
};

struct RpcMsg {
    // Shares its name with the client's Rpc, as StreamMsg does with Stream, so a lookup by kName
    // also needs the direction; kType is what goes on the wire.
    KORVO_MESSAGE(RpcMsg, "Rpc");
    ViewId viewId = 0;
    std::string_view method;
    std::span<const std::uint8_t> args;
    Stamp stamp;
    std::optional<bool> replayed;  // as for EventMsg
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("viewId", s.viewId);
        v.str("method", s.method);
        v.bin("args", s.args, Bin::ValueOrEmpty);
        v.inlined("stamp", s.stamp);
        v.optional();
        v.boolean("replayed", s.replayed);
    }
};

struct StreamMsg {
    KORVO_MESSAGE(StreamMsg, "Stream");
    ActorNumber sender = kNoActor;
    std::uint32_t seq = 0;
    std::uint32_t time = 0;
    RecordList<StreamEntry> entries;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("sender", s.sender);
        v.uint("seq", s.seq);
        v.uint("time", s.time);
        v.records("entries", s.entries);
    }
};

struct Kicked {
    KORVO_MESSAGE(Kicked, "Kicked");
    ActorNumber by = kNoActor;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.sint("by", s.by);
    }
};

struct LeftRoom {
    KORVO_MESSAGE(LeftRoom, "LeftRoom");
    template <class S, class V>
    static void fields(S&, V&) {}
};

struct FriendList {
    KORVO_MESSAGE(FriendList, "FriendList");
    RecordList<FriendEntry> entries;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // Each entry repeats its user id, so a reader can match answers by id instead of relying
        // on their order.
        v.records("entries", s.entries);
    }
};

struct Pong {
    KORVO_MESSAGE(Pong, "Pong");
    std::uint64_t clientTime = 0;
    std::uint32_t serverTime = 0;
    template <class S, class V>
    static void fields(S& s, V& v) {
        v.uint("clientTime", s.clientTime);
        v.uint("serverTime", s.serverTime);
    }
};

struct OpRefused {
    KORVO_MESSAGE(OpRefused, "OpRefused");
    MsgType op = MsgType::Hello;
    ErrorCode code = ErrorCode::Ok;
    std::string_view message;
    template <class S, class V>
    static void fields(S& s, V& v) {
        // Sent with no upper bound beyond the underlying type, so the decoded value may name no
        // known message type.
        v.uint("op", s.op);
        v.sint("code", s.code);
        v.str("message", s.message);
    }
};

#undef KORVO_MESSAGE

// Every message a client sends, and every message the server sends.
using ToServer =
    std::tuple<Hello, JoinLobby, LeaveLobby, CreateRoom, JoinRoom, JoinRandom, LeaveRoom,
               SetRoomProps, SetPlayerProps, SetRoomState, SetMaster, Kick, RaiseEvent, Instantiate,
               Destroy, Rpc, RemoveRpcs, Stream, FindFriends, Ping, SetNickname>;
using ToClient =
    std::tuple<Welcome, Refused, LobbyJoined, LobbyLeft, RoomList, LobbyStats, JoinedRoom,
               JoinFailed, PlayerJoined, PlayerLeft, MasterChanged, RoomProps, PlayerProps,
               RoomState, WriteRefused, EventMsg, Instantiated, Destroyed, RpcMsg, StreamMsg,
               Kicked, LeftRoom, FriendList, Pong, OpRefused>;

}  // namespace net::msg
