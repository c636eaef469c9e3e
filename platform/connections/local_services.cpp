// The in-process room, chat and voice services on their loopback networks.
#include "platform/connections/local_services.h"

#include <chrono>

#include "platform/chat/chat_server.h"
#include "platform/net/server_core.h"

namespace connections {
namespace {

// The services read the clock through the LocalServices, so that setUnixClock() reaches
// cores that were built before it was called.
net::ServerConfig roomConfig(LocalServicesOptions& o, const std::function<std::int64_t()>& now) {
    net::ServerConfig c = o.room;
    if (o.ticketKey) c.ticketKey = o.ticketKey;
    c.unixNow = now;
    return c;
}

}  // namespace

LocalServices::LocalServices(LocalServicesOptions options)
    : rooms_(roomConfig(options, [this] { return unixNow(); }), options.seed) {
    rooms_.network().setConditions(options.conditions);
    chatNetwork_ = std::make_unique<net::LoopbackNetwork>(options.seed + 1);
    voiceNetwork_ = std::make_unique<net::LoopbackNetwork>(options.seed + 2);
    chatNetwork_->setConditions(options.conditions);
    voiceNetwork_->setConditions(options.conditions);

    chat::ChatServerOptions chatOptions = options.chat;
    voice::VoiceServerOptions voiceOptions = options.voice;
    chatOptions.unixNow = voiceOptions.unixNow = [this] { return unixNow(); };
    if (options.ticketKey) {
        chatOptions.ticketKey = voiceOptions.ticketKey = options.ticketKey;
        // As on korvo-roomd: with tickets, a voice channel is for the room's players only.
        if (!voiceOptions.mayJoin)
            voiceOptions.mayJoin = [this](const std::string& userId, const std::string& room) {
                return !userId.starts_with(net::kGuestMark) &&
                       rooms_.core().isUserInRoom(userId, room);
            };
    }
    chat_ = std::make_unique<chat::ChatServer>(*chatNetwork_, std::move(chatOptions));
    voice_ = std::make_unique<voice::VoiceServer>(*voiceNetwork_, std::move(voiceOptions));
    chatNetwork_->attach(*chat_);
    voiceNetwork_->attach(*voice_);
}

LocalServices::~LocalServices() = default;

void LocalServices::advance(std::uint64_t ms) {
    rooms_.network().advance(ms);
    chatNetwork_->advance(ms);
    voiceNetwork_->advance(ms);
}

std::uint64_t LocalServices::now() { return rooms_.network().now(); }

void LocalServices::setUnixClock(std::function<std::int64_t()> unixNow) {
    unixNow_ = std::move(unixNow);
}

std::int64_t LocalServices::unixNow() const {
    if (unixNow_) return unixNow_();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace connections
