// The room, chat and voice services running inside this process, each on its own loopback
// network: what korvo-sim and tests give every World's ConnectionProvider so that several
// Worlds of one process meet in the same rooms, channels and voice channels. The driver
// moves their shared clock with advance() between frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/chat/chat_server.h"
#include "platform/identity/signed_record.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/server_config.h"
#include "platform/voice/voice_server.h"

namespace connections {

struct LocalServicesOptions {
    net::ServerConfig room;           // its ticketKey and unixNow are set from below
    chat::ChatServerOptions chat;     // likewise
    voice::VoiceServerOptions voice;  // likewise; mayJoin asks the room service when keyed
    // The account backend's room-ticket key: set, all three services take a name only
    // with a valid ticket for it, as korvo-roomd --ticket-key does.
    std::optional<identity::PublicKey> ticketKey;
    net::LinkConditions conditions;  // latency, jitter and loss of every link
    std::uint64_t seed = 1;
};

class LocalServices {
  public:
    explicit LocalServices(LocalServicesOptions options = {});
    ~LocalServices();
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    // Lets `ms` pass on all three networks, delivering what is due.
    void advance(std::uint64_t ms);
    // The networks' shared clock, in milliseconds since they started.
    std::uint64_t now();

    // Unix seconds the services judge ticket expiry by: the system clock until set. Pass
    // a World's calendar (engine::Calendar::unixSecondsSource()) to keep them on its
    // simulated date; the function must outlive its use here.
    void setUnixClock(std::function<std::int64_t()> unixNow);

    net::LoopbackNetwork& roomNetwork() { return rooms_.network(); }
    net::LoopbackNetwork& chatNetwork() { return *chatNetwork_; }
    net::LoopbackNetwork& voiceNetwork() { return *voiceNetwork_; }
    net::ServerCore& roomCore() { return rooms_.core(); }
    chat::ChatServer& chatServer() { return *chat_; }
    voice::VoiceServer& voiceServer() { return *voice_; }

  private:
    std::int64_t unixNow() const;

    std::function<std::int64_t()> unixNow_;
    net::LoopbackService rooms_;
    std::unique_ptr<net::LoopbackNetwork> chatNetwork_, voiceNetwork_;
    std::unique_ptr<chat::ChatServer> chat_;
    std::unique_ptr<voice::VoiceServer> voice_;
};

}  // namespace connections
