// A number shown in one or more texts that runs towards its new value instead of jumping
// (the gold balance, the win): as a value, a value over its maximum, or a duration.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Korvo::Slots {

class QeNumber {
  public:
    enum class IncType { NONE = -1, VALUE = 0, VALUEwithMAX = 1, TIME = 2 };

    QeNumber() = default;
    QeNumber(IncType type, std::string format, double min, double max, double start);

    IncType eType = IncType::VALUE;
    std::string strFormat = "#,##0.00";
    double fCurrent = 0;
    double fTarget = 0;
    double fMin = 0;
    double fMax = 10000000000.0;
    bool bInChange = false;
    float fAge = 0;
    float fInc = 0;

    // Clamped to the range; the run starts unless one is under way.
    void ChangeTo(double target);
    void ChangeDelta(double delta) { ChangeTo(fTarget + delta); }
    // One frame of the run (frame time in seconds).
    void Update(float deltaTime);
    // Jumps to the target and tells the receiver.
    void End();
    std::string ToString() const;
    // A text that shows this number from now on.
    void AddUIText(std::function<void(const std::string&)> text);
    void ClearUITexts() { texts_.clear(); }
    // Told when a run ends (in place of the object, function and parameter).
    void SetReceiver(std::function<void()> receiver) { receiver_ = std::move(receiver); }
    double Ratio() const { return fMax > fMin ? (fCurrent - fMin) / (fMax - fMin) : 0; }
    double TargetRatio() const { return fMax > fMin ? (fTarget - fMin) / (fMax - fMin) : 0; }
    // Shows the current value in every text.
    void Refresh() const;

  private:
    std::vector<std::function<void(const std::string&)>> texts_;
    std::function<void()> receiver_;
};

}  // namespace Korvo::Slots
