// What the account demos share: a behaviour that posts the sign-in screen's forms through
// the game's request layer, and stepping a world in real time until an answer arrives.
#pragma once

#include <functional>
#include <optional>

#include "account/kx_veyra_base.h"
#include "platform/engine/world.h"

namespace sim {

struct AccountDesk : kx_VeyraBase {
    std::optional<VeyraResult> answer;
    void post(URLType script, const http::Form& form) {
        answer.reset();
        WebRequest().POST(GetURL(script), form, [this](VeyraResult& r) { answer = r; });
    }
};

// Steps the world (answers come from real threads) until done() holds or 10 s pass.
bool pumpUntil(engine::World& world, const std::function<bool()>& done);

}  // namespace sim
