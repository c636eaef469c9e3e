// NetworkView: ownership, calls and the stream of one networked engine object.
#include "platform/net/views/network_view.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/net/client.h"
#include "platform/net/views/network_service.h"

namespace net {

namespace {
// Gives an engine object its identity in the room and carries its calls and stream. The id comes
// from the spawn in progress when the view wakes, or from SetSceneViewID, and both enter the view
// in the service's table, where incoming messages find it. Ownership is not stored here but asked
// of the client each time. Calls are matched to handlers by method name, and one stream object
// passes through the observers in list order, for writing and reading alike.
std::string describe(const NetArray& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : ", ") + std::string(typeName(a.type()));
    return "(" + s + ")";
}
}  // namespace

NetworkService* NetworkView::service() const { return world().findService<NetworkService>(); }

Client* NetworkView::client() const {
    auto* s = service();
    return s ? s->client() : nullptr;
}

void NetworkView::Awake() {
    auto* s = service();
    if (!s) return;
    // A view that already has an id keeps it. Outside a spawn pending() is null, and the view
    // stays at id 0 and out of the table.
    if (const NetObject* o = s->pending(); o && viewId_ == 0) {
        viewId_ = o->viewId;
        prefab_ = o->templateName;
        data_ = o->data;
        createdAt_ = o->createdAt;
        roomObject_ = o->roomObject;
        creator_ = o->creator;
        s->attach(*this);
    }
}

void NetworkView::OnDestroy() {
    if (auto* s = service()) s->detach(*this);
}

void NetworkView::SetSceneViewID(ViewId id) {
    // Id 0 means none, and ids from kViewIdsPerActor up are destroyed on leaving a room, so scene
    // ids must lie between.
    if (id <= 0 || id >= kViewIdsPerActor) {
        engine::Log::Error("Scene view ids are 1 to 999, not " + std::to_string(id));
        return;
    }
    auto* s = service();
    // detach() looks the view up by its current id, so it has to run before viewId_ changes;
    // otherwise the old id would still lead here.
    if (s && viewId_ != 0) s->detach(*this);
    viewId_ = id;
    roomObject_ = true;
    if (s) s->attach(*this);
}

std::uint32_t NetworkView::creationTime() const {
    Client* c = client();
    // The client's record comes first; the time taken in Awake serves when the client has none for
    // this id.
    if (const NetObject* o = c ? c->object(viewId_) : nullptr) return o->createdAt;
    return createdAt_;
}

ActorNumber NetworkView::ownerActorNr() const {
    Client* c = client();
    if (!c || !c->inRoom()) return kNoActor;
    return c->viewOwner(viewId_);
}

const Player* NetworkView::owner() const {
    Client* c = client();
    return c && c->room() ? c->room()->player(ownerActorNr()) : nullptr;
}

bool NetworkView::isMine() const {
    Client* c = client();
    // With no room or no id there is nobody else to control the object, so it counts as this
    // client's own.
    if (!c || !c->inRoom() || viewId_ == 0) return true;
    return c->isMine(viewId_);
}

bool NetworkView::sendRpc(const std::string& method, RpcTarget target, ActorNumber player,
                          NetArray args) {
    Client* c = client();
    if (!c || !c->inRoom() || viewId_ == 0) {
        // Without a room the call runs here only, as it would for a lone player.
        if (target == RpcTarget::Others || target == RpcTarget::OthersBuffered) return false;
        // True here means the call was dispatched locally, not that a handler accepted it.
        dispatchRpc(method, args, MessageInfo{});
        return true;
    }
    return c->rpc(viewId_, method, args, target, player);
}

bool NetworkView::RemoveBufferedRpcs() {
    Client* c = client();
    return c && c->removeRpcs(viewId_);
}

void NetworkView::dispatchRpc(const std::string& method, const NetArray& args,
                              const MessageInfo& info) {
    auto it = rpcs_.find(method);
    if (it == rpcs_.end()) {
        engine::Log::Error("RPC method '" + method + "' not found on view " +
                           std::to_string(viewId_) + " (" + gameObject().name() + ")");
        return;
    }
    // A handler may unregister itself or register others: look the list up again for
    // every handler, and hold the one being called. No copy of the list per call.
    bool called = false;
    // The count is fixed before the first handler runs: with two registered, a third that one of
    // them appends waits for the next call.
    const std::size_t count = it->second.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto found = rpcs_.find(method);
        if (found == rpcs_.end() || i >= found->second.size()) break;
        const std::shared_ptr<Handler> h = found->second[i];
        // The loop goes on after a success, so several handlers may take one call; the error below
        // is for when none did.
        if (h->call(args, info)) called = true;
    }
    if (called) return;
    std::string expected;
    // The list is looked up afresh since a handler may have changed rpcs_. Two signatures A and B
    // are reported as "A or B".
    if (auto found = rpcs_.find(method); found != rpcs_.end())
        for (const auto& h : found->second)
            expected += (expected.empty() ? "" : " or ") + h->signature;
    engine::Log::Error("RPC '" + method + "' on view " + std::to_string(viewId_) + " expects " +
                       expected + " but got " + describe(args) + " from actor " +
                       std::to_string(info.sender));
}

void NetworkView::writeStream(NetArray& out) {
    // The stream writes into the room `out` already has and hands it back.
    out.clear();
    NetStream stream(true, std::move(out));
    MessageInfo info;
    // The observer is used only while its component's handle is alive.
    for (auto& o : observed_)
        if (o.component.get()) o.observer->OnSerializeNetworkView(stream, info);
    out = std::move(stream.written());
}

// The observers share one stream, so each has to read just what its counterpart wrote, or those
// after it start at the wrong value.
void NetworkView::readStream(const NetArray& values, const MessageInfo& info) {
    NetStream stream(values);
    for (auto& o : observed_)
        if (o.component.get()) o.observer->OnSerializeNetworkView(stream, info);
}

}  // namespace net
