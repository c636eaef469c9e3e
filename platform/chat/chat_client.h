// The lobby chat's client of the chat service. No threads: it does its network work only
// in service(), which the game calls once per frame, and every listener call comes from
// there.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/chat/chat_channel.h"
#include "platform/chat/chat_listener.h"
#include "platform/chat/chat_types.h"
#include "platform/net/transport.h"

namespace chat {

namespace wire {
struct Frame;
}

struct ChatAuth {
    std::string userId;  // the claimed id; the service may replace it (guests)
    std::string ticket;  // room ticket from the account backend, when there is one
};

class ChatClient {
  public:
    static constexpr std::uint64_t kPingIntervalMs = 2000;

    // `link` is the transport's client end (loopback or ENet).
    ChatClient(ChatListener& listener, std::unique_ptr<net::ClientLink> link);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    // False when a connection is already open or the transport refuses the address.
    bool connect(const std::string& address, const std::string& appId,
                 const std::string& appVersion, ChatAuth auth);
    void disconnect(DisconnectCause cause = DisconnectCause::ClientRequest);
    // Network work and callbacks. The overload without a clock reads a steady clock.
    void service();
    void service(std::uint64_t nowMs);

    ChatState state() const { return state_; }
    bool canChat() const { return state_ == ChatState::Connected; }
    DisconnectCause disconnectedCause() const { return cause_; }
    // The id the service accepted (after onConnected); the claimed one before.
    const std::string& userId() const { return userId_; }
    bool isGuest() const { return guest_; }

    // Each returns false, and sends nothing, when not connected or the input is empty.
    bool subscribe(const std::vector<std::string>& channels, int historyLength = 0);
    bool unsubscribe(const std::vector<std::string>& channels);
    bool publishMessage(const std::string& channel, const ChatValue& message);
    bool sendPrivateMessage(const std::string& target, const ChatValue& message,
                            bool forwardAsWebhook = false);
    bool setOnlineStatus(int status, std::optional<ChatValue> message = std::nullopt);
    bool addFriends(const std::vector<std::string>& userIds);
    bool removeFriends(const std::vector<std::string>& userIds);

    // Channels the client holds. Private conversations are named "<own id>:<other id>".
    const std::map<std::string, ChatChannel>& publicChannels() const { return publicChannels_; }
    std::map<std::string, ChatChannel>& privateChannels() { return privateChannels_; }
    const ChatChannel* tryGetChannel(const std::string& name) const;
    ChatChannel* tryGetChannel(const std::string& name);
    std::string privateChannelNameFor(const std::string& otherUser) const;

    // Messages kept per channel on this side.
    void setMessageLimit(std::size_t limit) { messageLimit_ = limit; }

    // The service's last refusal ("too many messages (limit 5 per second)" ...).
    const std::string& lastRefusal() const { return lastRefusal_; }

  private:
    void setState(ChatState state);
    void sendFrame(const wire::Frame& frame);
    void handle(wire::Frame& frame);
    void finishDisconnect(DisconnectCause cause);

    ChatListener& listener_;
    std::unique_ptr<net::ClientLink> link_;
    ChatState state_ = ChatState::Uninitialized;
    DisconnectCause cause_ = DisconnectCause::None;
    std::string appId_, appVersion_;
    ChatAuth auth_;
    std::string userId_;
    bool guest_ = false;
    std::map<std::string, ChatChannel> publicChannels_;
    std::map<std::string, ChatChannel> privateChannels_;
    std::size_t messageLimit_ = ChatChannel::kDefaultMessageLimit;
    std::string lastRefusal_;
    std::vector<net::LinkEvent> events_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t nowMs_ = 0;
    std::uint64_t lastSentMs_ = 0;
};

}  // namespace chat
