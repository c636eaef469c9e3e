// The chat service and the voice channel, hosted by korvo-roomd beside the room core on
// the same ENet host: their settings, their command-line flags and their cores.
#pragma once

#include <memory>

#include "platform/chat/chat_server.h"
#include "platform/voice/voice_server.h"

namespace CLI {
class App;
}

namespace net {
class EnetServerTransport;
}

namespace roomd {

struct HostedServicesOptions {
    chat::ChatServerOptions chat;
    voice::VoiceServerOptions voice;

    // The account backend's room-ticket key (the daemon's --ticket-key): from then on a
    // chat or voice user id needs a valid ticket for it, as a room player's does.
    void useTicketKey(const identity::PublicKey& key) {
        chat.ticketKey = key;
        voice.ticketKey = key;
    }
};

// Adds the --chat-* and --voice-* flags.
void addHostedServiceFlags(CLI::App& app, HostedServicesOptions& options);

// Builds both cores and attaches them to the host for their service ids.
class HostedServices {
  public:
    HostedServices(net::EnetServerTransport& transport, HostedServicesOptions options);
    const chat::ChatServer& chat() const { return chat_; }
    chat::ChatServer& chat() { return chat_; }
    const voice::VoiceServer& voice() const { return voice_; }

  private:
    chat::ChatServer chat_;
    voice::VoiceServer voice_;
};

}  // namespace roomd
