// Client threads of the load program. An update carries its sender, a sequence number and
// the send time; one process clock serves every thread, so delays are comparable.
#include "bench/room/load_clients.h"

#include <chrono>
#include <cstring>

#include "platform/net/enet/enet_address.h"
#include "platform/net/enet/enet_wire.h"

namespace load {

namespace {

// Copied raw to the front of each payload and back out on arrival. Both ends run in this process,
// so byte order needs no care. Its size is 4 + 4 + 8 = 16 bytes, which is also the least that
// --payload accepts.
struct UpdateHeader {
    std::uint32_t sender;
    std::uint32_t seq;
    std::uint64_t sentMicros;
};

// The last group may be short: with 10 clients in rooms of 8, group 1 starts at client 8 and holds
// min(8, 10 - 8) = 2.
int groupSize(const LoadPlan& plan, int group) {
    const int first = group * plan.roomSize;
    return std::min(plan.roomSize, plan.clients - first);
}

}  // namespace

std::uint64_t nowMicros() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

LoadClients::LoadClients(LoadPlan plan, std::string address,
                         std::function<std::unique_ptr<LoadProtocol>()> makeProtocol)
    : plan_(plan), address_(std::move(address)), makeProtocol_(std::move(makeProtocol)) {}

// The threads use this object's members, so they must end before those are destroyed. After
// finish() no thread is joinable and the loop does nothing.
LoadClients::~LoadClients() {
    setPhase(Phase::Done);
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

// Every Thread entry exists before the first thread starts, because run() indexes state_ and a
// later push_back could move its storage.
void LoadClients::start() {
    for (int t = 0; t < plan_.threads; ++t) state_.push_back(std::make_unique<Thread>());
    for (int t = 0; t < plan_.threads; ++t) threads_.emplace_back([this, t] { run(t); });
}

// Stores the rate and start time before the window index, and the index before the phase. run()
// loads the phase first, so a thread that sees Streaming also finds the new window and its rate.
// The start lies 10 ms ahead to let the threads pick it up. Returns -1, changing nothing, once all
// 16 windows are used.
int LoadClients::startWindow(double rate) {
    const int window = window_.load() + 1;
    if (window >= kMaxWindows) return -1;
    rate_.store(rate);
    streamStartMicros_.store(nowMicros() + 10'000);
    window_.store(window);
    phase_.store(static_cast<int>(Phase::Streaming));
    return window;
}

void LoadClients::setPhase(Phase phase) { phase_.store(static_cast<int>(phase)); }

// Locks one thread at a time, so a total taken while streaming is not a single instant. An index
// outside the range, such as the -1 of a refused startWindow(), gives an empty tally.
LoadTally LoadClients::tally(int window) {
    LoadTally total;
    if (window < 0 || window >= kMaxWindows) return total;
    for (auto& thread : state_) {
        std::lock_guard lock(thread->mutex);
        const LoadTally& t = thread->windows[static_cast<std::size_t>(window)];
        total.sent += t.sent;
        total.expected += t.expected;
        total.received += t.received;
        total.stale += t.stale;
        total.delay.merge(t.delay);
    }
    return total;
}

// Blocks until the threads leave their loops, so the phase must be set to Done first.
void LoadClients::finish() {
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

// Host, peers and clients belong to this thread alone; the tallies are shared with tally() under
// the thread's mutex. A return before the loop leaves this share of clients unjoined, which the
// caller notices in joined().
void LoadClients::run(int thread) {
    Thread& mine = *state_[static_cast<std::size_t>(thread)];
    int window = -1;
    LoadTally* tallyOf = nullptr;
    LoadTally spare;  // what arrives before the first window
    auto protocol = makeProtocol_();
    std::vector<LoadClient> clients;
    // Deals clients out in turn: with 4 threads, thread 1 takes 1, 5, 9 and so on, so a room of 8
    // is spread over all four.
    for (int i = thread; i < plan_.clients; i += plan_.threads) {
        LoadClient client;
        client.index = i;
        client.group = i / plan_.roomSize;
        clients.push_back(client);
    }
    const auto hostPort = net::parseHostPort(address_);
    ENetAddress server{};
    if (!hostPort || !net::toEnetAddress(*hostPort, server)) return;
    // As the game's link does: the batching channel count (the bare relay holds it to
    // three and so never batches), and batches opened below.
    const std::size_t channels = plan_.batches ? net::kBatchingChannelCount : net::kChannelCount;
    ENetHost* host = enet_host_create(nullptr, clients.size(), channels, 0, 0);
    if (host == nullptr) return;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 8 * 1024 * 1024);
    // Each peer keeps a pointer into the clients vector, so it must not grow or shrink from here
    // on.
    for (auto& client : clients) {
        client.peer = enet_host_connect(host, &server, channels, protocol->connectData(client));
        if (client.peer != nullptr) client.peer->data = &client;
    }

    std::uint64_t periodMicros = static_cast<std::uint64_t>(1e6 / plan_.rate);
    // Never smaller than the header, which is copied into it before each send.
    std::vector<std::uint8_t> payload(
        static_cast<std::size_t>(std::max<int>(plan_.payloadBytes, sizeof(UpdateHeader))));
    // While this is false, arriving updates count as stale. It stays true through Draining, so
    // late deliveries still reach their window.
    bool scheduled = false;
    std::uint64_t streamStart = 0;
    ENetEvent event;

    auto handle = [&](const ENetEvent& e) {
        LoadTally& tally = tallyOf != nullptr ? *tallyOf : spare;
        auto* client = static_cast<LoadClient*>(e.peer->data);
        if (client == nullptr) {
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
            return;
        }
        switch (e.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                ++connected_;
                // Joining may complete on connecting or on a later message; comparing before and
                // after counts the client once at whichever it is.
                const bool was = client->joined;
                protocol->onConnected(*client);
                if (!was && client->joined) ++joined_;
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                // Read once per packet, so unpacking a batch adds nothing to the delay of its
                // later updates.
                const auto arrived = nowMicros();
                auto message = [&](std::span<const std::uint8_t> bytes) {
                    const bool was = client->joined;
                    const auto update = protocol->onMessage(*client, bytes);
                    if (!was && client->joined) ++joined_;
                    if (!update || update->size() < sizeof(UpdateHeader)) return;
                    UpdateHeader header;
                    std::memcpy(&header, update->data(), sizeof header);
                    // Leftovers of an earlier window carry a send time before streamStart and must
                    // not raise this window's delivered share.
                    if (scheduled && header.sentMicros >= streamStart) {
                        ++tally.received;
                        tally.delay.record(arrived > header.sentMicros ? arrived - header.sentMicros
                                                                       : 0);
                    } else {
                        ++tally.stale;
                    }
                };
                const std::span<const std::uint8_t> data(e.packet->data, e.packet->dataLength);
                if (!data.empty() && data[0] == net::kBatchMark)
                    net::forEachBatched(data, message);
                else
                    message(data);
                enet_packet_destroy(e.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                // A lost client stops sending, but its room mates' updates still expect a delivery
                // to it, so the loss shows in the figures.
                client->peer = nullptr;
                e.peer->data = nullptr;
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    };

    while (true) {
        const auto phase = static_cast<Phase>(phase_.load());
        if (phase == Phase::Done) break;
        // Held for one working pass and released before the socket wait, which gives tally() its
        // chance to read.
        std::unique_lock lock(mine.mutex);
        if (const int now = window_.load(); now != window && now >= 0) {
            window = now;
            tallyOf = &mine.windows[static_cast<std::size_t>(window)];
            periodMicros = static_cast<std::uint64_t>(1e6 / rate_.load());
            scheduled = false;
        }
        LoadTally& tally = tallyOf != nullptr ? *tallyOf : spare;
        bool busy = false;
        if (enet_host_service(host, &event, 0) > 0) {
            busy = true;
            handle(event);
            while (enet_host_check_events(host, &event) > 0) handle(event);
        }
        if (phase == Phase::Streaming) {
            if (!scheduled) {
                // Spread the clients' send times evenly over one period.
                streamStart = streamStartMicros_.load();
                for (auto& client : clients) {
                    // At 20 updates/s the period is 50,000 µs; of 1000 clients, number 100 first
                    // sends 5,000 µs after the start. The index is global, so the threads
                    // interleave too.
                    client.nextSendMicros =
                        streamStart + periodMicros * static_cast<std::uint64_t>(client.index) /
                                          static_cast<std::uint64_t>(plan_.clients);
                }
                scheduled = true;
            }
            const auto now = nowMicros();
            for (auto& client : clients) {
                if (client.peer == nullptr || !client.joined) continue;
                // Catches up after a delay to keep the offered rate: a client 120,000 µs behind
                // with a 50,000 µs period sends three updates at once. The header takes the actual
                // send time, so this lag is not counted as relay delay.
                while (client.nextSendMicros <= now) {
                    const UpdateHeader header{static_cast<std::uint32_t>(client.index),
                                              client.seq++, nowMicros()};
                    std::memcpy(payload.data(), &header, sizeof header);
                    protocol->sendUpdate(client, payload);
                    ++tally.sent;
                    tally.expected +=
                        static_cast<std::uint64_t>(groupSize(plan_, client.group) - 1);
                    client.nextSendMicros += periodMicros;
                    busy = true;
                }
            }
        }
        enet_host_flush(host);
        lock.unlock();
        // Sleeps only after an idle pass, and for at most 1 ms, so that due sends and phase
        // changes are noticed soon.
        if (!busy) {
            enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
            enet_socket_wait(host->socket, &wait, 1);
        }
    }
    // Sends the disconnect at once and raises no local event, so the host can be destroyed
    // directly afterwards.
    for (auto& client : clients)
        if (client.peer != nullptr)
            enet_peer_disconnect_now(client.peer, net::encodeClose(net::CloseReason::ClientLeft));
    enet_host_destroy(host);
}

}  // namespace load
