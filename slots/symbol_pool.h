// The display objects of the machine's symbols: a set number of inactive copies made per
// symbol up front, lent to the reels' places and taken back when a symbol leaves.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/transform.h"

namespace Korvo::Slots {

class SymbolPool {
  public:
    static constexpr int kCopies = 20;

    // Makes kCopies inactive copies of each template name under `holder`.
    void Init(engine::Transform& holder, const std::vector<std::string>& templates);
    // An active copy of the symbol's object under `parent`; made anew when all are lent.
    engine::GameObject* Take(int symbol, engine::Transform& parent);
    // Back to the pool, inactive.
    void Return(engine::GameObject* go);
    int copies(int symbol) const { return static_cast<int>(pools_[symbol].size()); }

  private:
    engine::GameObject& make(int symbol);

    engine::Handle<engine::Transform> holder_;
    std::vector<std::string> templates_;
    std::vector<std::vector<engine::Handle<engine::GameObject>>> pools_;
};

}  // namespace Korvo::Slots
