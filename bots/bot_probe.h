// The world's record of what its bots did, for korvo-sim and the balance lab: every shot a
// bot fired here (with its shot in the weapons' shot probe, so its hit or miss can be read),
// every hit a bot took, every bot death with its killer, weapon and distance, and how long
// each bot stood stuck while it wanted to walk. Off unless enabled; bounded (the oldest
// records give way). The count of calls dropped from senders who may not send them is
// always kept.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/net/views/network_view.h"

struct BotProbeEvent {
    enum class Kind { Fire, Damage, Death, Kill, Spawn };
    Kind kind = Kind::Fire;
    double time = 0.0;  // the world's game time
    std::string bot;    // the bot the record is about
    std::string other;  // Fire: the target; Damage/Death: the attacker; Kill: the victim
    std::string weapon;
    int gunId = 0;
    int shotId = 0;  // Fire: the shot in the shot probe (0: not recorded)
    int damage = 0;
    int healthAfter = 0;
    bool headShot = false;
    float distance = 0.0f;
};

// One bot's totals over the run (not bounded like the records).
struct BotProbeTotals {
    long shots = 0;
    long damageTaken = 0;
    int deaths = 0;
};

class kx_BotProbe {
  public:
    static constexpr std::size_t kCapacity = 4096;

    static void Enable(bool on = true);
    static bool enabled();
    static void Record(BotProbeEvent e);
    static const std::vector<BotProbeEvent>& Events();
    static std::size_t Count(BotProbeEvent::Kind kind);
    static const std::map<std::string, BotProbeTotals>& Totals();
    // Seconds each bot stood stuck, by name.
    static void AddStuck(const std::string& bot, float seconds);
    static const std::map<std::string, float>& Stuck();
    static void Clear();

    // Calls dropped because their sender may not send them (or they did not fit).
    static void CountDropped();
    static int Dropped();
    // Calls the bots sent from here (the benchmarks tell the frames that sent none).
    static void CountSent();
    static long Sent();
};

namespace bot_calls {
// Every call of the bots goes out through these, so the probe counts them.
template <class... Args>
bool Send(net::NetworkView& view, const std::string& method, net::RpcTarget target,
          const Args&... args) {
    kx_BotProbe::CountSent();
    return view.RPC(method, target, args...);
}
template <class... Args>
bool SendTo(net::NetworkView& view, const std::string& method, net::ActorNumber player,
            const Args&... args) {
    kx_BotProbe::CountSent();
    return view.RPCToPlayer(method, player, args...);
}
// The call came from the master client (for buffered calls: was the master when sent), else
// it is logged as refused, counted, and false.
bool AcceptFromMaster(const net::MessageInfo& info, std::string_view what);
// Logs and counts a call that does not fit or may not be sent by its sender.
void Refuse(const net::MessageInfo& info, std::string_view what, std::string_view why);
}  // namespace bot_calls
