// Searching a clan by name.
#include "social/kx_clan_search.h"

#include <regex>

#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rich_text.h"
#include "social/clan_answers.h"
#include "social/clan_widgets.h"
#include "social/kx_clan_manager.h"

namespace Korvo::Addon::Clan {

using namespace widgets;

void kx_ClanSearch::SearchClan() {
    const std::string name = NameField ? NameField->text() : std::string();
    // Static, so the pattern is compiled once. It takes ASCII letters, digits, underscores and
    // spaces.
    static const std::regex kName("^[a-zA-Z0-9_ ]+$");
    if (name.empty()) {
        setText(LogText, "Clan Name can't be empty");
        return;
    }
    // The length is tested first, so the pattern runs on 32 bytes at most; a name of 33 gets the
    // same message.
    if (name.size() > 32 || !std::regex_match(name, kName)) {
        setText(LogText, "Clan Name contain no allowed characters.");
        return;
    }
    setText(LogText, "");
    kx_ClanManager* manager = kx_ClanManager::Instance();
    if (!manager) return;
    // Request() checks only that the manager still exists, so this object needs its own handle for
    // the answer.
    engine::Handle<kx_ClanSearch> self(this);
    // The name is sent in the "clanID" field.
    manager->Request(9, {{"clanID", name}}, [self, name](VeyraResult& r) {
        kx_ClanSearch* me = self.get();
        if (!me) return;
        if (auto clan = ReadSearch(r.RawTextReadable, name)) {
            if (kx_ClanManager* m = kx_ClanManager::Instance()) m->DisplayClanInfo(*clan);
        } else {
            setText(me->LogText, engine::ui::PlainText(r.RawTextReadable));
        }
    });
}

}  // namespace Korvo::Addon::Clan
