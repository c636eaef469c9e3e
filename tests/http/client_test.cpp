// The HTTP client against small servers on loopback: a scripted one with slow and fast
// paths, one that accepts and never answers, one that answers a byte at a time.
#include "platform/http/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/engine/world.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// "/slow?tag=x" answers after 120 ms, "/fast?tag=x" at once; both answer their tag. The
// order in which handlers finish is kept.
struct ScriptedServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Handlers run on the server's threads while order() is called from the test's thread, so both
    // take this lock before touching finished.
    std::mutex mutex;
    std::vector<std::string> finished;
    ScriptedServer() {
        auto handler = [this](std::chrono::milliseconds delay) {
            return [this, delay](const httplib::Request& req, httplib::Response& res) {
                // The sleep comes before the lock: a slow handler that slept while holding the
                // mutex would also hold up a fast one, and the order kept in finished would no
                // longer show which request was quicker.
                std::this_thread::sleep_for(delay);
                res.set_content(req.get_param_value("tag"), "text/plain");
                std::lock_guard lock(mutex);
                // The tag is noted before the handler returns, and the library writes the response
                // after that, so a client that has its answer can count on finding the tag in
                // order().
                finished.push_back(req.get_param_value("tag"));
            };
        };
        server.Get("/slow", handler(120ms));
        server.Get("/fast", handler(0ms));
        // The port is bound here rather than on the thread, so url() has a real port number as
        // soon as the constructor is done.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~ScriptedServer() {
        // Stopping makes listen_after_bind() return on the server's thread; without it the join
        // below would wait forever.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path, const std::string& tag) const {
        return "http://127.0.0.1:" + std::to_string(port) + path + "?tag=" + tag;
    }
    // Returns a copy made under the lock, so the caller can compare it while handlers may still be
    // adding tags.
    std::vector<std::string> order() {
        std::lock_guard lock(mutex);
        return finished;
    }
};

// Accepts connections and never answers; with `drip`, sends one byte of a status line
// every 50 ms instead, so that no single read ever waits long.
struct StuckServer {
    int listener = -1;
    int port = 0;
    // Written by the destructor and read by the accepting thread, hence atomic.
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit StuckServer(bool drip = false) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialising leaves sin_port at 0, which asks the kernel for a free port;
        // getsockname() below reads back the one it chose.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 16) != 0)
            throw std::runtime_error("the stuck server cannot listen");
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        thread = std::thread([this, drip] {
            std::vector<int> peers;
            timeval tv{0, 20000};
            ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            while (!stop) {
                // The 20 ms receive time-out applies to accept() as well, so with nobody
                // connecting it returns -1 and the loop gets back to checking stop. A plain
                // blocking accept() would keep the destructor's join waiting.
                const int peer = ::accept(listener, nullptr, nullptr);
                // The accepted sockets are kept open until the thread ends. Closing one would give
                // the client a quick connection error instead of the silence the tests need.
                if (peer >= 0) peers.push_back(peer);
                if (drip)
                    for (int p : peers) ::send(p, "H", 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(drip ? 50ms : 5ms);
            }
            for (int p : peers) ::close(p);
        });
    }
    ~StuckServer() {
        // The flag goes up before the join, and the listener is closed after it, because the
        // thread uses that descriptor until its loop ends.
        stop = true;
        thread.join();
        ::close(listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/stuck"; }
};

engine::WorldOptions options(const char* name, bool replayable) {
    engine::WorldOptions o = engine::WorldOptions::ForTest(name);
    o.replayable = replayable;
    return o;
}

// The default of 5000 ms is far above the 120 ms of the slow path, so a test about ordering does
// not run into the time-out.
http::Request get(const std::string& url, int timeoutMs = 5000) {
    http::Request r;
    r.url = url;
    r.timeoutMs = timeoutMs;
    return r;
}

TEST(HttpClient, NormalModeDeliversInCompletionOrder) {
    ScriptedServer server;
    // Declared after the server and therefore destroyed before it, so the client goes away while
    // its peer is still up.
    engine::World world(options("http-normal", false));
    auto& client = http::Client::Of(world);
    std::vector<std::string> heard;
    // heard has no lock, so this relies on callbacks running on the test's own thread while the
    // world is being stepped.
    auto note = [&](const http::Response& r) { heard.push_back(r.body); };
    client.send(get(server.url("/slow", "slow")), note);
    client.send(get(server.url("/fast", "fast")), note);
    ASSERT_TRUE(world.stepUntilRealtime([&] { return heard.size() == 2; }, 5000));
    // The slow request went out first but needs 120 ms, so the fast one overtakes it: normal mode
    // does not hold back a finished answer for an earlier request.
    EXPECT_EQ(heard, (std::vector<std::string>{"fast", "slow"}));
}

TEST(HttpClient, ReplayableAnswersComeInSendOrderInTheNextFrame) {
    ScriptedServer server;
    engine::World world(options("http-replay", true));
    auto& client = http::Client::Of(world);
    ASSERT_TRUE(client.replayable());
    world.step();
    std::vector<std::pair<std::string, int>> heard;
    auto note = [&](const http::Response& r) {
        heard.emplace_back(r.body, world.time().frameCount);
    };
    // Frame number and time are read before sending, so the expectations below are relative to the
    // frame in which the requests left.
    const int sentIn = world.time().frameCount;
    const float sentAt = world.time().time;
    client.send(get(server.url("/slow", "slow")), note);
    client.send(get(server.url("/fast", "fast")), note);
    world.step();  // waits for both answers before the clock moves
    // Slow comes first although fast has no delay, and both carry the same frame number: the step
    // holds the fast answer until the slow one is there, then delivers in send order.
    const std::vector<std::pair<std::string, int>> expected = {{"slow", sentIn + 1},
                                                               {"fast", sentIn + 1}};
    EXPECT_EQ(heard, expected);
    // At least 120 ms of real time went by in that step, yet the simulated clock moved by a single
    // frameTime.
    EXPECT_FLOAT_EQ(world.time().time - sentAt, world.options().frameTime);
    EXPECT_EQ(client.inFlight(), 0u);
}

// Two worlds send in the same round, the first one to the slow path: the second one's
// request is handled only after the first one's, every round, as a replay needs.
TEST(HttpClient, ReplayableWorldsReachTheServerInSendOrder) {
    ScriptedServer server;
    engine::World a(options("http-a", true)), b(options("http-b", true));
    int answers = 0;
    auto count = [&](const http::Response&) { ++answers; };
    for (int round = 0; round < 3; ++round) {
        // Rounds 0 and 2 send a to the slow path and b to the fast one, where b would finish first
        // if the requests ran side by side. Round 1 swaps them, so b's slow request follows a fast
        // one.
        const bool aSlow = round % 2 == 0;
        const std::string n = std::to_string(round);
        // Both worlds send before either is stepped, so the two requests are pending together and
        // the order at the server is not just a result of a.step() finishing first.
        http::Client::Of(a).send(get(server.url(aSlow ? "/slow" : "/fast", "a" + n)), count);
        http::Client::Of(b).send(get(server.url(aSlow ? "/fast" : "/slow", "b" + n)), count);
        a.step();
        b.step();
    }
    EXPECT_EQ(answers, 6);
    // The server notes a tag when its handler finishes, so b0 after a0 means that b's instant
    // request was held back until a's 120 ms were over.
    EXPECT_EQ(server.order(), (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}));
}

TEST(HttpClient, ATimeOutRunsInRealTimeSoAFrameNeverHangs) {
    struct Case {
        const char* name;
        bool drip;  // a byte every 50 ms: no single read waits past the time-out
    } cases[] = {{"silent server", false}, {"dripping server", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StuckServer stuck(c.drip);
        engine::World world(options("http-timeout", true));
        std::optional<http::Response> answer;
        http::Client::Of(world).send(get(stuck.url(), 300),
                                     [&](const http::Response& r) { answer = r; });
        // The clock starts after send(), so a little of the 300 ms may already be used up. That is
        // why the lower bound below is 250 ms and not 300.
        const auto start = Clock::now();
        world.step();
        const auto waited = Clock::now() - start;
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->networkError());
        EXPECT_EQ(answer->status, 0);
        if (c.drip) {
            // The dripping server keeps single reads short, so this limit has to cover the request
            // as a whole; the message shows that it was the one that ended it.
            EXPECT_NE(answer->error.find("timed out after 300 ms"), std::string::npos);
        }
        EXPECT_GE(waited, 250ms);
        // Ten times the time-out, which leaves room for a loaded machine and still catches a step
        // that hangs on the connection.
        EXPECT_LT(waited, 3s) << "the frame waited past the request's time-out";
    }
}

TEST(HttpClient, CancelledRequestsFreeTheirWorkersAndStayUnanswered) {
    StuckServer stuck;
    ScriptedServer server;
    engine::World world(options("http-cancel", false));
    auto& client = http::Client::Of(world);
    int stuckAnswers = 0;
    std::vector<http::RequestId> ids;
    // More stuck requests than the pool has workers.
    for (int i = 0; i < 6; ++i)
        ids.push_back(
            client.send(get(stuck.url(), 30000), [&](const http::Response&) { ++stuckAnswers; }));
    // The condition is never true, so this steps until the limit runs out and gives the requests
    // time to occupy the workers before they are cancelled.
    world.stepUntilRealtime([] { return false; }, 100);
    for (http::RequestId id : ids) client.cancel(id);
    std::optional<std::string> fast;
    client.send(get(server.url("/fast", "after")), [&](const http::Response& r) { fast = r.body; });
    // The limit is well below the 30000 ms time-out of the stuck requests. Workers that stayed
    // blocked after cancel() could not come free in time, and the wait would fail.
    ASSERT_TRUE(world.stepUntilRealtime([&] { return fast.has_value(); }, 5000))
        << "cancelled requests kept the workers";
    EXPECT_EQ(*fast, "after");
    // The aborted requests leave the count as their workers wind down, which on a loaded
    // machine can trail the fast answer.
    EXPECT_TRUE(world.stepUntilRealtime([&] { return client.inFlight() == 0; }, 5000));
    // Looked at after inFlight() has dropped to 0, so a callback that ran late, while a worker was
    // winding down, would have been counted too.
    EXPECT_EQ(stuckAnswers, 0);
}

TEST(HttpClient, ReplayableCancelStillReachesTheServer) {
    ScriptedServer server;
    engine::World world(options("http-replay-cancel", true));
    auto& client = http::Client::Of(world);
    bool called = false;
    // Cancelled straight after sending, before any step, so the callback must be dropped although
    // the request itself still goes out.
    client.cancel(client.send(get(server.url("/slow", "gone")),
                              [&](const http::Response&) { called = true; }));
    world.step();
    EXPECT_FALSE(called);
    // The tag is noted after the handler's 120 ms delay, so finding it right after one step shows
    // that the step waited for the cancelled request as well.
    EXPECT_EQ(server.order(), (std::vector<std::string>{"gone"}));
}

TEST(HttpClient, DestroyingAClientDoesNotWaitForItsRequests) {
    StuckServer stuck;
    for (bool replayable : {false, true}) {
        SCOPED_TRACE(replayable ? "replayable" : "normal");
        // Held by pointer so that the destruction can be triggered and timed on its own line.
        auto world = std::make_unique<engine::World>(options("http-destroy", replayable));
        bool called = false;
        http::Client::Of(*world).send(get(stuck.url(), 30000),
                                      [&](const http::Response&) { called = true; });
        std::this_thread::sleep_for(100ms);  // the request is out
        const auto start = Clock::now();
        world.reset();
        // The request may run for 30000 ms, so finishing within 3 s means the destructor broke it
        // off instead of waiting.
        EXPECT_LT(Clock::now() - start, 3s) << "the destructor waited for the time-out";
        // The flag outlives the world, so a callback made during destruction would show up here.
        EXPECT_FALSE(called);
    }
}

}  // namespace
