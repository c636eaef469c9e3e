// The push-to-talk voice channel's server core: one voice channel per room, who is
// transmitting, and opaque voice frames relayed unreliably to the room's other members.
// I/O-free, behind the same transport boundary as the room and chat services.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/identity/signed_record.h"
#include "platform/net/transport.h"

namespace voice {

struct VoiceServerOptions {
    std::size_t maxFrameBytes = 512;  // one voice frame's payload
    std::size_t maxMembersPerRoom = 32;
    std::size_t maxNameBytes = 64;  // user ids and room names
    std::uint64_t idleTimeoutMs = 20000;
    // As for chat: set, a user id needs a valid room ticket for it (else a guest id).
    std::optional<identity::PublicKey> ticketKey;
    std::function<std::int64_t()> unixNow;
    // Whether this user is in this room on the room service; the daemon hosting both
    // answers it. Unset: anybody may join any room's voice channel.
    std::function<bool(const std::string& userId, const std::string& room)> mayJoin;
};

struct VoiceServerStats {
    std::uint64_t framesIn = 0;
    std::uint64_t framesRelayed = 0;           // deliveries to listeners
    std::uint64_t droppedNotTransmitting = 0;  // sender had transmit off
    std::uint64_t droppedOversized = 0;
    std::uint64_t droppedNotJoined = 0;
    std::uint64_t malformed = 0;
    std::uint64_t refusedJoins = 0;
    std::uint64_t timedOut = 0;
};

class VoiceServer final : public net::ServerReceiver {
  public:
    VoiceServer(net::ServerSender& sender, VoiceServerOptions options = {});
    ~VoiceServer() override;

    void onConnected(net::ConnectionId who, const std::string& address,
                     std::uint64_t nowMs) override;
    void onReceived(net::ConnectionId who, std::span<const std::uint8_t> bytes,
                    net::Delivery delivery, std::uint64_t nowMs) override;
    void onDisconnected(net::ConnectionId who, net::CloseReason reason,
                        std::uint64_t nowMs) override;
    void tick(std::uint64_t nowMs) override;

    const VoiceServerStats& stats() const { return stats_; }
    std::size_t membersIn(const std::string& room) const;

  private:
    struct Member;
    struct Room;

    void relay(Member& m, std::span<const std::uint8_t> payload);
    void join(Member& m, const std::string& userId, const std::string& room,
              const std::string& ticket);
    void leave(Member& m);
    void setTransmit(Member& m, bool on);
    void refuse(Member& m, std::uint8_t op, const std::string& reason);
    void drop(net::ConnectionId who);
    void sendControl(net::ConnectionId to);
    bool validName(const std::string& name) const;

    net::ServerSender& sender_;
    VoiceServerOptions options_;
    VoiceServerStats stats_;
    std::unordered_map<net::ConnectionId, std::unique_ptr<Member>> members_;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
    std::unordered_map<std::string, net::ConnectionId> users_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t guestCounter_ = 0;
    std::uint64_t lastSweepMs_ = 0;
};

}  // namespace voice
