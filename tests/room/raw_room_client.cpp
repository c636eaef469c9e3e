// Hand-built protocol messages over an ENet client link.
#include "tests/room/raw_room_client.h"

#include <thread>

#include "platform/net/wire.h"

namespace roomtest {

using Clock = std::chrono::steady_clock;

// Link setup only begins with the call to the link: polling carries it on until the state leaves
// Connecting. A failed attempt and a timeout both come back as false. No hello goes out here, so
// the test chooses when to send it and what it holds.
bool RawRoomClient::connect(const std::string& address, std::chrono::milliseconds timeout) {
    if (!link_.connect(address)) return false;
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until && link_.state() == net::LinkState::Connecting) pollOnce();
    return link_.state() == net::LinkState::Connected;
}

// The array size must match the values that follow: the type and five fields. The version goes out
// as given, so a test can offer an unusual one. For "Ann" the last field is "user-Ann", which
// gives each nickname its own id.
void RawRoomClient::hello(const std::string& nickname, std::uint32_t version) {
    std::vector<std::uint8_t> out;
    net::WireWriter(out)
        .array(6)
        .u(static_cast<std::uint8_t>(net::MsgType::Hello))
        .u(version)
        .str("test")
        .str("")
        .str(nickname)
        .str("user-" + nickname);
    sendBytes(out);
}

void RawRoomClient::createRoom(const std::string& name) {
    std::vector<std::uint8_t> out;
    net::WireWriter(out)
        .array(4)
        .u(static_cast<std::uint8_t>(net::MsgType::CreateRoom))
        .str(name)
        .table({})
        .table({});
    sendBytes(out);
}

void RawRoomClient::joinRoom(const std::string& name, const std::string& password) {
    net::msg::JoinRoom m;
    m.name = name;
    m.password = password;
    send(m);
}

// Bytes go out unchecked, so a test can send malformed ones.
void RawRoomClient::sendBytes(const std::vector<std::uint8_t>& bytes, net::Delivery delivery) {
    link_.send(bytes, delivery);
}

// The pause keeps the wait loops from spinning a core while nothing arrives.
void RawRoomClient::pollOnce() {
    link_.poll(events_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::optional<std::vector<std::uint8_t>> RawRoomClient::waitFor(net::MsgType type,
                                                                std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    net::WireReader reader;
    while (Clock::now() < until) {
        pollOnce();
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            // Bytes that do not parse are passed over, since only a parsed message has a type to
            // compare.
            if (it->kind != net::LinkEvent::Kind::Received || !reader.parse(it->bytes)) continue;
            if (reader.root()[0].asUint() == static_cast<std::uint8_t>(type)) {
                auto bytes = std::move(it->bytes);
                // Drops the match and everything before it, and keeps what came later. With
                // Welcome, Pong and JoinedRoom queued, waiting for JoinedRoom discards the other
                // two, so wait for messages in the order they arrive.
                events_.erase(events_.begin(), it + 1);
                return bytes;
            }
        }
    }
    return std::nullopt;
}

// The limit is checked between polls, so a batch that passes it is still counted whole: with
// `enough` at 1, three matches in one batch return 3.
int RawRoomClient::count(net::MsgType type, std::chrono::milliseconds duration, int enough) {
    const auto until = Clock::now() + duration;
    net::WireReader reader;
    int n = 0;
    while (Clock::now() < until && n < enough) {
        pollOnce();
        for (const auto& e : events_)
            if (e.kind == net::LinkEvent::Kind::Received && reader.parse(e.bytes) &&
                reader.root()[0].asUint() == static_cast<std::uint8_t>(type))
                ++n;
        // Only received messages are dropped, so a Disconnected event stays in the list for
        // waitClosed.
        std::erase_if(events_, [](const net::LinkEvent& e) {
            return e.kind == net::LinkEvent::Kind::Received;
        });
    }
    return n;
}

std::optional<net::CloseReason> RawRoomClient::waitClosed(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        pollOnce();
        for (const auto& event : events_)
            if (event.kind == net::LinkEvent::Kind::Disconnected) return event.reason;
    }
    return std::nullopt;
}

}  // namespace roomtest
