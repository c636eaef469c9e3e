// The streak notice.
#include "progression/kx_kill_notifier.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/time.h"
#include "progression/kill_streak_data.h"
#include "progression/kx_kill_notifier_utils.h"
#include "progression/kx_kill_streak_manager.h"
#include "progression/progression_audio.h"
#include "progression/progression_probe.h"

using namespace Korvo::Addon::KillStreak;

namespace {
// Shows one streak notice at a time and then asks the manager's queue for the next. Show fills in
// the notice and starts a timer, the timer starts the fade coroutine, and done calls Show again,
// so the loop runs until the queue has nothing to give. showing_ stays true through the fade, so a
// new streak waits for its end unless OverrideOnNewStreak lets it cut in.
constexpr float kFadeSeconds = 1.0f / 3.0f;  // fades out at 3 per second
}

void kx_KillNotifier::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
}

void kx_KillNotifier::OnDestroy() {
    ReleaseInstance(*this);
    kx_Behaviour::OnDestroy();
}

void kx_KillNotifier::Show() {
    const kx_KillNotifierData* data = kx_KillNotifierData::Instance();
    kx_KillStreakManager* manager = kx_KillStreakManager::Instance();
    if (!data || !manager) return;
    // Tested before the queue is asked, so a refused call takes nothing from it.
    if (showing_ && !data->OverrideOnNewStreak) return;
    std::optional<KillStreakInfo> next = manager->GetQueueNotifier();
    if (!next) return;
    const bool headShot = next->info.byHeadShot;
    const bool headFirst = headShot && data->prioretizeHeadShotNotification;
    icon_ = headFirst ? data->headShotInfo.KillIcon : next->KillIcon;
    engine::AudioSource& sound = progression::SoundSource(gameObject());
    sound.Stop();
    progression::PlaySound(gameObject(), headFirst ? data->headShotInfo.KillClip : next->KillClip);
    text_.clear();
    if (data->killNotifierTextType == KillNotifierTextType::KillCount) {
        kx_KillNotifierUtils::AppendOrdinal(text_, next->killID);
        text_ += " Kill";
    } else {
        text_ = next->KillName;
    }
    std::transform(text_.begin(), text_.end(), text_.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    secondary_ = headShot && !data->prioretizeHeadShotNotification;
    showing_ = true;
    // A replaced notice may be fading; its coroutine would go on lowering alpha_ and call done()
    // too early.
    stopFading();
    alpha_ = 1.0f;
    ProgressionProbe::Current().Notice(text_);
    // The replaced notice's timer would otherwise fade the new one before its time.
    CancelInvoke();
    Invoke(
        "fade", [this] { fadeOut(); }, data->TimeToShow);
}

void kx_KillNotifier::fadeOut() {
    fading_ = StartCoroutine([](kx_KillNotifier* self) -> engine::Routine {
        while (self->alpha_ > 0) {
            co_await engine::NextFrame{};
            self->alpha_ = std::max(0.0f, self->alpha_ - engine::Time::deltaTime() / kFadeSeconds);
        }
        // Cleared before done(), whose Show() calls stopFading() and would otherwise stop this
        // coroutine while it is still running.
        self->fading_ = {};
        self->done();
    }(this));
}

void kx_KillNotifier::stopFading() {
    if (fading_) StopCoroutine(fading_);
    fading_ = {};
}

void kx_KillNotifier::done() {
    // Must be false before Show(), which returns at once while a notice counts as showing.
    showing_ = false;
    secondary_ = false;
    Show();
}

void kx_KillNotifier::Hide() {
    CancelInvoke();
    stopFading();
    alpha_ = 0;
    showing_ = false;
    secondary_ = false;
}
