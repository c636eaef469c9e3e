// NetworkView: the network face of one engine object. Its view id, owner and instantiation
// data; remote procedure calls registered by method name with typed arguments; and the
// observed components that write and read its serialisation stream.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/net/client_types.h"
#include "platform/net/views/rpc_args.h"

namespace net {

class Client;
class NetworkService;

// One view's stream for one tick: owners write values in order, the others read them in
// the same order.
class NetStream {
  public:
    explicit NetStream(bool writing, NetArray values = {})
        : writing_(writing), values_(std::move(values)) {}
    // Reads `values` where they are, without a copy; they must outlive the stream.
    explicit NetStream(const NetArray& values) : writing_(false), read_(&values) {}
    bool isWriting() const { return writing_; }
    bool isReading() const { return !writing_; }
    void SendNext(NetValue v) { values_.push_back(std::move(v)); }
    // The next value, or null past the end (a stream from an older build reads as nulls).
    NetValue ReceiveNext() {
        const NetArray& v = read_ ? *read_ : values_;
        return cursor_ < v.size() ? v[cursor_++] : NetValue();
    }
    const NetArray& values() const { return read_ ? *read_ : values_; }
    NetArray& written() { return values_; }  // what a writing stream holds, to hand on

  private:
    bool writing_;
    NetArray values_;
    const NetArray* read_ = nullptr;
    std::size_t cursor_ = 0;
};

// A component whose state travels in its view's stream.
class StreamObserver {
  public:
    virtual ~StreamObserver() = default;
    virtual void OnSerializeNetworkView(NetStream& stream, const MessageInfo& info) = 0;
};

inline NetValue toValue(const engine::Vector3& v) { return NetValue(toNet(v)); }
inline NetValue toValue(const engine::Quaternion& q) { return NetValue(toNet(q)); }
inline NetValue toValue(int v) { return NetValue(std::int32_t(v)); }
template <class T>
NetValue toValue(const T& v) {
    return NetValue(v);
}

class NetworkView : public engine::Behaviour {
  public:
    ViewId viewID() const { return viewId_; }
    const std::string& prefabName() const { return prefab_; }
    const NetArray& instantiationData() const { return data_; }
    std::uint32_t creationTime() const;  // server time the object was created
    bool isRoomObject() const { return roomObject_; }
    bool isSceneView() const { return viewId_ > 0 && viewId_ < kViewIdsPerActor; }
    ActorNumber ownerActorNr() const;
    const Player* owner() const;
    // True when this client controls the object (always, with no room connection).
    bool isMine() const;

    // A view placed in a scene rather than instantiated: the same id on every client.
    void SetSceneViewID(ViewId id);

    // Registers `fn` for calls of `method` with exactly the argument types Args. The
    // handler takes the arguments and then the call's stamp.
    template <class... Args, class F>
    void RegisterRpc(const std::string& method, F fn) {
        auto h = std::make_shared<Handler>();
        h->signature = signature<Args...>();
        h->call = [fn = std::move(fn)](const NetArray& args,
                                       const MessageInfo& info) mutable -> bool {
            if (args.size() != sizeof...(Args)) return false;
            return invoke<Args...>(fn, args, info, std::index_sequence_for<Args...>{});
        };
        rpcs_[method].push_back(std::move(h));
    }
    void UnregisterRpc(const std::string& method) { rpcs_.erase(method); }

    template <class... Args>
    bool RPC(const std::string& method, RpcTarget target, const Args&... args) {
        return sendRpc(method, target, kNoActor, NetArray{toValue(args)...});
    }
    template <class... Args>
    bool RPCToPlayer(const std::string& method, ActorNumber player, const Args&... args) {
        return sendRpc(method, RpcTarget::Player, player, NetArray{toValue(args)...});
    }
    bool RemoveBufferedRpcs();

    // Components whose state this view streams, in order.
    template <class T>
    void AddObserved(T& component) {
        observed_.push_back({engine::Handle<engine::Component>(&component),
                             static_cast<StreamObserver*>(&component)});
    }
    bool hasObserved() const { return !observed_.empty(); }

    // Used by NetworkService.
    void dispatchRpc(const std::string& method, const NetArray& args, const MessageInfo& info);
    void writeStream(NetArray& out);
    void readStream(const NetArray& values, const MessageInfo& info);

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    friend class NetworkService;
    struct Handler {
        std::string signature;
        std::function<bool(const NetArray&, const MessageInfo&)> call;
    };
    struct Observed {
        engine::Handle<engine::Component> component;
        StreamObserver* observer;
    };

    template <class... Args>
    static std::string signature() {
        std::string s;
        ((s += (s.empty() ? "" : ", ") + std::string(NetArg<Args>::name)), ...);
        return "(" + s + ")";
    }
    template <class... Args, class F, std::size_t... I>
    static bool invoke(F& fn, const NetArray& args, const MessageInfo& info,
                       std::index_sequence<I...>) {
        if (!(NetArg<Args>::matches(args[I]) && ...)) return false;
        fn(NetArg<Args>::get(args[I])..., info);
        return true;
    }
    bool sendRpc(const std::string& method, RpcTarget target, ActorNumber player, NetArray args);
    Client* client() const;
    NetworkService* service() const;

    ViewId viewId_ = 0;
    std::string prefab_;
    NetArray data_;
    std::uint32_t createdAt_ = 0;
    bool roomObject_ = false;
    ActorNumber creator_ = kNoActor;
    // Shared so that a call keeps its handler alive while the handler (un)registers others.
    std::map<std::string, std::vector<std::shared_ptr<Handler>>, std::less<>> rpcs_;
    std::vector<Observed> observed_;
};

}  // namespace net
