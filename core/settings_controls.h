// What the settings screen's controls share: waiting for the game data and the screen's
// store-at-once and apply-at-once switches. Only the settings controls include this.
#pragma once

#include <functional>

#include "core/kx_game_data.h"
#include "core/kx_runtime_settings.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace Korvo::Runtime::Settings::detail {

// Waits for an asynchronous load of the game data to finish, then runs fn.
inline engine::Routine afterGameData(std::function<void()> fn) {
    while (kx_GameData::isCaching()) co_await engine::NextFrame{};
    fn();
}

inline const kx_RuntimeSettings* screenOf(const engine::Component& c) {
    return c.GetComponentInParent<kx_RuntimeSettings>();
}
inline bool autoSave(const engine::Component& c) {
    const kx_RuntimeSettings* s = screenOf(c);
    return s ? s->autoSaveSettings : false;
}
inline bool applyOnChange(const engine::Component& c) {
    const kx_RuntimeSettings* s = screenOf(c);
    return s ? s->applySettingsOnChange : false;
}

}  // namespace Korvo::Runtime::Settings::detail
