// Network views across two worlds on one loopback service: instantiation with data and
// ownership, typed calls (a wrong argument list is an error, not a crash), the stream.
#include "platform/net/views/network_view.h"

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/views/network_service.h"

namespace net {
namespace {

// A player-like behaviour: takes damage by call, streams its health.
struct Health : engine::Behaviour, StreamObserver {
    // The starting value of each copy; a hit of 25 takes that copy to 75.
    float health = 100;
    std::vector<std::string> hits;
    void Awake() override {
        auto* view = gameObject().GetComponent<NetworkView>();
        // The template types are the argument list that incoming calls are matched against, here
        // "(float, string)". The MessageInfo is not part of it and is supplied on delivery.
        view->RegisterRpc<float, std::string>(
            "SyncDamage", [this](float damage, std::string from, const MessageInfo& info) {
                health -= damage;
                // Joins the name passed as an argument with the sender's actor number, as in
                // "Bob#2", so a test can check both at once.
                hits.push_back(from + "#" + std::to_string(info.sender));
            });
        view->AddObserved(*this);
    }
    // One method serves both directions, so the values must be read in the order they are written.
    // On reading, the current health is the fallback for a value that is not a number.
    void OnSerializeNetworkView(NetStream& stream, const MessageInfo&) override {
        if (stream.isWriting())
            stream.SendNext(health);
        else
            health = stream.ReceiveNext().asFloat(health);
    }
};

// One player's side: its own world, network service and client. Two peers share nothing but the
// loopback service.
struct Peer {
    engine::World world;
    // Belongs to the world, which hands it out by reference.
    NetworkService* net = nullptr;
    explicit Peer(LoopbackService& service, const std::string& name)
        : world(engine::WorldOptions::ForTest(name)) {
        engine::World::Scope scope(world);
        // Each peer registers the prefab under the same name, since an object instantiated on one
        // side has to be built from it on the other.
        world.scenes().addPrefab("Player", [](engine::GameObject& root) {
            // Added before Health, whose Awake looks the view up on the same object.
            root.AddComponent<NetworkView>();
            root.AddComponent<Health>();
        });
        net = &world.service<NetworkService>();
        ClientSettings s;
        s.nickname = s.userId = name;
        // Both clients read the loopback network's clock, the one `step` advances.
        s.clock = [&service] { return service.network().now(); };
        net->start(s, [&service] { return service.network().createLink(); });
    }
};

// `service` is declared before the peers because they keep references to it, and so it is
// destroyed after them.
struct ViewsTest : ::testing::Test {
    LoopbackService service;
    Peer a{service, "Ann"}, b{service, "Bob"};

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // A frame is 16 ms of network time, followed by one step of each world.
            service.network().advance(16);
            a.world.step();
            b.world.step();
        }
    }
    bool until(const std::function<bool()>& done) {
        // Gives up after 300 frames, 4800 ms of network time, with a last check after the final
        // step.
        for (int i = 0; i < 300; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
    void SetUp() override {
        a.net->client()->connect();
        b.net->client()->connect();
        ASSERT_TRUE(until([&] {
            return a.net->client()->isConnectedAndReady() && b.net->client()->isConnectedAndReady();
        }));
        // Ann is in the room before Bob joins, which makes her actor 1 and him actor 2. The tests
        // rely on both numbers.
        a.net->client()->createRoom("r", {});
        ASSERT_TRUE(until([&] { return a.net->client()->inRoom(); }));
        b.net->client()->joinRoom("r");
        ASSERT_TRUE(until([&] { return b.net->client()->inRoom(); }));
    }
};

TEST_F(ViewsTest, InstantiatedObjectsCarryDataAndOwnership) {
    engine::GameObject* mine = nullptr;
    {
        // Makes Ann's world the current one for this call; the scope ends before both worlds are
        // stepped again.
        engine::World::Scope scope(a.world);
        mine = a.net->Instantiate("Player", {1, 0, 2}, {}, {NetValue("Team2")});
    }
    ASSERT_NE(mine, nullptr);
    auto* view = mine->GetComponent<NetworkView>();
    // Kept as a value because it is still needed after the object is destroyed. The same id finds
    // the copy in Bob's world.
    const ViewId id = view->viewID();
    ASSERT_TRUE(until([&] { return b.net->Find(id) != nullptr; }));
    auto* remote = b.net->Find(id);
    EXPECT_TRUE(view->isMine());
    EXPECT_FALSE(remote->isMine());
    EXPECT_EQ(remote->ownerActorNr(), 1);
    EXPECT_EQ(remote->owner()->nickName, "Ann");
    EXPECT_EQ(remote->instantiationData()[0], NetValue("Team2"));
    EXPECT_EQ(remote->creationTime(), view->creationTime());
    // The spawn position {1, 0, 2} travels with the object.
    EXPECT_FLOAT_EQ(remote->transform().position().z, 2.f);

    {
        engine::World::Scope scope(a.world);
        a.net->Destroy(*mine);
    }
    ASSERT_TRUE(until([&] { return b.net->Find(id) == nullptr; }));
}

TEST_F(ViewsTest, TypedCallsRunAndWrongArgumentsAreLoggedErrors) {
    engine::GameObject* mine = nullptr;
    {
        engine::World::Scope scope(a.world);
        mine = a.net->Instantiate("Player", {}, {});
    }
    ViewId id = mine->GetComponent<NetworkView>()->viewID();
    ASSERT_TRUE(until([&] { return b.net->Find(id) != nullptr; }));
    auto* remote = b.net->Find(id);
    // Bob calls on an object he does not own, and All includes both sides: each copy records one
    // hit.
    ASSERT_TRUE(remote->RPC("SyncDamage", RpcTarget::All, 25.f, std::string("Bob")));
    ASSERT_TRUE(until([&] { return !mine->GetComponent<Health>()->hits.empty(); }));
    EXPECT_EQ(mine->GetComponent<Health>()->hits[0], "Bob#2");
    EXPECT_FLOAT_EQ(remote->gameObject().GetComponent<Health>()->hits.size(), 1)
        << "All runs on the sender at once";

    // Sending reports success even with the wrong types. The arguments are matched where the call
    // arrives, so the error is looked for in Ann's log.
    ASSERT_TRUE(
        remote->RPC("SyncDamage", RpcTarget::Others, 25, std::string("Bob")));  // int, not float
    ASSERT_TRUE(remote->RPC("NoSuchCall", RpcTarget::Others));
    // There is no condition to wait for, since neither call may run; ten frames give both time to
    // arrive.
    step(10);
    EXPECT_EQ(mine->GetComponent<Health>()->hits.size(), 1u);
    EXPECT_TRUE(a.world.log().contains(engine::LogLevel::Error,
                                       "expects (float, string) but got (int, string)"));
    EXPECT_TRUE(a.world.log().contains(engine::LogLevel::Error, "'NoSuchCall' not found"));
}

TEST_F(ViewsTest, ObservedComponentsStreamFromTheOwner) {
    engine::GameObject* mine = nullptr;
    {
        engine::World::Scope scope(a.world);
        mine = a.net->Instantiate("Player", {}, {});
    }
    ViewId id = mine->GetComponent<NetworkView>()->viewID();
    ASSERT_TRUE(until([&] { return b.net->Find(id) != nullptr; }));
    // Set directly on the component, with no call sent, so the stream alone can bring 42 to Bob's
    // copy.
    mine->GetComponent<Health>()->health = 42;
    auto* remote = b.net->Find(id)->gameObject().GetComponent<Health>();
    ASSERT_TRUE(until([&] { return remote->health == 42.f; }));
    remote->health = 7;  // a remote copy's own change never travels back
    // Thirty frames, 480 ms, in which a change sent back by mistake would have shown.
    step(30);
    EXPECT_FLOAT_EQ(mine->GetComponent<Health>()->health, 42.f);
}

}  // namespace
}  // namespace net

#include "platform/net/views/transform_smoothing.h"

namespace net {
namespace {

// Uses two smoothers without any world: `owner` writes positions, `remote` reads them with a time
// in milliseconds and moves a point towards them.
TEST(TransformSmoothing, ClosesTheGapExtrapolatesAndTeleports) {
    PositionSmoother owner, remote;
    auto send = [&](engine::Vector3 p, std::uint32_t t) {
        NetStream out(true);
        owner.write(out, p);
        // Feeds the values just written straight into a reading stream, so both halves must agree
        // on their layout.
        NetStream in(false, out.values());
        remote.read(in, t);
    };
    EXPECT_EQ(remote.update({0, 0, 0}, 0.016f).x, 0.f) << "nothing received: stays put";
    send({0, 0, 0}, 1000);
    send({1, 0, 0}, 1100);  // 10 units per second
    engine::Vector3 p{0.9f, 0, 0};
    // 30 updates of 0.016 s make 0.48 s, longer than the 0.25 s limit, so the point has time to
    // reach it. The upper bound is 1 + 10 * 0.25 = 3.5 plus a small tolerance.
    for (int i = 0; i < 30; ++i) p = remote.update(p, 0.016f);
    EXPECT_GT(p.x, 1.0f) << "runs on past the newest value";
    EXPECT_LT(p.x, 1.0f + 10 * 0.25f + 0.01f) << "but no further than the extrapolation limit";
    send({50, 0, 0}, 1200);
    // From 1 to 50 in 100 ms is 490 units per second. The jump lands on 50 and adds one update of
    // that speed: 50 + 7.84 = 57.84.
    EXPECT_FLOAT_EQ(remote.update(p, 0.016f).x, 50.f + 490 * 0.016f) << "a long way off is jumped";

    NetStream odd(false, {NetValue("not a position")});
    remote.read(odd, 1300);  // ignored, no crash
    // Still true from the earlier reads; the malformed one does not reset it.
    EXPECT_TRUE(remote.receivedUpdate());
}

}  // namespace
}  // namespace net
