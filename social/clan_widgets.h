// Small helpers the clan screens share: texts from the backend shown plain, row lists
// emptied and filled from their templates. Used only inside social/.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "social/chat_text.h"

namespace Korvo::Addon::Clan::widgets {

inline void setText(const engine::Handle<engine::ui::Text>& t, std::string_view text) {
    if (auto* x = t.get()) x->setText(text);
}

// Names, dates and descriptions other players wrote, as a label shows them.
inline std::string shown(std::string_view fromBackend) {
    std::string out;
    AppendChatName(out, fromBackend);
    return out;
}

inline void clearChildren(const engine::Handle<engine::GameObject>& panel) {
    if (auto* p = panel.get())
        for (engine::Transform* child : p->transform().children())
            engine::Destroy(child->gameObject());
}

template <class Row>
Row* instantiateRow(const std::string& prefab, const engine::Handle<engine::GameObject>& panel) {
    engine::GameObject* made =
        engine::Instantiate(prefab, {}, {}, panel ? &panel->transform() : nullptr);
    Row* row = made ? made->GetComponent<Row>() : nullptr;
    if (!row) {
        engine::Log::Error("The clan row template '" + prefab + "' lacks its row behaviour");
        if (made) engine::Destroy(*made);
        return nullptr;
    }
    made->SetActive(true);
    return row;
}

}  // namespace Korvo::Addon::Clan::widgets
