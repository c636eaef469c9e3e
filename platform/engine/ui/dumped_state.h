// A component that shows its own state in the UI dump: HUD pieces and the minimap say what
// a player would see of them (a marker shown, a point pick waiting) beside the widgets.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace engine::ui {

class IDumpedState {
  public:
    virtual ~IDumpedState() = default;
    // The element's kind as the dump names it ("MiniMap", "MiniMapItem" ...).
    virtual std::string_view dumpKind() const = 0;
    // Fills `state` with plain values; the text dump shows them as "key=value", a true
    // flag as its bare key and leaves false flags out.
    virtual void dumpState(nlohmann::json& state) const = 0;
};

}  // namespace engine::ui
