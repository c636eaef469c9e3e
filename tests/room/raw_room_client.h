// A minimal client for daemon tests: an ENet link plus hand-built protocol messages, so a
// test can say hello, make a room or send something malformed and read what comes back.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/enet/enet_client_link.h"
#include "platform/net/message_codec.h"
#include "platform/net/protocol.h"

namespace roomtest {

class RawRoomClient {
  public:
    bool connect(const std::string& address,
                 std::chrono::milliseconds timeout = std::chrono::seconds(3));
    void hello(const std::string& nickname, std::uint32_t version = net::kProtocolVersion);
    void createRoom(const std::string& name);
    void joinRoom(const std::string& name, const std::string& password = {});
    void sendBytes(const std::vector<std::uint8_t>& bytes,
                   net::Delivery delivery = net::Delivery::Reliable);
    // A typed message, as the game's client would send it (or as a hostile one would).
    template <class R>
    void send(const R& message, net::Delivery delivery = net::Delivery::Reliable) {
        std::vector<std::uint8_t> bytes;
        net::msg::encode(message, bytes);
        sendBytes(bytes, delivery);
    }
    // Polls until a message of `type` arrives (its bytes) or the link ends.
    std::optional<std::vector<std::uint8_t>> waitFor(
        net::MsgType type, std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // Polls for `duration` and counts the messages of `type` that arrived (the others are
    // let go); stops early once `enough` have come.
    int count(net::MsgType type, std::chrono::milliseconds duration, int enough = 1 << 30);
    // Polls until the link reports its end; the reason, or none in time.
    std::optional<net::CloseReason> waitClosed(
        std::chrono::milliseconds timeout = std::chrono::seconds(3));
    net::EnetClientLink& link() { return link_; }

  private:
    void pollOnce();

    net::EnetClientLink link_;
    std::vector<net::LinkEvent> events_;
};

}  // namespace roomtest
