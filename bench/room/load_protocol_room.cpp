// The room service's protocol for the load program: hello, create-or-join the room of
// the client's group, instantiate one networked object, then stream updates for it
// (unreliable, sequenced) as the game's player sync does.
#include <string>
#include <unordered_map>

#include "bench/room/load_protocol.h"
#include "platform/net/enet/enet_wire.h"
#include "platform/net/net_types.h"
#include "platform/net/protocol.h"
#include "platform/net/wire.h"

namespace load {

namespace {

// Takes each simulated client through the room handshake, driven by the server's replies, and then
// streams updates. Welcome leads to a create request, JoinFailed may turn that into a join or a
// fresh create, and JoinedRoom supplies the actor number from which the client's view id is made.
// That id is announced in an Instantiate message and kept for the updates that follow. Stream
// messages coming back are unwrapped to the payload that the sender passed in.
enum Step : int { Hello = 0, Joining = 1, Streaming = 2 };

class RoomProtocol final : public LoadProtocol {
  public:
    explicit RoomProtocol(int roomSize) : roomSize_(roomSize) {}

    std::uint32_t connectData(const LoadClient&) const override { return net::kRoomService; }

    void onConnected(LoadClient& client) override {
        net::WireWriter w(begin());
        // The array count must match the elements written after it: four in this statement and two
        // in the next.
        w.array(6)
            .u(static_cast<std::uint8_t>(net::MsgType::Hello))
            .u(net::kProtocolVersion)
            .str("load")
            .str("");
        w.str("load-" + std::to_string(client.index)).str("u" + std::to_string(client.index));
        client.send(out_, net::Delivery::Reliable);
        client.step = Hello;
    }

    std::optional<std::span<const std::uint8_t>> onMessage(
        LoadClient& client, std::span<const std::uint8_t> bytes) override {
        if (!reader_.parse(bytes)) return std::nullopt;
        const auto m = reader_.root();
        const auto type = m[0].asUint();
        if (!type) return std::nullopt;
        switch (static_cast<net::MsgType>(*type)) {
            case net::MsgType::Welcome:
                createRoom(client);
                break;
            case net::MsgType::JoinFailed: {
                // Everyone tries to create; the losers join, and a join that finds no room
                // (its creator left) creates again.
                const auto code = m[2].asInt().value_or(0);
                if (code == static_cast<int>(net::ErrorCode::RoomExists))
                    joinRoom(client);
                else if (code == static_cast<int>(net::ErrorCode::RoomMissing))
                    createRoom(client);
                // Any other code sends nothing, so the client stays unjoined.
                break;
            }
            case net::MsgType::JoinedRoom: {
                const auto actor = m[2].asInt();
                if (!actor) break;
                // Takes the first id after the actor's base: with a block of 1000 ids, say, actor
                // 3 would get 3001. The cast comes before the multiplication so that the product
                // is formed in 64 bits.
                const std::int64_t view =
                    static_cast<std::int64_t>(*actor) * net::kViewIdsPerActor + 1;
                views_[client.index] = view;
                net::WireWriter w(begin());
                w.array(7)
                    .u(static_cast<std::uint8_t>(net::MsgType::Instantiate))
                    .i(view)
                    .str("LoadPlayer");
                w.vec3(net::Vec3{}).quat(net::Quat{}).bin({}).boolean(false);
                client.send(out_, net::Delivery::Reliable);
                client.step = Streaming;
                client.joined = true;
                break;
            }
            case net::MsgType::StreamMsg: {
                // [type, actor, seq, server time, [[view, bytes]]]; the bytes are one msgpack bin.
                const auto inner = m[4][0][1].asBin();
                // Reverses the wrapping in sendUpdate: asBin has taken off the outer bin, and
                // parsing its content gives the inner bin with the payload. Use the returned span
                // before the next onMessage, which parses into the same readers.
                if (!inner || !innerReader_.parse(*inner)) break;
                return innerReader_.root().asBin();
            }
            default:
                break;
        }
        return std::nullopt;
    }

    void sendUpdate(LoadClient& client, std::span<const std::uint8_t> payload) override {
        // The relayed bytes must be one well-formed value: wrap the update in a bin.
        inner_.clear();
        net::WireWriter(inner_).bin(payload);
        net::WireWriter w(begin());
        // The sequence number is sent as the caller left it; nothing in this class advances it.
        w.array(3).u(static_cast<std::uint8_t>(net::MsgType::Stream)).u(client.seq);
        // Needs a joined client: until JoinedRoom has stored an id, this lookup would insert and
        // send view 0.
        w.array(1).array(2).i(views_[client.index]).bin(inner_);
        client.send(out_, net::Delivery::UnreliableSequenced);
    }

  private:
    std::vector<std::uint8_t>& begin() {
        // The buffer can be reused for the next message at once, because enet_packet_create copies
        // the bytes during send.
        out_.clear();
        return out_;
    }

    void createRoom(LoadClient& client) {
        net::NetTable options;
        options.emplace("maxPlayers", net::NetValue(static_cast<std::int32_t>(roomSize_)));
        net::WireWriter w(begin());
        w.array(4).u(static_cast<std::uint8_t>(net::MsgType::CreateRoom)).str(roomName(client));
        w.table(options).table({});
        client.send(out_, net::Delivery::Reliable);
        client.step = Joining;
    }

    void joinRoom(LoadClient& client) {
        net::WireWriter w(begin());
        w.array(5)
            .u(static_cast<std::uint8_t>(net::MsgType::JoinRoom))
            .str(roomName(client))
            .str("");
        w.table({}).nil();
        client.send(out_, net::Delivery::Reliable);
    }

    // Clients of one group get the same name and so meet in one room: group 3 gives "load-3".
    static std::string roomName(const LoadClient& client) {
        return "load-" + std::to_string(client.group);
    }

    int roomSize_;
    std::unordered_map<int, std::int64_t> views_;
    // Kept apart because begin() clears out_ while the wrapped update in inner_ is still to be
    // copied into it.
    std::vector<std::uint8_t> out_, inner_;
    net::WireReader reader_, innerReader_;
};

}  // namespace

std::unique_ptr<LoadProtocol> makeRoomProtocol(int roomSize) {
    return std::make_unique<RoomProtocol>(roomSize);
}

}  // namespace load
