// korvo-roomd as one node of a cluster: what it shares with the other nodes through Redis
// (its rooms' list entries, its players and its load, under a time to live; room names it
// holds; lobby chat messages over pub/sub) and the view of the others it reads back.
// Redis is spoken on threads of its own: the service loop never waits for it, except for
// the claim of a new room's name or of a ticket holder's user id, and a hand-over.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/cluster_view.h"

struct redisContext;

namespace roomd {

struct ClusterOptions {
    std::string redis;      // "redis://HOST:PORT"; empty: no cluster
    std::string advertise;  // "HOST:PORT" clients reach this node at
    // How long what a node published stays without a refresh; it refreshes three times in
    // that span, so a node that dies leaves the others' lists within it.
    std::uint32_t ttlMs = 3000;
};

// Splits "redis://HOST:PORT"; false with the reason otherwise.
bool parseRedisUrl(const std::string& url, std::string& host, int& port, std::string& error);

// A chat message accepted on one node: a public one for the others' subscribers of its
// channel, or a private one for the node its addressee is signed in on.
struct ClusterChatMessage {
    std::string channel;              // public messages
    std::string user;                 // private messages: the addressee
    std::vector<std::uint8_t> frame;  // the chat service's encoded frame
};

class ClusterNode final : public net::ClusterMembership {
  public:
    explicit ClusterNode(ClusterOptions options);
    ~ClusterNode() override;  // stop()
    ClusterNode(const ClusterNode&) = delete;
    ClusterNode& operator=(const ClusterNode&) = delete;

    // Connects to Redis and starts the threads; false with the reason when Redis does not
    // answer.
    bool start(std::string& error);
    // Takes this node's entries out of Redis and stops the threads (a clean exit).
    void stop();

    const std::string& self() const override { return options_.advertise; }
    bool claimRoomName(const std::string& appVersion, const std::string& region,
                       const std::string& name) override;
    void releaseRoomName(const std::string& appVersion, const std::string& region,
                         const std::string& name) override;
    bool claimUser(const std::string& userId) override;
    void releaseUser(const std::string& userId) override;
    void handOverUser(const std::string& userId, const std::string& node) override;

    // From the service loop: this node as it is now, sent at the next refresh.
    void publish(net::NodeSnapshot snapshot);
    // A view of the other nodes newer than the last one taken.
    std::optional<net::ClusterView> takeView();
    void publishChat(ClusterChatMessage message);
    std::vector<ClusterChatMessage> takeChat();

    std::uint32_t refreshMs() const { return options_.ttlMs / 3; }

  private:
    void runRefresh();
    void runSubscriber();
    bool refreshOnce(redisContext* c);
    std::string nameKey(const std::string& appVersion, const std::string& region,
                        const std::string& name) const;
    // Takes `key` for this node unless another holds it; false when another does.
    bool claim(const std::string& key, const std::string& what);

    ClusterOptions options_;
    std::string host_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread refresher_, subscriber_;
    redisContext* claims_ = nullptr;  // the service loop's own connection, for claims

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::vector<std::uint8_t>> snapshot_;  // encoded, waiting to be sent
    std::uint64_t load_ = 0;
    std::set<std::string> names_;        // name keys this node holds
    std::set<std::string> users_;        // user keys of this node's connections
    std::vector<std::string> released_;  // name keys to give back
    std::deque<ClusterChatMessage> chatOut_, chatIn_;
    std::optional<net::ClusterView> view_;
    bool warnedDown_ = false;
};

}  // namespace roomd
