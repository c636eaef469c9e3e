// korvo-sim voice: three players (one World each) in one room's push-to-talk voice channel,
// reached through their Worlds' connection providers (in-process): who is speaking, frames
// relayed, a local mute, a silent player's frame dropped.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apps/sim/sim_table.h"
#include "apps/sim/verbs.h"
#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"
#include "platform/voice/voice_client.h"
#include "platform/voice/voice_server.h"
#include "platform/voice/voice_wire.h"  // the frame tag, to play a modified client

namespace {

using namespace voice;

constexpr const char* kRoom = "demo";
constexpr std::int64_t kDemoUnixTime = 1'800'000'000;  // a fixed clock keeps the run repeatable
constexpr std::size_t kFrameBytes = 80;                // one 20 ms frame of a low-rate codec

// A synthetic voice frame: its number and a pattern the listener can check.
std::vector<std::uint8_t> syntheticFrame(std::uint8_t number) {
    std::vector<std::uint8_t> f(kFrameBytes);
    f[0] = number;
    for (std::size_t i = 1; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(number * 31 + i * 7);
    return f;
}

// Prints what one player sees of the voice channel and counts the frames handed over.
struct VoicePanel : VoiceListener {
    std::string who;
    std::map<std::string, int> framesFrom;
    int damagedFrames = 0;
    std::vector<std::string> refusals;

    void say(const std::string& line) const { std::printf("[%s] %s\n", who.c_str(), line.c_str()); }

    void onJoined(const std::string& room) override {
        say("joined the voice channel of room '" + room + "'");
    }
    void onLeft(const std::string& room) override {
        say("left the voice channel of room '" + room + "'");
    }
    void onMemberJoined(const std::string& user) override {
        say(user + " joined the voice channel");
    }
    void onMemberLeft(const std::string& user) override { say(user + " left the voice channel"); }
    void onSpeakingChanged(const std::string& user, bool speaking) override {
        say(user + (speaking ? " is speaking" : " stopped speaking"));
    }
    void onFrame(const std::string& user, std::span<const std::uint8_t> frame) override {
        ++framesFrom[user];
        const auto expected = syntheticFrame(frame.empty() ? 0 : frame[0]);
        if (!std::equal(frame.begin(), frame.end(), expected.begin(), expected.end()))
            ++damagedFrames;
    }
    void onRefused(const std::string& reason) override {
        say("voice service refused: " + reason);
        refusals.push_back(reason);
    }
};

struct VoicePlayer {
    VoicePanel panel;
    VoiceClient* client = nullptr;
    net::ClientLink* link = nullptr;        // the modified build's own link
    std::unique_ptr<VoiceClient> modified;  // a voice client made by hand, not by the provider
};

connections::LocalServicesOptions voiceServiceOptions(const identity::KeyPair& keys) {
    connections::LocalServicesOptions o;
    o.ticketKey = keys.publicKey;  // voice channels are then for the room's players only
    o.conditions = {20, 0, 0};     // 20 ms one way, no loss: a steady home network
    return o;
}

// The in-process services, the run's ticket key, and one World per player: its connection
// provider hands the player's ticket to the room service (where the player joins the
// room) and to the voice service (where it joins that room's channel).
struct VoiceDemo {
    identity::KeyPair ticketKeys = identity::KeyPair::generate();  // this run's only, in memory
    connections::LocalServices services{voiceServiceOptions(ticketKeys)};
    std::vector<std::unique_ptr<VoicePlayer>> players;  // outlive the Worlds' clients
    sim::SimTable table{services, 20};
    int failures = 0;

    VoiceDemo() {
        services.setUnixClock([] { return kDemoUnixTime; });
    }
    const VoiceServer& server() { return services.voiceServer(); }

    // Lets 20 ms pass, one frame's worth: the relay and every client do their work.
    void step() {
        table.step();
        for (auto& p : players)
            if (p->modified) p->modified->service(services.now());
    }
    void settle() {
        for (int i = 0; i < 5; ++i) step();
    }

    // Joins the room on the room service, then its voice channel. A `modifiedBuild` player
    // runs a build whose voice client writes to its own link (to play a cheating client).
    VoicePlayer& enter(const std::string& nick, bool modifiedBuild = false) {
        auto& p = *players.emplace_back(std::make_unique<VoicePlayer>());
        p.panel.who = nick;
        engine::World& world = table.add(nick);
        auto& provider = connections::ConnectionProvider::Of(world);
        identity::RoomTicket t{std::to_string(players.size()), nick, 0, kDemoUnixTime + 3600};
        provider.setRoomTicket(identity::sign(t, ticketKeys.secretKey));
        net::ClientSettings settings;
        settings.nickname = settings.userId = nick;
        net::Client& room = provider.room(settings);
        expect(room.connect(), nick + " could not reach the room service");
        expect(table.until([&] { return room.isConnectedAndReady(); }),
               nick + " is not on the room service");
        if (players.size() == 1)
            room.createRoom(kRoom, {});
        else
            room.joinRoom(kRoom);
        expect(table.until([&] { return room.inRoom(); }), nick + " is not in the room");

        if (modifiedBuild) {
            auto link = services.voiceNetwork().createLink();
            p.link = link.get();
            p.modified = std::make_unique<VoiceClient>(p.panel, std::move(link));
            p.client = p.modified.get();
            expect(p.client->connect("loopback", {nick, provider.roomTicket()}),
                   nick + " could not start a connection");
        } else {
            p.client = &provider.voice(p.panel, nick);
        }
        p.client->enterRoom(kRoom, true);  // the player's voice chat setting is on
        settle();
        return p;
    }

    void expect(bool ok, const std::string& what) {
        if (ok) return;
        sim::runFailed("voice", what);
        ++failures;
    }
};

// Ann holds the talk button and sends `count` frames, one per 20 ms.
void talk(VoiceDemo& d, VoicePlayer& speaker, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        d.expect(speaker.client->sendFrame(syntheticFrame(static_cast<std::uint8_t>(i))),
                 "a frame was not sent while transmitting");
        d.step();
    }
    d.settle();
}

void reportHeard(VoiceDemo& d, const std::string& speaker) {
    for (auto& p : d.players) {
        if (p->panel.who == speaker) continue;
        std::string line =
            "heard " + std::to_string(p->panel.framesFrom[speaker]) + " frames from " + speaker;
        if (p->client->isMuted(speaker))
            line += " (muted: " + std::to_string(p->client->framesMuted()) + " held back)";
        p->panel.say(line);
    }
}

void speakAndMute(VoiceDemo& d, VoicePlayer& ann, VoicePlayer& bob, VoicePlayer& cid) {
    std::printf("-- Ann holds push-to-talk and says something (10 frames)\n");
    ann.client->setTransmit(true);
    d.settle();
    for (auto* p : {&bob, &cid})
        d.expect(p->client->speakers() == std::vector<std::string>{"Ann"},
                 p->panel.who + " does not see Ann speaking");
    talk(d, ann, 0, 10);
    reportHeard(d, "Ann");
    d.expect(bob.panel.framesFrom["Ann"] == 10 && cid.panel.framesFrom["Ann"] == 10,
             "not every frame reached the others");
    d.expect(ann.panel.framesFrom.empty(), "Ann heard her own voice back");

    std::printf("-- Cid mutes Ann on his side; Ann goes on (5 frames)\n");
    cid.client->mute("Ann", true);
    talk(d, ann, 10, 5);
    reportHeard(d, "Ann");
    d.expect(bob.panel.framesFrom["Ann"] == 15, "Bob did not hear Ann after Cid's mute");
    d.expect(cid.panel.framesFrom["Ann"] == 10 && cid.client->framesMuted() == 5,
             "Cid's mute did not hold Ann's frames back");
    ann.client->setTransmit(false);
    d.settle();
    d.expect(bob.client->speakers().empty(), "Ann still shows as speaking");
}

void silentSender(VoiceDemo& d, VoicePlayer& ann, VoicePlayer& bob) {
    std::printf("-- Bob's talk button is up: his client sends nothing\n");
    const bool sent = bob.client->sendFrame(syntheticFrame(99));
    bob.panel.say(sent ? "frame sent (UNEXPECTED)" : "frame not sent: not transmitting");
    d.expect(!sent, "the client sent a frame while not transmitting");

    std::printf("-- a modified client sends Bob's frame anyway\n");
    const auto before = d.server().stats().droppedNotTransmitting;
    std::vector<std::uint8_t> raw{wire::kFrameFromClient};
    const auto f = syntheticFrame(99);
    raw.insert(raw.end(), f.begin(), f.end());
    bob.link->send(raw, net::Delivery::Unreliable);
    d.settle();
    const auto dropped = d.server().stats().droppedNotTransmitting - before;
    std::printf("voice service: dropped %llu frame(s) from a member not transmitting\n",
                static_cast<unsigned long long>(dropped));
    d.expect(dropped == 1, "the silent player's frame was not dropped and counted");
    d.expect(ann.panel.framesFrom.count("Bob") == 0, "Ann heard the silent player's frame");
}

int runVoice() {
    VoiceDemo d;
    std::printf(
        "voice service: in-process loopback, 20 ms each way; room tickets checked with "
        "this run's key, a channel only for its room's players\n");
    auto& ann = d.enter("Ann");
    auto& bob = d.enter("Bob", /*modifiedBuild=*/true);
    auto& cid = d.enter("Cid");
    for (auto& p : d.players)
        d.expect(p->client->isJoined(), p->panel.who + " is not in the channel");
    if (d.failures) return 1;

    speakAndMute(d, ann, bob, cid);
    silentSender(d, ann, bob);
    for (auto& p : d.players)
        d.expect(p->panel.damagedFrames == 0, p->panel.who + " got a damaged frame");

    const auto& st = d.server().stats();
    std::printf("voice service: %llu frames in, %llu deliveries, %llu dropped (not transmitting)\n",
                static_cast<unsigned long long>(st.framesIn),
                static_cast<unsigned long long>(st.framesRelayed),
                static_cast<unsigned long long>(st.droppedNotTransmitting));
    for (auto& p : d.players) p->client->leaveRoom();
    d.settle();
    if (d.failures) return sim::runFailed("voice", std::to_string(d.failures) + " check(s) failed");
    std::printf("voice demo done\n");
    return 0;
}

}  // namespace

KORVO_SIM_VERB({"voice",
                "three players in a room's push-to-talk channel: speaking, relay, mute, drops",
                [](CLI::App&) { return sim::VerbRun(runVoice); }, 70});
