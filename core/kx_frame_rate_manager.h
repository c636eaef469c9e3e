// The frame-rate choice of the settings screen: a drop-down of the profile's refresh rates
// ("UNLIMITED" for 0) that sets the engine's target frame rate and remembers the choice.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/dropdown.h"

namespace Korvo::Runtime::Settings {

class kx_FrameRateManager : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Dropdown> dropdown;  // none: the drop-down on this object

    void Start() override;
    void OnDestroy() override;
    // Picks RefreshRates[choice] as the target frame rate and stores the choice.
    void OnChange(int choice);

  private:
    engine::ui::Dropdown* list();
    bool setTarget(int choice);
    engine::ui::ListenerId listener_;
};

}  // namespace Korvo::Runtime::Settings
