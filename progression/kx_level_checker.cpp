// The level-up notice.
#include "progression/kx_level_checker.h"

#include <algorithm>
#include <cctype>

#include "core/kx_event_handler.h"
#include "match/match_links.h"
#include "progression/kx_level_manager.h"
#include "progression/progression_audio.h"
#include "progression/progression_probe.h"

void kx_LevelChecker::OnEnable() {
    kx_Behaviour::OnEnable();
    kx_EventHandler::onLocalKill +=
        kx_EventHandler::LocalKillEvent::Bind<&kx_LevelChecker::OnLocalKill>(this);
    if (kx_LevelManager* levels = kx_LevelManager::Instance()) {
        actualLevel = levels->GetLevelID();
        match::Links().levels.set(levels, this);
    }
    shown_ = false;
    state_ = "";
}

void kx_LevelChecker::OnDisable() {
    kx_EventHandler::onLocalKill -=
        kx_EventHandler::LocalKillEvent::Bind<&kx_LevelChecker::OnLocalKill>(this);
    if (kx_LevelManager* levels = kx_LevelManager::Instance()) match::Links().levels.clear(levels);
    kx_Behaviour::OnDisable();
}

void kx_LevelChecker::OnLocalKill(const KillInfo&) {
    // The kill's score (and a streak's bonus) is written after the kill is announced:
    // look once the credit is complete, so the kill that crosses a threshold shows it.
    Invoke(
        "check", [this] { check(); }, 0.0f);
}

void kx_LevelChecker::check() {
    kx_LevelManager* levels = kx_LevelManager::Instance();
    if (!levels || levels->Levels.empty()) return;
    const int level = levels->GetRuntimeLevelID();
    if (level <= actualLevel) return;
    CancelInvoke();
    actualLevel = level;
    std::string name = levels->Levels[static_cast<std::size_t>(level)].Name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    text_ = "LEVEL UP " + std::to_string(level) + " " + name;
    shown_ = true;
    state_ = "show";
    ProgressionProbe::Current().Notice(text_);
    progression::PlaySound(gameObject(), newLevelSound);
    // Shown for its clip and showTime, then the hide clip plays before the content goes.
    Invoke(
        "hide",
        [this] {
            state_ = "hide";
            Invoke(
                "off",
                [this] {
                    shown_ = false;
                    state_ = "";
                },
                showClipLength);
        },
        showClipLength + showTime);
}
