// Reading the main menu's room list and waiting room from their widgets.
#include "game/main_menu_reader.h"

#include "game/menu_driver.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace game::main_menu {

namespace {
// Two string views cannot be joined with +, so the first is copied into a string and the second
// appended.
std::string join(std::string_view a, std::string_view b) {
    std::string out(a);
    out += b;
    return out;
}
}  // namespace

std::vector<std::string> ListedRooms(engine::World& world) {
    std::vector<std::string> out;
    engine::GameObject* list = engine::ui::FindWidget(world, Rooms);
    // A missing or hidden list gives no rooms. Once the list is known to be active, activeSelf is
    // enough to tell whether an entry is shown.
    if (!list || !list->activeInHierarchy()) return out;
    for (engine::Transform* child : list->transform().children()) {
        engine::GameObject& entry = child->gameObject();
        if (!entry.activeSelf()) continue;
        const std::string base = engine::ui::WidgetPath(entry) + "/";
        std::string line;
        // The order of these names is the order of the columns. A private room that is not full
        // ends in " | private" after its ping.
        for (const char* field : {"Name", "Map", "Mode", "Players", "Goal", "Ping"}) {
            if (!line.empty()) line += " | ";
            line += menu::TextOf(world, base + field);
        }
        if (menu::Shown(world, base + "Private")) line += " | private";
        if (menu::Shown(world, base + "Full")) line += " | full";
        out.push_back(line);
    }
    return out;
}

std::string ListedRoomPath(engine::World& world, std::string_view roomName) {
    engine::GameObject* list = engine::ui::FindWidget(world, Rooms);
    if (!list || !list->activeInHierarchy()) return {};
    for (engine::Transform* child : list->transform().children()) {
        engine::GameObject& entry = child->gameObject();
        std::string base = engine::ui::WidgetPath(entry);
        // The match is exact and the first shown entry wins if two rooms share a name. The path
        // has no trailing slash, so callers add "/" before a child's name.
        if (entry.activeSelf() && menu::TextOf(world, base + "/Name") == roomName) return base;
    }
    return {};
}

std::string WaitingRows(engine::World& world) {
    std::string out;
    if (!menu::Shown(world, WaitingScreen)) return out;
    // Team2's header decides the naming: when it is hidden, the remaining header is labelled "All"
    // instead of "Team1".
    const bool oneHeader = !menu::Shown(world, join(Waiting, "Players/Team2"));
    for (const char* team : {"Team1", "Team2"}) {
        const std::string header = join(Waiting, "Players/") + team;
        if (!menu::Shown(world, header)) continue;
        std::string line = std::string(oneHeader ? "All" : team) + ":";
        bool first = true;
        if (engine::GameObject* rows = engine::ui::FindWidget(world, header + "/Rows"))
            for (engine::Transform* child : rows->transform().children()) {
                engine::GameObject& row = child->gameObject();
                if (!row.activeSelf()) continue;
                const std::string base = engine::ui::WidgetPath(row) + "/";
                // The first row follows the colon after a space, later ones after a comma:
                // "Team1:" becomes "Team1: Ann*" and then "Team1: Ann*, Cid READY".
                line += first ? " " : ", ";
                first = false;
                line += menu::TextOf(world, base + "Name");
                if (menu::Shown(world, base + "Master")) line += "*";
                // An empty ready text adds nothing, not even the space before it.
                if (const std::string ready = menu::TextOf(world, base + "Ready"); !ready.empty())
                    line += " " + ready;
            }
        // The separator depends on what is already written, so a skipped first team leaves no
        // stray bar. A shown header without rows still gives "Team2:".
        if (!out.empty()) out += " | ";
        out += line;
    }
    return out;
}

std::vector<std::string> ShownPopUps(engine::World& world) {
    std::vector<std::string> out;
    if (engine::GameObject* popUps = engine::ui::FindWidget(world, "MainMenu/PopUps"))
        for (engine::Transform* child : popUps->transform().children())
            if (child->gameObject().activeInHierarchy()) out.push_back(child->gameObject().name());
    return out;
}

}  // namespace game::main_menu
