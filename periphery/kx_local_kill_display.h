// What the HUD hands the local player's kills to. The match layer's local kill notice
// implements it, on the HUD's single notice and on the template of the list's entries;
// without one the HUD shows nothing, as a HUD without notices would.
#pragma once

#include <string_view>

#include "core/event_records.h"

class kx_LocalKillDisplay {
  public:
    virtual ~kx_LocalKillDisplay() = default;
    // The single notice of the one-at-a-time mode: shows the kill, then reports itself done.
    virtual void ShowIndividual(const KillInfo& info) = 0;
    // One entry of the list mode, just made from the template: a name and a score.
    virtual void ShowListEntry(std::string_view name, std::string_view value) = 0;
};
