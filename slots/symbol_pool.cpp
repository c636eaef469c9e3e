// Lending and taking back the symbols' display objects.
#include "slots/symbol_pool.h"

namespace Korvo::Slots {

// Keeps display objects for reuse, in one list per symbol index. Init fills the lists with
// inactive copies, Take hands out the first inactive one or makes another, and Return switches it
// off and puts it back under the holder. The active flag alone tells a lent copy from a free one,
// so a lent copy that is switched off elsewhere can be lent again.
void SymbolPool::Init(engine::Transform& holder, const std::vector<std::string>& templates) {
    holder_ = engine::Handle<engine::Transform>(&holder);
    templates_ = templates;
    pools_.assign(templates.size(), {});
    for (int s = 0; s < static_cast<int>(templates.size()); ++s)
        for (int i = 0; i < kCopies; ++i) make(s).SetActive(false);
}

engine::GameObject& SymbolPool::make(int symbol) {
    auto& go = engine::GameObject::Create(holder_->world(), templates_[symbol]);
    go.transform().setParent(holder_.get(), false);
    pools_[symbol].emplace_back(&go);
    return go;
}

engine::GameObject* SymbolPool::Take(int symbol, engine::Transform& parent) {
    if (symbol < 0 || symbol >= static_cast<int>(pools_.size()) || !holder_) return nullptr;
    engine::GameObject* found = nullptr;
    for (auto& h : pools_[symbol])
        if (h && !h->activeSelf()) {
            found = h.get();
            break;
        }
    // !SPEED! a linear search per shift; 20 copies per symbol keep it short.
    if (!found) found = &make(symbol);
    found->transform().setParent(&parent, false);
    // A reused copy can still carry the scale of its last use, so it is reset under the new
    // parent.
    found->transform().setLocalScale({1, 1, 1});
    found->SetActive(true);
    return found;
}

void SymbolPool::Return(engine::GameObject* go) {
    if (!go || !holder_) return;
    go->SetActive(false);
    go->transform().setParent(holder_.get(), false);
}

}  // namespace Korvo::Slots
