// Chat client: connection states, requests to the service and the channels it keeps.
#include "platform/chat/chat_client.h"

#include <chrono>
#include <utility>

#include "platform/chat/chat_wire.h"

namespace chat {

using wire::Frame;
using wire::Op;

namespace {

// Drives one chat connection as a state machine fed by polled link events. A successful connect()
// leaves the client Connecting; service() then sends the hello once the link is up, and a Welcome
// frame makes it Connected, the one state in which requests are sent. Requests only encode a frame
// and send it; their outcome comes back later through handle(), which updates the channel maps
// before it tells the listener. Both ways of ending, asked for here or caused by the link, meet in
// finishDisconnect(), so service() must keep running after disconnect().
std::uint64_t steadyNowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Used only when nothing more exact is known: service() overrides the result for a requested
// disconnect, a failed connect and a refused sign-in.
DisconnectCause causeFor(net::CloseReason reason) {
    switch (reason) {
        case net::CloseReason::TimedOut:
            return DisconnectCause::TimedOut;
        case net::CloseReason::ProtocolMismatch:
        case net::CloseReason::Malformed:
            return DisconnectCause::ProtocolError;
        case net::CloseReason::Refused:
            return DisconnectCause::Refused;
        case net::CloseReason::ServerShutdown:
        case net::CloseReason::ClientLeft:
            return DisconnectCause::ServerShutdown;
    }
    // Reached only by a value outside the cases above; the switch has no default.
    return DisconnectCause::ServerShutdown;
}

}  // namespace

ChatClient::ChatClient(ChatListener& listener, std::unique_ptr<net::ClientLink> link)
    : listener_(listener), link_(std::move(link)) {}

ChatClient::~ChatClient() {
    // The link is closed without another poll, so the listener gets no onDisconnected() from
    // destruction.
    if (link_ && link_->state() != net::LinkState::Disconnected) link_->disconnect();
}

void ChatClient::setState(ChatState state) {
    // The listener hears of changes only, and state_ is already the new one when it is called.
    if (state_ == state) return;
    state_ = state;
    listener_.onChatStateChange(state);
}

bool ChatClient::connect(const std::string& address, const std::string& appId,
                         const std::string& appVersion, ChatAuth auth) {
    if (state_ != ChatState::Uninitialized && state_ != ChatState::Disconnected) return false;
    // The link is tried before anything is reset, so a failed attempt changes only cause_ and
    // keeps the old channels and state.
    if (!link_->connect(address)) {
        cause_ = DisconnectCause::ConnectFailed;
        return false;
    }
    appId_ = appId;
    appVersion_ = appVersion;
    auth_ = std::move(auth);
    userId_ = auth_.userId;
    guest_ = false;
    cause_ = DisconnectCause::None;
    publicChannels_.clear();
    privateChannels_.clear();
    lastRefusal_.clear();
    setState(ChatState::Connecting);
    return true;
}

void ChatClient::disconnect(DisconnectCause cause) {
    if (state_ == ChatState::Uninitialized || state_ == ChatState::Disconnected ||
        state_ == ChatState::Disconnecting)
        return;
    // The cause is stored now and reported later: service() reads it back when the link says it
    // has closed.
    cause_ = cause;
    setState(ChatState::Disconnecting);
    link_->disconnect();
}

void ChatClient::finishDisconnect(DisconnectCause cause) {
    // Guards against a second onDisconnected() for the same connection.
    if (state_ == ChatState::Disconnected) return;
    cause_ = cause;
    setState(ChatState::Disconnected);
    listener_.onDisconnected();
}

void ChatClient::sendFrame(const Frame& frame) {
    wire::encodeInto(frame, buffer_);
    link_->send(buffer_, net::Delivery::Reliable);
    // nowMs_ is the time of the latest service() call, so a request made between two calls is
    // stamped with the earlier one. Every frame sent, not just a ping, puts off the next ping.
    lastSentMs_ = nowMs_;
}

void ChatClient::service() { service(steadyNowMs()); }

void ChatClient::service(std::uint64_t nowMs) {
    nowMs_ = nowMs;
    if (state_ == ChatState::Uninitialized || state_ == ChatState::Disconnected) return;
    events_.clear();
    link_->poll(events_);
    for (auto& e : events_) {
        switch (e.kind) {
            case net::LinkEvent::Kind::Connected: {
                // If disconnect() was called while connecting, the state is Disconnecting by now
                // and no hello may go out.
                if (state_ != ChatState::Connecting) break;
                Frame hello;
                hello.op = Op::Hello;
                hello.appId = appId_;
                hello.appVersion = appVersion_;
                hello.user = auth_.userId;
                hello.ticket = auth_.ticket;
                sendFrame(hello);
                setState(ChatState::Authenticating);
                break;
            }
            case net::LinkEvent::Kind::Received: {
                Frame f;
                if (!wire::decode(e.bytes, f)) {
                    listener_.debugReturn(DebugLevel::Warning,
                                          "malformed message from the chat service");
                    break;
                }
                handle(f);
                break;
            }
            case net::LinkEvent::Kind::Disconnected: {
                DisconnectCause cause = causeFor(e.reason);
                // The client's own knowledge goes before the link's reason. A requested disconnect
                // keeps its stored cause, a link lost before it ever opened is ConnectFailed, and
                // a refusal noted by handle() stays Refused whatever reason the link gives.
                if (state_ == ChatState::Disconnecting)
                    cause = cause_;
                else if (state_ == ChatState::Connecting)
                    cause = DisconnectCause::ConnectFailed;
                else if (cause_ == DisconnectCause::Refused)
                    cause = DisconnectCause::Refused;
                finishDisconnect(cause);
                return;
            }
        }
        if (state_ == ChatState::Disconnected) return;
    }
    // Covers a link that closes without delivering a Disconnected event; without this the client
    // would stay in Disconnecting.
    if (state_ == ChatState::Disconnecting && link_->state() == net::LinkState::Disconnected) {
        finishDisconnect(cause_);
        return;
    }
    // Keeps the service from timing out a quiet client.
    if (state_ == ChatState::Connected && nowMs_ - lastSentMs_ >= kPingIntervalMs) {
        Frame ping;
        ping.op = Op::Ping;
        sendFrame(ping);
    }
}

void ChatClient::handle(Frame& f) {
    switch (f.op) {
        case Op::Welcome:
            if (state_ != ChatState::Authenticating) break;
            // The id and guest flag are set before the callbacks, so a listener that reads
            // userId() there gets the accepted name. Private channel names are built from it too.
            userId_ = f.user;
            guest_ = f.flag;
            lastSentMs_ = nowMs_;
            setState(ChatState::Connected);
            listener_.onConnected();
            break;
        case Op::Refused:
            lastRefusal_ = f.reason;
            // f.number holds the op that was refused. Only a refused hello is fatal; its cause is
            // kept here until the link closes, while the state stays Authenticating.
            if (f.number == static_cast<int>(Op::Hello) && state_ == ChatState::Authenticating) {
                cause_ = DisconnectCause::Refused;
                listener_.debugReturn(DebugLevel::Error,
                                      "chat service refused the connection: " + f.reason);
            } else {
                listener_.debugReturn(DebugLevel::Warning,
                                      "chat service refused a request: " + f.reason);
            }
            break;
        case Op::Subscribed:
            // names and results run in parallel: {"a", "b"} with {true, false} creates only "a". A
            // channel already held is left alone and keeps its messages. A new one copies
            // messageLimit_, so a later setMessageLimit() does not reach it.
            for (std::size_t i = 0; i < f.names.size(); ++i)
                if (f.results[i] && !publicChannels_.count(f.names[i]))
                    publicChannels_.emplace(f.names[i],
                                            ChatChannel(f.names[i], false, messageLimit_));
            listener_.onSubscribed(f.names, f.results);
            break;
        case Op::Unsubscribed:
            for (const auto& name : f.names) publicChannels_.erase(name);
            listener_.onUnsubscribed(f.names);
            break;
        case Op::Messages: {
            auto ch = publicChannels_.find(f.channel);
            if (ch == publicChannels_.end()) break;  // left before these arrived
            for (std::size_t i = 0; i < f.values.size(); ++i)
                ch->second.add(f.names[i], f.values[i]);
            listener_.onGetMessages(f.channel, f.names, f.values);
            break;
        }
        case Op::PrivateMessage: {
            // The service also sends the sender a copy of its own message, so the other party is
            // the target in that case and the sender otherwise. A message from "a" to "b" is filed
            // as "a:b" at a and as "b:a" at b.
            const std::string& other = f.user == userId_ ? f.target : f.user;
            const std::string name = privateChannelNameFor(other);
            auto ch = privateChannels_.find(name);
            if (ch == privateChannels_.end())
                ch = privateChannels_.emplace(name, ChatChannel(name, true, messageLimit_)).first;
            ch->second.add(f.user, *f.value);
            listener_.onPrivateMessage(f.user, *f.value, name);
            break;
        }
        case Op::StatusUpdate:
            // Without a message the listener gets gotMessage false and a default ChatValue.
            listener_.onStatusUpdate(f.user, f.number, f.value.has_value(),
                                     f.value.value_or(ChatValue{}));
            break;
        case Op::UserSubscribed:
            listener_.onUserSubscribed(f.channel, f.user);
            break;
        case Op::UserUnsubscribed:
            listener_.onUserUnsubscribed(f.channel, f.user);
            break;
        default:
            listener_.debugReturn(DebugLevel::Warning, "unexpected message from the chat service");
            break;
    }
}

// True means the request was sent, not granted; the result for each channel arrives in
// onSubscribed(). The server reads a historyLength of 0 as no history and a negative one as all it
// has.
bool ChatClient::subscribe(const std::vector<std::string>& channels, int historyLength) {
    if (!canChat() || channels.empty()) return false;
    Frame f;
    f.op = Op::Subscribe;
    f.names = channels;
    f.number = historyLength;
    sendFrame(f);
    return true;
}

bool ChatClient::unsubscribe(const std::vector<std::string>& channels) {
    if (!canChat() || channels.empty()) return false;
    Frame f;
    f.op = Op::Unsubscribe;
    f.names = channels;
    sendFrame(f);
    return true;
}

bool ChatClient::publishMessage(const std::string& channel, const ChatValue& message) {
    if (!canChat() || channel.empty()) return false;
    Frame f;
    f.op = Op::Publish;
    f.channel = channel;
    f.value = message;
    sendFrame(f);
    return true;
}

bool ChatClient::sendPrivateMessage(const std::string& target, const ChatValue& message,
                                    bool forwardAsWebhook) {
    if (!canChat() || target.empty()) return false;
    Frame f;
    f.op = Op::Private;
    // In a request, user names the recipient; in the PrivateMessage that comes back, user is the
    // sender and target the recipient.
    f.user = target;
    f.value = message;
    f.flag = forwardAsWebhook;
    sendFrame(f);
    return true;
}

bool ChatClient::setOnlineStatus(int status, std::optional<ChatValue> message) {
    if (!canChat() || status < status::kOffline || status > status::kPlaying) return false;
    Frame f;
    f.op = Op::SetStatus;
    f.number = status;
    // No message clears an earlier one, because the server overwrites the stored text with
    // whatever this frame carries.
    f.value = std::move(message);
    sendFrame(f);
    return true;
}

bool ChatClient::addFriends(const std::vector<std::string>& userIds) {
    if (!canChat() || userIds.empty()) return false;
    Frame f;
    f.op = Op::AddFriends;
    f.names = userIds;
    sendFrame(f);
    return true;
}

bool ChatClient::removeFriends(const std::vector<std::string>& userIds) {
    if (!canChat() || userIds.empty()) return false;
    Frame f;
    f.op = Op::RemoveFriends;
    f.names = userIds;
    sendFrame(f);
    return true;
}

const ChatChannel* ChatClient::tryGetChannel(const std::string& name) const {
    // Public names are searched first. The server refuses ':' in a channel name, so a private
    // "own:other" name does not collide with one.
    if (auto it = publicChannels_.find(name); it != publicChannels_.end()) return &it->second;
    if (auto it = privateChannels_.find(name); it != privateChannels_.end()) return &it->second;
    return nullptr;
}

ChatChannel* ChatClient::tryGetChannel(const std::string& name) {
    // Reuses the const lookup; casting const away is valid because this overload is only entered
    // on a non-const client.
    return const_cast<ChatChannel*>(std::as_const(*this).tryGetChannel(name));
}

std::string ChatClient::privateChannelNameFor(const std::string& otherUser) const {
    return userId_ + ":" + otherUser;
}

}  // namespace chat
