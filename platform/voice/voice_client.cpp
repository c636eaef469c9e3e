// Voice client: room joins, push-to-talk state and incoming frames.
#include "platform/voice/voice_client.h"

#include <chrono>

#include "platform/voice/voice_wire.h"

namespace voice {

using wire::Control;
using wire::Op;

// Keeps one connection to the voice server and mirrors the state of the room it has joined.
// Requests are encoded into the shared buffer_ and sent at once, while answers and other players'
// frames arrive through service(), which polls the link and passes received bytes to handle().
// joined_ and peers_ change on the server's messages or when the room is cleared, so enterRoom()
// only records a wish until Joined arrives. The listener is held by reference and must outlive the
// client, and the link must not be null.
VoiceClient::VoiceClient(VoiceListener& listener, std::unique_ptr<net::ClientLink> link)
    : listener_(listener), link_(std::move(link)) {}

VoiceClient::~VoiceClient() {
    // Closes the link directly instead of calling disconnect(), so the listener gets no onLeft()
    // during destruction.
    if (link_->state() != net::LinkState::Disconnected) link_->disconnect();
}

bool VoiceClient::connect(const std::string& address, VoiceAuth auth) {
    if (linkUp_ || connecting_) return false;
    if (!link_->connect(address)) return false;
    auth_ = std::move(auth);
    // Provisional: the Joined answer replaces it with the id the server settled on, which may be a
    // guest name.
    userId_ = auth_.userId;
    connecting_ = true;
    return true;
}

void VoiceClient::disconnect() {
    clearRoom();
    // Forgetting the room here means a later connect() does not rejoin it, unlike after a lost
    // link.
    wantedRoom_.clear();
    linkUp_ = connecting_ = false;
    link_->disconnect();
}

// Expects the encoded message in buffer_. Stamping the time postpones the next ping.
void VoiceClient::sendControl() {
    link_->send(buffer_, net::Delivery::Reliable);
    lastSentMs_ = nowMs_;
}

void VoiceClient::sendJoin() {
    Control c;
    c.op = Op::Join;
    c.userId = auth_.userId;
    c.room = wantedRoom_;
    c.ticket = auth_.ticket;
    wire::encode(c, buffer_);
    sendControl();
}

void VoiceClient::clearRoom() {
    const bool was = joined_;
    // The name is copied and the state reset before the callback, so a listener that queries the
    // client from onLeft() already sees it outside the room.
    const std::string room = room_;
    joined_ = false;
    transmitting_ = false;
    room_.clear();
    peers_.clear();
    if (was) listener_.onLeft(room);
}

void VoiceClient::enterRoom(const std::string& room, bool useVoiceChat) {
    if (!useVoiceChat) return leaveRoom();
    if (joined_ && room_ == room) return;
    wantedRoom_ = room;
    // When already in another room, that one stays current until Joined arrives for the new one.
    // Without a link, the Connected event sends the join.
    if (linkUp_) sendJoin();
}

void VoiceClient::leaveRoom() {
    // Done before the joined check, so a join still waiting for the connection is cancelled too.
    wantedRoom_.clear();
    if (!joined_) return;
    if (linkUp_) {
        Control c;
        c.op = Op::Leave;
        wire::encode(c, buffer_);
        sendControl();
    }
    clearRoom();
}

void VoiceClient::setTransmit(bool on) {
    if (!joined_ || transmitting_ == on) return;
    transmitting_ = on;
    Control c;
    c.op = Op::Transmit;
    c.flag = on;
    wire::encode(c, buffer_);
    sendControl();
}

bool VoiceClient::sendFrame(std::span<const std::uint8_t> frame) {
    if (!joined_ || !transmitting_ || frame.empty()) return false;
    buffer_.clear();
    // A frame is one tag byte followed by the raw payload, not msgpack: 100 bytes of voice go out
    // as 101.
    buffer_.push_back(wire::kFrameFromClient);
    buffer_.insert(buffer_.end(), frame.begin(), frame.end());
    link_->send(buffer_, net::Delivery::Unreliable);
    lastSentMs_ = nowMs_;
    return true;
}

void VoiceClient::mute(const std::string& user, bool muted) {
    // Keyed by user id rather than member id, so a mute survives room changes and reconnects.
    if (muted)
        muted_.insert(user);
    else
        muted_.erase(user);
}

bool VoiceClient::isSpeaking(const std::string& user) const {
    for (const auto& [id, p] : peers_)
        if (p.userId == user) return p.speaking;
    return false;
}

std::vector<std::string> VoiceClient::speakers() const {
    std::vector<std::string> out;
    // Includes this player once the server has echoed its own transmit state.
    for (const auto& [id, p] : peers_)
        if (p.speaking) out.push_back(p.userId);
    return out;
}

std::vector<std::string> VoiceClient::members() const {
    std::vector<std::string> out;
    for (const auto& [id, p] : peers_) out.push_back(p.userId);
    return out;
}

void VoiceClient::service() {
    using namespace std::chrono;
    service(static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
}

void VoiceClient::service(std::uint64_t nowMs) {
    // Set before the events are handled, because sends made while handling them stamp lastSentMs_
    // from it.
    nowMs_ = nowMs;
    events_.clear();
    link_->poll(events_);
    for (auto& e : events_) {
        switch (e.kind) {
            case net::LinkEvent::Kind::Connected:
                linkUp_ = true;
                connecting_ = false;
                if (!wantedRoom_.empty()) sendJoin();
                break;
            case net::LinkEvent::Kind::Received:
                handle(e.bytes);
                break;
            case net::LinkEvent::Kind::Disconnected:
                // wantedRoom_ is kept, so the next successful connect() joins the same room again.
                linkUp_ = connecting_ = false;
                clearRoom();
                break;
        }
    }
    // Other traffic counts as a sign of life: after a send at 10000 the ping is due at 12000. It
    // keeps a quiet listener within the server's idle timeout.
    if (linkUp_ && nowMs_ - lastSentMs_ >= kPingIntervalMs) {
        Control c;
        c.op = Op::Ping;
        wire::encode(c, buffer_);
        sendControl();
    }
}

void VoiceClient::handle(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && bytes[0] == wire::kFrameToClient) {
        // The shortest frame is the tag, two id bytes and one byte of payload. The id has its high
        // byte first, so 1, 2 means member 258.
        if (bytes.size() < 4 || !joined_) return;
        const auto member = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
        auto peer = peers_.find(member);
        // Frames are unreliable and unordered against control messages, so one may come from a
        // member not yet or no longer known.
        if (peer == peers_.end()) return;
        ++framesReceived_;
        if (muted_.count(peer->second.userId)) {
            ++framesMuted_;
            return;
        }
        listener_.onFrame(peer->second.userId, bytes.subspan(3));
        return;
    }
    Control c;
    if (!wire::decode(bytes, c)) return;
    switch (c.op) {
        case Op::Joined: {
            // The same room again (a repeated join) keeps what this side knows.
            const bool sameRoom = joined_ && room_ == c.room && ownMember_ == c.member;
            // On a room change this reports onLeft() for the old room before onJoined() for the
            // new one.
            if (!sameRoom) clearRoom();
            joined_ = true;
            room_ = c.room;
            userId_ = c.userId;
            ownMember_ = c.member;
            // The own entry is added separately because the server's member list leaves the
            // receiver out.
            if (!sameRoom) peers_[c.member] = {c.userId, false};
            for (const auto& m : c.members) peers_[m.id] = {m.userId, m.transmitting};
            if (sameRoom) break;
            listener_.onJoined(room_);
            for (const auto& m : c.members)
                if (m.transmitting) listener_.onSpeakingChanged(m.userId, true);
            break;
        }
        case Op::MemberJoined:
            if (!joined_) break;
            peers_[c.member] = {c.userId, false};
            listener_.onMemberJoined(c.userId);
            break;
        case Op::MemberLeft: {
            auto p = peers_.find(c.member);
            if (p == peers_.end()) break;
            // Copied because erase() destroys the entry while both callbacks still need the name.
            // Speaking ends before the member leaves, so a talk indicator can be switched off
            // first.
            const Peer gone = p->second;
            peers_.erase(p);
            if (gone.speaking) listener_.onSpeakingChanged(gone.userId, false);
            listener_.onMemberLeft(gone.userId);
            break;
        }
        case Op::Speaking: {
            auto p = peers_.find(c.member);
            if (p == peers_.end() || p->second.speaking == c.flag) break;
            p->second.speaking = c.flag;
            listener_.onSpeakingChanged(p->second.userId, c.flag);
            break;
        }
        case Op::Refused:
            // Room state is untouched: a refused move leaves the client in its present room.
            listener_.onRefused(c.reason);
            break;
        default:
            break;
    }
}

}  // namespace voice
