// The chat service's server core: users, public channels with history, private messages
// and online status to friends. I/O-free: it speaks to its transport only through
// net::ServerSender / net::ServerReceiver, so loopback and ENet carry it alike.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/chat/chat_server_options.h"
#include "platform/chat/chat_types.h"
#include "platform/net/transport.h"

namespace chat {

namespace wire {
struct Frame;
}

class ChatServer final : public net::ServerReceiver {
  public:
    ChatServer(net::ServerSender& sender, ChatServerOptions options = {});
    ~ChatServer() override;

    void onConnected(net::ConnectionId who, const std::string& address,
                     std::uint64_t nowMs) override;
    void onReceived(net::ConnectionId who, std::span<const std::uint8_t> bytes,
                    net::Delivery delivery, std::uint64_t nowMs) override;
    void onDisconnected(net::ConnectionId who, net::CloseReason reason,
                        std::uint64_t nowMs) override;
    void tick(std::uint64_t nowMs) override;

    const ChatServerStats& stats() const { return stats_; }
    const ChatServerOptions& options() const { return options_; }
    // A public message another server of the cluster accepted (its onPublished frame): to
    // this server's subscribers of the channel and into the channel's history. False when
    // the frame is not a messages frame.
    bool deliverPublished(const std::string& channel, std::span<const std::uint8_t> frame);

    // A private message another server of the cluster accepted for a user here (its
    // onPrivate frame); one for a user no longer here is let go. False when the frame is
    // not a private message.
    bool deliverPrivate(std::span<const std::uint8_t> frame);
    // This server's signed-in users (guests aside: their ids are made per server) and the
    // status each shows, for the other servers of a cluster.
    std::vector<std::uint8_t> presence() const;
    // The users the other servers have signed in, as their presence() encoded them; replaces
    // the last account. Friends here hear every status that changed since, private messages
    // reach those users through onPrivate, and accounts that do not decode are skipped.
    void setRemotePresence(std::span<const std::vector<std::uint8_t>> accounts);

    // The user id a connection signed in as ("" before its hello).
    std::string userOf(net::ConnectionId who) const;

  private:
    struct Connection;
    struct Channel;

    void handle(Connection& c, wire::Frame& f);
    void hello(Connection& c, wire::Frame& f);
    void subscribe(Connection& c, const wire::Frame& f);
    void unsubscribe(Connection& c, const std::vector<std::string>& names, bool reply);
    void publish(Connection& c, wire::Frame& f);
    void sendPrivate(Connection& c, wire::Frame& f);
    void setStatus(Connection& c, const wire::Frame& f);
    void addFriends(Connection& c, const std::vector<std::string>& ids);
    void removeFriends(Connection& c, const std::vector<std::string>& ids);

    bool admitMessage(Connection& c, const ChatValue& value, std::uint8_t op);
    void refuse(Connection& c, std::uint8_t op, const std::string& reason);
    void refuseAndClose(Connection& c, std::uint8_t op, const std::string& reason);
    void announceStatus(Connection& c);
    void tellWatchers(const std::string& user, int shown, const std::optional<ChatValue>& message);
    void drop(net::ConnectionId who);
    void send(net::ConnectionId to, const wire::Frame& f);
    void sendBytes(net::ConnectionId to);
    bool validName(const std::string& name) const;

    net::ServerSender& sender_;
    ChatServerOptions options_;
    ChatServerStats stats_;
    std::unordered_map<net::ConnectionId, std::unique_ptr<Connection>> connections_;
    std::unordered_map<std::string, net::ConnectionId> users_;
    std::unordered_map<std::string, std::unique_ptr<Channel>> channels_;
    // user id -> connections that have this user as a friend
    std::unordered_map<std::string, std::unordered_set<net::ConnectionId>> watchers_;
    // Users signed in on other servers of the cluster: the status each shows, its message.
    struct RemoteUser {
        int shown = 0;
        std::optional<ChatValue> message;
        bool operator==(const RemoteUser&) const = default;
    };
    std::unordered_map<std::string, RemoteUser> remote_;
    std::vector<std::uint8_t> buffer_;  // reused for every encoded message
    std::uint64_t guestCounter_ = 0;
    std::uint64_t lastSweepMs_ = 0;
};

}  // namespace chat
