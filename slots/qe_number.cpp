// The run of an animated number and its three text forms.
#include "slots/qe_number.h"

#include <algorithm>
#include <cmath>

#include "slots/number_format.h"

namespace Korvo::Slots {

// Runs a shown number towards its target and pushes its text to the registered callbacks. ChangeTo
// sets the clamped target and starts a run, Update moves fCurrent frame by frame, and End lands
// exactly on the target. A new number starts with current and target equal, so it is at rest.
QeNumber::QeNumber(IncType type, std::string format, double min, double max, double start)
    : eType(type),
      strFormat(std::move(format)),
      fCurrent(start),
      fTarget(start),
      fMin(min),
      fMax(max) {}

void QeNumber::ChangeTo(double target) {
    if (!std::isfinite(target)) return;  // a broken value must not poison the display
    fTarget = std::clamp(target, fMin, fMax);
    // A new target during a run keeps fAge and fInc, so the speed carries on instead of dropping
    // back to the start.
    if (!bInChange) {
        bInChange = true;
        fAge = 0;
        fInc = 0;
    }
}

void QeNumber::Update(float deltaTime) {
    if (!bInChange) return;
    // Speeds up exponentially, so a big change takes no longer than a small one.
    fAge += deltaTime * 6.f;
    // The step itself grows by exp(fAge): at 1/60 s a frame the first steps are about 1.11 and
    // 2.33.
    fInc += std::exp(fAge);
    if (fCurrent < fTarget) {
        fCurrent += fInc;
        if (fCurrent >= fTarget) return End();
    } else {
        // Equal values also come here and end the run at once, so the receiver hears of a change
        // to the same number too.
        fCurrent -= fInc;
        if (fCurrent <= fTarget) return End();
    }
    Refresh();
}

void QeNumber::End() {
    fCurrent = fTarget;
    bInChange = false;
    Refresh();
    // Called last, with bInChange already false, so a receiver may start the next run with
    // ChangeTo.
    if (receiver_) receiver_();
}

std::string QeNumber::ToString() const {
    switch (eType) {
        case IncType::VALUEwithMAX:
            return formatNumber(fCurrent, strFormat) + " / " + formatNumber(fMax, strFormat);
        case IncType::TIME: {
            const auto total = static_cast<long long>(fCurrent);
            // Only the two largest units are shown: 90061 seconds give "1D 1H", 3725 give "1H 2M".
            const long long days = total / 86400, hours = total % 86400 / 3600,
                            minutes = total % 3600 / 60, seconds = total % 60;
            if (days > 0) return std::to_string(days) + "D " + std::to_string(hours) + "H";
            if (hours > 0) return std::to_string(hours) + "H " + std::to_string(minutes) + "M";
            if (minutes > 0) return std::to_string(minutes) + "M " + std::to_string(seconds) + "S";
            return std::to_string(seconds) + "S";
        }
        case IncType::VALUE:
        case IncType::NONE:
        default:
            return formatNumber(fCurrent, strFormat);
    }
}

void QeNumber::AddUIText(std::function<void(const std::string&)> text) {
    texts_.push_back(std::move(text));
    texts_.back()(ToString());
}

void QeNumber::Refresh() const {
    if (texts_.empty()) return;
    const std::string shown = ToString();
    for (const auto& t : texts_) t(shown);
}

}  // namespace Korvo::Slots
