// The game's end of the push-to-talk voice channel: joins the voice channel of the room it
// is in (when the player has voice chat on), transmits while the talk button is held,
// reports who is speaking and hands over other players' frames, minus the muted ones.
// No threads: everything happens in service(), called once per frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/net/transport.h"

namespace voice {

class VoiceListener {
  public:
    virtual ~VoiceListener() = default;
    virtual void onJoined(const std::string& room) { (void)room; }
    virtual void onLeft(const std::string& room) { (void)room; }
    virtual void onMemberJoined(const std::string& user) { (void)user; }
    virtual void onMemberLeft(const std::string& user) { (void)user; }
    virtual void onSpeakingChanged(const std::string& user, bool speaking) {
        (void)user, (void)speaking;
    }
    // One voice frame of another player, as that player's client sent it.
    virtual void onFrame(const std::string& user, std::span<const std::uint8_t> frame) {
        (void)user, (void)frame;
    }
    virtual void onRefused(const std::string& reason) { (void)reason; }
};

struct VoiceAuth {
    std::string userId;
    std::string ticket;  // room ticket from the account backend, when there is one
};

class VoiceClient {
  public:
    static constexpr std::uint64_t kPingIntervalMs = 2000;

    VoiceClient(VoiceListener& listener, std::unique_ptr<net::ClientLink> link);
    ~VoiceClient();
    VoiceClient(const VoiceClient&) = delete;
    VoiceClient& operator=(const VoiceClient&) = delete;

    bool connect(const std::string& address, VoiceAuth auth);
    void disconnect();
    void service();
    void service(std::uint64_t nowMs);
    bool isConnected() const { return linkUp_; }

    // Entering a room joins its voice channel only with the player's voice chat setting
    // on; off, it leaves any channel it is in. Joins wait for the connection.
    void enterRoom(const std::string& room, bool useVoiceChat);
    void leaveRoom();
    bool isJoined() const { return joined_; }
    const std::string& room() const { return room_; }
    const std::string& userId() const { return userId_; }

    // Push-to-talk: true while the button is held.
    void setTransmit(bool on);
    bool isTransmitting() const { return transmitting_; }
    // False, and nothing sent, unless joined and transmitting.
    bool sendFrame(std::span<const std::uint8_t> frame);

    // Local only: a muted player's frames are not handed to the listener.
    void mute(const std::string& user, bool muted);
    bool isMuted(const std::string& user) const { return muted_.count(user) > 0; }

    bool isSpeaking(const std::string& user) const;
    std::vector<std::string> speakers() const;
    std::vector<std::string> members() const;

    std::uint64_t framesReceived() const { return framesReceived_; }
    std::uint64_t framesMuted() const { return framesMuted_; }

  private:
    struct Peer {
        std::string userId;
        bool speaking = false;
    };

    void sendJoin();
    void sendControl();
    void handle(std::span<const std::uint8_t> bytes);
    void clearRoom();

    VoiceListener& listener_;
    std::unique_ptr<net::ClientLink> link_;
    VoiceAuth auth_;
    std::string address_;
    bool linkUp_ = false;
    bool connecting_ = false;
    std::string wantedRoom_;  // joined as soon as the link is up
    bool joined_ = false;
    std::string room_;
    std::string userId_;
    std::uint16_t ownMember_ = 0;
    bool transmitting_ = false;
    std::map<std::uint16_t, Peer> peers_;
    std::set<std::string> muted_;
    std::vector<net::LinkEvent> events_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t nowMs_ = 0;
    std::uint64_t lastSentMs_ = 0;
    std::uint64_t framesReceived_ = 0;
    std::uint64_t framesMuted_ = 0;
};

}  // namespace voice
