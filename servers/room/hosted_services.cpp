// Flags and start-up of the chat and voice cores inside korvo-roomd.
#include "servers/room/hosted_services.h"

#include <CLI/CLI.hpp>

#include "platform/net/enet/enet_server_transport.h"

namespace roomd {

// Binds command-line options straight to the fields of the caller's settings, then passes those
// settings to the two cores and attaches both to one transport. CLI11 writes through the bound
// references while parsing, so the options object must stay in place until then. Numeric defaults
// shown in the help are the fields' values at registration.
void addHostedServiceFlags(CLI::App& app, HostedServicesOptions& o) {
    auto& limits = o.chat.limits;
    app.add_option("--chat-app-id", o.chat.appId,
                   "Application id chat clients must name (empty: any)");
    app.add_option("--chat-history", limits.historyPerChannel,
                   "Messages a chat channel keeps for late subscribers")
        ->check(CLI::Range(0, 10000))
        ->capture_default_str();
    app.add_option("--chat-max-message-bytes", limits.maxMessageBytes, "Longest chat message")
        ->check(CLI::Range(1, 16000))
        ->capture_default_str();
    // CLI::Range includes both ends, so 0 gets through here, while the limits whose range starts
    // at 1 refuse it during parsing.
    app.add_option("--chat-rate", limits.messagesPerSecond,
                   "Chat messages per second per user (0: no limit)")
        ->check(CLI::Range(0, 1000))
        ->capture_default_str();
    app.add_option("--chat-channels-per-user", limits.channelsPerUser,
                   "Chat channels one user may be in")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("--chat-idle-timeout-ms", limits.idleTimeoutMs,
                   "Drop a silent chat client after this long")
        ->check(CLI::Range(1000, 600000))
        ->capture_default_str();
    app.add_option("--voice-max-frame-bytes", o.voice.maxFrameBytes, "Largest voice frame relayed")
        ->check(CLI::Range(1, 4096))
        ->capture_default_str();
    app.add_option("--voice-max-members", o.voice.maxMembersPerRoom,
                   "Members of one room's voice channel")
        ->check(CLI::Range(1, 255))
        ->capture_default_str();
}

// The cores take their settings from this by-value copy, so hooks such as mayJoin and onPublished
// must be set before construction, as RoomDaemon::run does.
HostedServices::HostedServices(net::EnetServerTransport& transport, HostedServicesOptions options)
    : chat_(transport, std::move(options.chat)), voice_(transport, std::move(options.voice)) {
    transport.attach(net::kChatService, chat_);
    transport.attach(net::kVoiceService, voice_);
}

}  // namespace roomd
