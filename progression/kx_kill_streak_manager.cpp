// The local player's streak and its notices.
#include "progression/kx_kill_streak_manager.h"

#include <algorithm>

#include "core/kx_event_handler.h"
#include "core/kx_extensions_net.h"
#include "platform/net/views/network_service.h"
#include "progression/kx_kill_notifier.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/progression_probe.h"

using namespace Korvo::Addon::KillStreak;

// Counts the local player's kills between deaths and turns the count into queued notices. The two
// event bindings exist only while the behaviour is enabled. A kill raises the count first, since
// the notice, the bonus score and the ability check all depend on it, and the notifier is woken
// only for the first waiting notice. A death resets the count and drops the queue together.
void kx_KillStreakManager::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
}

void kx_KillStreakManager::OnDestroy() {
    ReleaseInstance(*this);
    kx_Behaviour::OnDestroy();
}

void kx_KillStreakManager::OnEnable() {
    kx_Behaviour::OnEnable();
    kx_EventHandler::onLocalKill +=
        kx_EventHandler::LocalKillEvent::Bind<&kx_KillStreakManager::OnLocalKill>(this);
    kx_EventHandler::onLocalPlayerDeath +=
        kx_EventHandler::VoidEvent::Bind<&kx_KillStreakManager::OnLocalDeath>(this);
}

void kx_KillStreakManager::OnDisable() {
    // Removes the bindings OnEnable added; left in place, a kill after re-enabling would count
    // twice.
    kx_EventHandler::onLocalKill -=
        kx_EventHandler::LocalKillEvent::Bind<&kx_KillStreakManager::OnLocalKill>(this);
    kx_EventHandler::onLocalPlayerDeath -=
        kx_EventHandler::VoidEvent::Bind<&kx_KillStreakManager::OnLocalDeath>(this);
    kx_Behaviour::OnDisable();
}

std::optional<kx_KillStreakManager::KillStreakInfo> kx_KillStreakManager::GetQueueNotifier() {
    if (queueNotifiers.empty()) return std::nullopt;
    // Moved out before pop_front, which destroys the front element.
    KillStreakInfo next = std::move(queueNotifiers.front());
    queueNotifiers.pop_front();
    return next;
}

void kx_KillStreakManager::OnLocalKill(const KillInfo& info) {
    ++currentStreak;
    ProgressionProbe& probe = ProgressionProbe::Current();
    probe.bestStreak = std::max(probe.bestStreak, currentStreak);
    const kx_KillNotifierData* data = kx_KillNotifierData::Instance();
    if (data && !data->KillsStreaks.empty()) {
        // The count is at least 1 here, so the index cannot go below 0. With 5 notices, streak 1
        // takes entry 0 and streak 7 takes min(7, 5) - 1 = 4.
        const std::size_t i = static_cast<std::size_t>(
            std::min<int>(currentStreak, static_cast<int>(data->KillsStreaks.size())) - 1);
        // A copy, so filling in info and killID leaves the shared notice table unchanged.
        KillStreakInfo notice = data->KillsStreaks[i];
        if (notice.Skip) return;
        notice.info = info;
        notice.killID = currentStreak;
        if (notice.ExtraScore > 0)
            if (auto* service = net::NetworkService::Current(); service && service->client())
                kx_ExtensionsNet::PostScore(service->client()->localPlayer(), notice.ExtraScore);
        queueNotifiers.push_back(std::move(notice));
        // A size of 1 just after the push means the queue was empty; with more waiting, Show is
        // not called again.
        if (queueNotifiers.size() <= 1)
            if (kx_KillNotifier* notifier = kx_KillNotifier::Instance()) notifier->Show();
    }
    if (kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance())
        handler->OnNewKill(currentStreak);
}

void kx_KillStreakManager::OnLocalDeath() {
    currentStreak = 0;
    queueNotifiers.clear();
    if (kx_KillNotifier* notifier = kx_KillNotifier::Instance()) notifier->Hide();
}
