// NetworkService: the per-world room-service connection and its networked objects.
#include "platform/net/views/network_service.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "platform/net/views/rpc_args.h"

namespace net {

// Holds a table from view ids to live views and acts on it for the client. An object created here
// or announced by the client goes through the same spawn, during which its view registers itself;
// calls, stream values and destroy messages are then routed by looking up the id. Leaving the room
// or losing the connection destroys the views with ids from kViewIdsPerActor up, while scene views
// below that stay. The constructor and start() register this object with the world and the client,
// and the destructor undoes both.
NetworkService::NetworkService(engine::World& world) : world_(world) { world_.addSystem(this); }

NetworkService::~NetworkService() {
    world_.removeSystem(this);
    if (client_) client_->removeListener(this);
}

NetworkService* NetworkService::Current() {
    engine::World* w = engine::World::current();
    return w ? &w->service<NetworkService>() : nullptr;
}

// The returned reference is good only until the next start() or the end of this service, because
// client_ owns the client.
Client& NetworkService::start(ClientSettings settings, Client::LinkFactory makeLink) {
    if (client_) {
        client_->removeListener(this);
        client_->disconnect();
    }
    client_ = std::make_unique<Client>(std::move(settings), std::move(makeLink));
    client_->addListener(this);
    for (auto* l : listeners_) client_->addListener(l);
    return *client_;
}

void NetworkService::addListener(ClientListener* listener) {
    // A listener is held once however often it is added. The pointer is not owned, so it must be
    // removed before the listener dies.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
    if (client_) client_->addListener(listener);
}

void NetworkService::removeListener(ClientListener* listener) {
    std::erase(listeners_, listener);
    if (client_) client_->removeListener(listener);
}

void NetworkService::beforeUpdate() {
    if (client_) client_->service();
}

void NetworkService::attach(NetworkView& view) {
    if (view.viewID() != 0) views_[view.viewID()] = engine::Handle<NetworkView>(&view);
}

void NetworkService::detach(NetworkView& view) {
    auto it = views_.find(view.viewID());
    // The entry goes only if it is this view's or its handle is dead; another view that has since
    // taken the id keeps its place.
    if (it != views_.end() && (it->second.get() == &view || !it->second)) views_.erase(it);
}

NetworkView* NetworkService::Find(ViewId id) const {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : it->second.get();
}

engine::GameObject* NetworkService::Instantiate(const std::string& prefab,
                                                const engine::Vector3& position,
                                                const engine::Quaternion& rotation,
                                                const NetArray& data, bool roomObject) {
    if (!client_ || !client_->inRoom()) {
        engine::Log::Error("Failed to Instantiate prefab: " + prefab +
                           ". Client should be in a room.");
        return nullptr;
    }
    auto made = client_->instantiate(prefab, toNet(position), toNet(rotation), data, roomObject);
    if (!made) {
        engine::Log::Error("Failed to Instantiate prefab: " + prefab + ".");
        return nullptr;
    }
    spawn(*made);
    // spawn() returns nothing, so the object is found again by its id; the result is null when the
    // prefab could not be built.
    auto* view = Find(made->viewId);
    return view ? &view->gameObject() : nullptr;
}

void NetworkService::spawn(const NetObject& o) {
    // An id that already has a live view is not built twice, as when Instantiate made the object
    // and onInstantiate then reports it.
    if (Find(o.viewId)) return;
    // NetworkView::Awake reads pending_ to learn its id, so it is set just around the build. Left
    // set, it would hand the same id to the next view that wakes without one.
    pending_ = &o;
    engine::GameObject* go =
        world_.scenes().instantiate(o.templateName, toEngine(o.position), toEngine(o.rotation));
    if (go && !go->GetComponent<NetworkView>()) go->AddComponent<NetworkView>();
    pending_ = nullptr;
    if (!go)
        engine::Log::Error("Could not instantiate the networked prefab '" + o.templateName + "'");
}

void NetworkService::Destroy(engine::GameObject& object) {
    if (auto* view = object.GetComponent<NetworkView>(); view && view->viewID() != 0 && client_) {
        if (view->isMine() && !view->isSceneView())
            client_->destroy(view->viewID());
        else
            client_->destroy(view->viewID(), true);
    }
    // The local object goes in every case, even with no client or with view id 0.
    engine::Destroy(object);
}

void NetworkService::onInstantiate(const NetObject& o) { spawn(o); }

void NetworkService::onDestroy(ViewId id, const MessageInfo&) {
    if (auto* view = Find(id)) {
        // With the entry gone first, Find no longer returns the dying view, and its own detach
        // later finds nothing to erase.
        views_.erase(id);
        engine::Destroy(view->gameObject());
    }
}

void NetworkService::onRpc(ViewId id, const std::string& method, const NetArray& args,
                           const MessageInfo& info) {
    auto* view = Find(id);
    if (!view) {
        engine::Log::Warning("Received RPC \"" + method + "\" for view ID " + std::to_string(id) +
                             " but this view was not found");
        return;
    }
    view->dispatchRpc(method, args, info);
}

void NetworkService::onStreamRead(ViewId id, const NetArray& values, const MessageInfo& info) {
    if (auto* view = Find(id)) view->readStream(values, info);
}

void NetworkService::onStreamWrite(StreamEntries& out) {
    for (auto& [id, handle] : views_) {
        NetworkView* view = handle.get();
        // The checks come before out.add(id), so a skipped view leaves no empty entry in the
        // update.
        if (!view || !view->hasObserved() || !view->isMine()) continue;
        view->writeStream(out.add(id));
    }
}

void NetworkService::destroyNetworked() {
    // Ids are gathered first because erasing from views_ inside the loop over it would invalidate
    // the iterator.
    std::vector<ViewId> gone;
    for (auto& [id, handle] : views_)
        if (id >= kViewIdsPerActor) gone.push_back(id);
    for (auto id : gone)
        if (auto* view = Find(id)) {
            views_.erase(id);
            engine::Destroy(view->gameObject());
        }
}

void NetworkService::onLeftRoom() { destroyNetworked(); }
void NetworkService::onDisconnected(DisconnectCause, const std::string&) { destroyNetworked(); }

}  // namespace net
