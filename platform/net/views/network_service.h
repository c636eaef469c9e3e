// NetworkService: one world's connection to the room service as an engine System. It
// services the client before each Update, creates and destroys networked objects, and
// routes calls and stream updates to their views.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/engine/handle.h"
#include "platform/engine/system.h"
#include "platform/net/client.h"

namespace engine {
class World;
class GameObject;
struct Vector3;
struct Quaternion;
}  // namespace engine

namespace net {

class NetworkView;

class NetworkService final : public engine::System, private ClientListener {
  public:
    explicit NetworkService(engine::World& world);
    ~NetworkService() override;

    // The service of the world being stepped (made on first use), or nullptr outside one.
    static NetworkService* Current();

    // Gives this world its client; an earlier client is disconnected and replaced.
    Client& start(ClientSettings settings, Client::LinkFactory makeLink);
    Client* client() { return client_.get(); }
    // Listeners of this world's client, kept when start() replaces the client: game
    // objects made before the connection is set up hear it all the same.
    void addListener(ClientListener* listener);
    void removeListener(ClientListener* listener);

    // Instantiates `prefab` here and on every client of the room, with a view that carries
    // `data`. Room objects (master only) are owned by the room and pass to the next master.
    engine::GameObject* Instantiate(const std::string& prefab, const engine::Vector3& position,
                                    const engine::Quaternion& rotation, const NetArray& data = {},
                                    bool roomObject = false);
    // Destroys the object here and, when this client controls it, on every client.
    void Destroy(engine::GameObject& object);
    NetworkView* Find(ViewId id) const;

    // Used by NetworkView.
    void attach(NetworkView& view);
    void detach(NetworkView& view);
    const NetObject* pending() const { return pending_; }

  private:
    void beforeUpdate() override;
    void onInstantiate(const NetObject& o) override;
    void onDestroy(ViewId id, const MessageInfo& info) override;
    void onRpc(ViewId id, const std::string& method, const NetArray& args,
               const MessageInfo& info) override;
    void onStreamRead(ViewId id, const NetArray& values, const MessageInfo& info) override;
    void onStreamWrite(StreamEntries& out) override;
    void onLeftRoom() override;
    void onDisconnected(DisconnectCause, const std::string&) override;
    void spawn(const NetObject& o);
    void destroyNetworked();

    engine::World& world_;
    std::unique_ptr<Client> client_;
    std::vector<ClientListener*> listeners_;
    std::map<ViewId, engine::Handle<NetworkView>> views_;
    const NetObject* pending_ = nullptr;
};

}  // namespace net
