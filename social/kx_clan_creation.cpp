// Founding a clan.
#include "social/kx_clan_creation.h"

#include <regex>

#include "account/kx_data_base.h"
#include "platform/engine/format.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rich_text.h"
#include "social/clan_answers.h"
#include "social/clan_requests.h"
#include "social/clan_widgets.h"
#include "social/kx_clan_manager.h"
#include "social/kx_my_clan.h"

namespace Korvo::Addon::Clan {

using namespace widgets;

namespace {
// Checks a new clan's name and description, sends the creation request and enters the result in
// the signed-in player's record. Create runs its local checks first, so a request goes out only
// when the coins suffice and both texts pass ClanCreationProblem. The answer's callback builds a
// one-member clan, stores it, lowers the shown balance and then moves to the clan window.
// isCreating spans the exchange and keeps a second press from sending another request.
bool holdsForbidden(const std::string& s) {
    return s.find_first_of("|,-{'$\"") != std::string::npos;
}
}  // namespace

// The name is judged before the description, so when both are bad the name's text is returned. The
// patterns already exclude the characters holdsForbidden looks for; widening a pattern would still
// leave those refused.
std::string ClanCreationProblem(const std::string& name, const std::string& description) {
    static const std::regex kName("^[a-zA-Z0-9_ ]+$");
    static const std::regex kDescription("^[a-zA-Z0-9_. ]+$");
    if (name.empty() || description.empty()) return "One or more fields are not assigned";
    // Lengths are capped before a pattern runs on them.
    if (name.size() > 32 || !std::regex_match(name, kName) || holdsForbidden(name))
        return "Clan Name contain no allowed characters.";
    if (description.size() > 300 || !std::regex_match(description, kDescription) ||
        holdsForbidden(description))
        return "Description contain no allowed characters.";
    return {};
}

void kx_ClanCreation::OnEnable() {
    setText(PriceText, engine::Format("{0} COINS", VeyraSettings().CreateClanPrice));
    if (const LoginUserInfo* user = kx_DataBase::LocalLoggedUser())
        setText(CoinsText, std::to_string(user->Coins));
}

void kx_ClanCreation::Create() {
    if (isCreating) return;
    LoginUserInfo* user = kx_DataBase::IsUserLogged() ? kx_DataBase::LocalLoggedUser() : nullptr;
    if (!user) return;
    const int price = VeyraSettings().CreateClanPrice;
    // A balance equal to the price is enough: 500 coins pay a price of 500 and leave 0.
    if (user->Coins < price) {
        setText(LogText, "You don't have enough coins to create a clan.");
        return;
    }
    const std::string name = NameField ? NameField->text() : std::string();
    const std::string desc = DescriptionField ? DescriptionField->text() : std::string();
    if (std::string problem = ClanCreationProblem(name, desc); !problem.empty()) {
        setText(LogText, problem);
        return;
    }
    isCreating = true;
    setText(LogText, "");
    kx_ClanManager* manager = kx_ClanManager::Instance();
    if (manager && manager->LoadingUI) manager->LoadingUI->SetActive(true);
    // The window may be destroyed before the answer comes; the callback then finds no object and
    // returns.
    engine::Handle<kx_ClanCreation> self(this);
    PostClan(*this, 3,
             {{"clanID", name},
              {"desc", desc},
              {"userID", std::to_string(user->ID)},
              {"settings", SettingsText(allCanInvite, isPublic)}},
             [self, name, price](VeyraResult& r) {
                 kx_ClanCreation* me = self.get();
                 if (!me) return;
                 me->isCreating = false;
                 kx_ClanManager* manager = kx_ClanManager::Instance();
                 // Other clan requests may still be running, so the loading display goes off only
                 // when none is left.
                 if (manager && manager->LoadingUI)
                     manager->LoadingUI->SetActive(manager->RequestsRunning() > 0);
                 if (r.isError()) {
                     engine::Log::Error("Clan request failed: " + r.error);
                     return;
                 }
                 std::optional<int> id = ReadCreated(r.RawTextReadable);
                 if (!id) {
                     setText(me->LogText, engine::ui::PlainText(r.RawTextReadable));
                     return;
                 }
                 // Looked up anew, since the record seen when the request was sent may be gone by
                 // now.
                 LoginUserInfo* user = kx_DataBase::LocalLoggedUser();
                 if (!user) return;
                 kx_ClanInfo clan;
                 clan.ID = *id;
                 clan.Name = name;
                 clan.Members = {{user->ID, user->NickName, ClanMemberRole::Leader}};
                 // For account id 42 the stored member list becomes "42-3,".
                 clan.StoreTo(user->Clan);
                 // The backend charged the price with the creation; asking it to deduct
                 // again would charge twice, so only the shown balance follows.
                 user->Coins -= price;
                 // Announced after both the clan and the balance are in the record.
                 if (kx_DataBase* db = kx_DataBase::Instance()) db->FireUpdateData();
                 kx_ClanManager::ClanChanged();
                 if (manager) {
                     // Cleared before the window opens, so that it does not open as already
                     // initialized.
                     if (kx_MyClan* mine = manager->MyClan.get()) mine->initialized = false;
                     manager->OpenWindow(kx_ClanManager::MyClanWindow);
                 }
             });
}

}  // namespace Korvo::Addon::Clan
