// The ability buttons and notices.
#include "progression/kx_kill_streak_ability_ui.h"

#include <algorithm>
#include <cctype>

#include "match/kx_kill_feed.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/progression_audio.h"
#include "progression/progression_probe.h"

namespace {
// Holds what the HUD shows for the ability buttons, the unlock notice and the executer notice. The
// handler reports unlocks and uses by index, and the buttons are built from the same data list in
// the same order, so one index fits both. Unlock notices wait in a queue and follow each other by
// timer, while an executer notice that arrives during another is dropped.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return s;
}
constexpr float kExecuterNoticeSeconds = 3.0f;
}  // namespace

void kx_KillStreakAbilityUI::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
}

void kx_KillStreakAbilityUI::OnDestroy() {
    ReleaseInstance(*this);
    kx_Behaviour::OnDestroy();
}

void kx_KillStreakAbilityUI::Start() {
    const auto* data = Korvo::Addon::KillStreak::kx_KillStreakData::Instance();
    if (!data) return;
    buttons.clear();
    for (const AbilityInfo& a : data->killStreaksAbilities) {
        buttons.push_back({0.4f, false, a.Icon, a.KeyName});
        if (kx_KillFeed* feed = kx_KillFeed::Instance()) feed->AddCustomIcon(a.AbilityName, a.Icon);
    }
}

void kx_KillStreakAbilityUI::OnUnlock(int index, const AbilityInfo& ability) {
    // buttons is empty until Start has filled it, so the upper bound matters for an early unlock
    // too.
    if (index >= 0 && index < static_cast<int>(buttons.size())) {
        buttons[static_cast<std::size_t>(index)].alpha = 1.0f;
        buttons[static_cast<std::size_t>(index)].keyShown = true;
    }
    (void)ability;
    const auto* data = Korvo::Addon::KillStreak::kx_KillStreakData::Instance();
    // With overrideUnlockNotifier the new notice replaces the shown one at once; indices already
    // queued still wait for the timer.
    if (unlockShown_ && !(data && data->overrideUnlockNotifier)) {
        unlockQueue.push_back(index);
        return;
    }
    showUnlock(index);
}

void kx_KillStreakAbilityUI::showUnlock(int index) {
    kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance();
    if (!handler || index < 0 || index >= static_cast<int>(handler->abilities.size())) return;
    unlockText_ =
        "UNLOCKED " + upper(handler->abilities[static_cast<std::size_t>(index)].AbilityName);
    unlockIcon_ = handler->abilities[static_cast<std::size_t>(index)].Icon;
    unlockShown_ = true;
    ProgressionProbe::Current().Notice(unlockText_);
    progression::PlaySound(gameObject(), unlockSound);
    const auto* data = Korvo::Addon::KillStreak::kx_KillStreakData::Instance();
    // A replaced notice's timer would end the new one early. Cancelling by name leaves the
    // "executer" timer running.
    CancelInvoke("unlock");
    // Without data the notice lasts 0.5 + 3.5 = 4 seconds at the default animation length.
    Invoke(
        "unlock", [this] { unlockDone(); },
        showAnimationLength + (data ? data->abilityUnlockNotifierTime : 3.5f));
}

void kx_KillStreakAbilityUI::unlockDone() {
    unlockShown_ = false;
    if (unlockQueue.empty()) return;
    // Only the index is queued; showUnlock reads the name and icon from the handler when the
    // notice's turn comes.
    const int next = unlockQueue.front();
    unlockQueue.pop_front();
    showUnlock(next);
}

void kx_KillStreakAbilityUI::OnButtonPressed(int index) {
    // The button's look is not changed here: the handler may refuse the press, and calls
    // OnConsumed when the ability is used up.
    if (kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance())
        handler->ConsumeAbility(index);
}

void kx_KillStreakAbilityUI::OnConsumed(int index) {
    if (index < 0 || index >= static_cast<int>(buttons.size())) return;
    buttons[static_cast<std::size_t>(index)].alpha = 0.4f;
    buttons[static_cast<std::size_t>(index)].keyShown = false;
}

void kx_KillStreakAbilityUI::ShowExecuterNotifier(const std::string& text, bool friendly,
                                                  const AbilityInfo* ability) {
    if (executerShown_) return;
    ProgressionProbe::Current().Notice(text);
    executerText_ = text;
    executerIcon_ = ability ? ability->Icon : std::string();
    executerFriendly_ = friendly;
    executerShown_ = true;
    progression::PlaySound(gameObject(), executeSound);
    Invoke(
        "executer", [this] { executerShown_ = false; }, kExecuterNoticeSeconds);
}
