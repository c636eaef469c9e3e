// Keeps one room-service listener registered with the World's network service between
// start() and stop() (the owner's OnEnable and OnDisable), so the listener hears the
// World's client whichever client the connections make.
#pragma once

#include "platform/net/client.h"
#include "platform/net/views/network_service.h"

class kx_RoomListening {
  public:
    kx_RoomListening() = default;
    kx_RoomListening(const kx_RoomListening&) = delete;
    kx_RoomListening& operator=(const kx_RoomListening&) = delete;
    ~kx_RoomListening() { stop(); }

    void start(net::ClientListener& listener) {
        stop();
        if ((service_ = net::NetworkService::Current())) {
            listener_ = &listener;
            service_->addListener(listener_);
        }
    }
    void stop() {
        if (service_ && listener_) service_->removeListener(listener_);
        service_ = nullptr;
        listener_ = nullptr;
    }
    // The client of the service listened to, or none.
    net::Client* client() const { return service_ ? service_->client() : nullptr; }

  private:
    net::NetworkService* service_ = nullptr;
    net::ClientListener* listener_ = nullptr;
};
