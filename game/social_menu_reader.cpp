// Reading the social features' widgets.
#include "game/social_menu_reader.h"

#include "game/menu_driver.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "social/kx_chat_room.h"

namespace game::social_menu {

namespace {
// Turns the widgets of the friend panel, the chats and the clan scene into plain strings. The row
// readers find a container by its path, walk its children in order and rebuild each child's own
// path to read the texts below it. The chat readers split one text at its newlines and drop the
// empty pieces, so "a", two newlines and "b" give two lines. A row container that is not found
// reads the same as one without rows.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A row already marked for destruction can still be listed under its parent; without the second
// test a rebuilt list could show old rows beside the new ones.
bool liveRow(const engine::GameObject& row) { return row.activeSelf() && !row.isDestroying(); }
}  // namespace

std::vector<std::string> FriendLines(engine::World& world) {
    std::vector<std::string> out;
    engine::GameObject* rows = engine::ui::FindWidget(world, FriendRows);
    // A closed panel gives no lines even if its rows still exist; FriendRowPath makes no such
    // check.
    if (!rows || !rows->activeInHierarchy()) return out;
    for (engine::Transform* child : rows->transform().children()) {
        engine::GameObject& row = child->gameObject();
        if (!liveRow(row)) continue;
        const std::string base = engine::ui::WidgetPath(row) + "/";
        std::string line =
            menu::TextOf(world, base + "Name") + " " + menu::TextOf(world, base + "Status");
        if (menu::Shown(world, base + "Join"))
            line += " room " + menu::TextOf(world, base + "Room");
        out.push_back(line);
    }
    return out;
}

std::string FriendRowPath(engine::World& world, std::string_view nick) {
    engine::GameObject* rows = engine::ui::FindWidget(world, FriendRows);
    if (!rows) return {};
    for (engine::Transform* child : rows->transform().children()) {
        engine::GameObject& row = child->gameObject();
        std::string base = engine::ui::WidgetPath(row);
        // The name must match exactly, and the first match in panel order wins. The path comes
        // back without a trailing slash.
        if (liveRow(row) && menu::TextOf(world, base + "/Name") == nick) return base;
    }
    return {};
}

std::vector<std::string> ShownLines(engine::World& world, std::string_view path) {
    return splitLines(menu::TextOf(world, path));
}

std::vector<std::string> MatchChatLines(engine::World& world) {
    // Instance() takes no World, so the scope has to be open before it is called.
    engine::World::Scope scope(world);
    const kx_ChatRoom* chat = kx_ChatRoom::Instance();
    const engine::ui::Text* text = chat ? chat->chatText.get() : nullptr;
    return text ? splitLines(text->shownText()) : std::vector<std::string>{};
}

std::vector<std::string> WaitingChatRawLines(engine::World& world) {
    engine::GameObject* go = engine::ui::FindWidget(world, WaitingChatText);
    const engine::ui::Text* text = go ? go->GetComponent<engine::ui::Text>() : nullptr;
    // Reads text() where the match chat reads shownText(), which is what keeps the markup.
    return text ? splitLines(text->text()) : std::vector<std::string>{};
}

std::vector<std::string> ClanRows(engine::World& world, std::string_view panelPath) {
    std::vector<std::string> out;
    engine::GameObject* rows = engine::ui::FindWidget(world, panelPath);
    if (!rows) return out;
    for (engine::Transform* child : rows->transform().children()) {
        engine::GameObject& row = child->gameObject();
        if (!liveRow(row)) continue;
        std::string line;
        std::string buttons;
        for (engine::Transform* part : row.transform().children()) {
            engine::GameObject& w = part->gameObject();
            const std::string path = engine::ui::WidgetPath(w);
            if (w.GetComponent<engine::ui::Text>()) {
                const std::string t = menu::TextOf(world, path);
                // Skipping empty texts avoids a doubled separator.
                if (t.empty()) continue;
                if (!line.empty()) line += " | ";
                line += t;
            } else if (menu::Usable(world, path)) {
                buttons += buttons.empty() ? " [" : " ";
                buttons += w.name();
            }
        }
        // Texts "bob" and "12" with usable buttons Kick and Promote give "bob | 12 [Kick
        // Promote]". Buttons appear by object name, not caption, and a row with no usable button
        // gets no brackets.
        out.push_back(line + (buttons.empty() ? "" : buttons + "]"));
    }
    return out;
}

}  // namespace game::social_menu
