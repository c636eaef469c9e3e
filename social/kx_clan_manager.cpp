// The clan scene's controller.
//
// [SECTION] scene   [SECTION] requests   [SECTION] home lists   [SECTION] invitations and
// requests   [SECTION] clan card   [SECTION] confirmation
#include "social/kx_clan_manager.h"

#include "account/kx_data_base.h"
#include "core/kx_game_data.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rich_text.h"
#include "platform/engine/ui/text.h"
#include "social/clan_widgets.h"
#include "social/kx_clan_rows.h"
#include "social/kx_my_clan.h"

namespace Korvo::Addon::Clan {

using namespace widgets;

// [SECTION] scene
void kx_ClanManager::Awake() { ClaimInstance(*this); }

// Gives back the instance claimed in Awake(), so the claim and the release stay paired over the
// life of the scene object.
void kx_ClanManager::OnDestroy() { ReleaseInstance(*this); }

void kx_ClanManager::Start() { Initialize(); }

// Points into the account record itself, so what AcceptClanInvitation() and DenyClanInvitation()
// write through it changes the signed-in player's data. Callers must expect null when nobody is
// signed in.
LoginClanInfo* kx_ClanManager::AccountClan() {
    LoginUserInfo* user = kx_DataBase::IsUserLogged() ? kx_DataBase::LocalLoggedUser() : nullptr;
    return user ? &user->Clan : nullptr;
}

// 0 stands for "no local user" here, and it is sent as it is by the requests that use this method.
int kx_ClanManager::UserId() {
    LoginUserInfo* user = kx_DataBase::LocalLoggedUser();
    return user ? user->ID : 0;
}

void kx_ClanManager::ClanChanged() {
    if (kx_GameData* data = kx_GameData::Instance()) data->_role.clear();
}

// Chooses the first screen from the login and the clan record. A player with a clan goes on to the
// own clan window, while one without gets the home window with invitations and top clans
// requested.
void kx_ClanManager::Initialize() {
    if (!kx_DataBase::IsUserLogged()) {
        engine::Log::Warning("You need logged before open this scene.");
        engine::SceneManagement::LoadScene("Login");
        // Leaving here is required, because AccountClan() returns null without a login and the
        // code below dereferences it unchecked.
        return;
    }
    OpenWindow(HomeWindow);
    if (AccountClan()->hasClan()) {
        OpenWindow(MyClanWindow);
        if (kx_MyClan* mine = MyClan.get()) mine->Refresh();
    } else {
        GetUserInvitations();
        GetTopClans(true);
    }
}

// Shows one window and hides the others by comparing each index with the id, so the order of
// Windows must match the Window enum. An id outside the list hides them all.
void kx_ClanManager::OpenWindow(int id) {
    for (std::size_t i = 0; i < Windows.size(); ++i)
        if (auto* w = Windows[i].get()) w->SetActive(static_cast<int>(i) == id);
    // The own clan is loaded on opening only while it isn't marked as initialized. Resetting that
    // flag before the call, as AcceptClanInvitation() does, forces a reload.
    if (id == MyClanWindow)
        if (kx_MyClan* mine = MyClan.get(); mine && !mine->initialized) mine->Refresh();
}

void kx_ClanManager::ToLobby() { StartCoroutine(fadeToLobby()); }

// Fades over several frames and then loads the lobby. Alpha grows by 2 per second, so a cover that
// starts at 0 needs half a second, and a frame of 0.1 s adds 0.2.
engine::Routine kx_ClanManager::fadeToLobby() {
    engine::Handle<engine::ui::CanvasGroup> cover = Cover;
    if (auto* c = cover.get()) c->gameObject().SetActive(true);
    // Without a cover the value starts at 1, the loop is skipped and the lobby loads at once.
    for (float a = cover ? cover->alpha : 1.0f; a < 1.0f; a += 2.0f * engine::Time::deltaTime()) {
        // The handle is resolved again on every pass because the cover can be destroyed between
        // two frames.
        if (auto* c = cover.get()) c->alpha = a;
        co_await engine::NextFrame{};
    }
    // The loop ends without writing the value that reached 1: after 0.95 a step of 0.1 gives 1.05
    // and leaves 0.95 on screen. This line makes the cover fully opaque.
    if (auto* c = cover.get()) c->alpha = 1.0f;
    const kx_GameData* data = kx_GameData::Instance();
    engine::SceneManagement::LoadScene(data ? data->MainMenuScene : std::string("MainMenu"));
}

void kx_ClanManager::SetLog(const std::string& text) { setText(LogText, text); }

// [SECTION] requests
void kx_ClanManager::setLoading(int delta) {
    // A counter instead of a flag keeps the overlay up while requests overlap. With two running,
    // the first answer lowers it from 2 to 1 and the overlay stays; the second brings it to 0 and
    // hides it.
    loading_ += delta;
    if (auto* l = LoadingUI.get()) l->SetActive(loading_ > 0);
}

// Common path of the clan requests: it counts the request, posts it and filters the outcome. The
// answer callback runs only for a result without a transport error, so callers check just the text
// the script returned.
void kx_ClanManager::Request(int code, const ClanFields& fields,
                             std::function<void(VeyraResult&)> answer) {
    // Raised before posting, so that an answer arriving during the call would still find its own
    // count to lower.
    setLoading(+1);
    engine::Handle<kx_ClanManager> self(this);
    PostClan(*this, code, fields, [self, answer = std::move(answer)](VeyraResult& r) {
        kx_ClanManager* me = self.get();
        // Callbacks passed in by this class capture a raw this and rely on this return: once the
        // manager is gone they are not run.
        if (!me) return;
        // Lowered ahead of the error check, otherwise a failed request would leave the overlay up
        // for good.
        me->setLoading(-1);
        if (r.isError()) {
            engine::Log::Error("Clan request failed: " + r.error);
            return;
        }
        if (answer) answer(r);
    });
}

// [SECTION] home lists
void kx_ClanManager::GetTopClans(bool show) {
    Request(0, {}, [this, show](VeyraResult& r) {
        auto entries = ReadTopClans(r.RawTextReadable);
        if (!entries) return;
        clearChildren(TopClansPanel);
        if (!show) return;
        for (const auto& e : *entries)
            if (auto* row = instantiateRow<kx_TopClanUI>(TopClanPrefab, TopClansPanel)) row->Set(e);
    });
}

// Sends the ids held in the account record and builds one row for each entry that comes back.
void kx_ClanManager::GetUserInvitations() {
    LoginClanInfo* clan = AccountClan();
    // Cleared before the early return, so that a player whose last invitation is gone sees an
    // empty panel.
    clearChildren(InvitationsPanel);
    if (!clan || clan->MyInvitations.empty()) return;
    Request(15, {{"clanID", IdListText(clan->MyInvitations)}}, [this](VeyraResult& r) {
        auto entries = ReadInvitations(r.RawTextReadable);
        if (!entries) {
            engine::Log::Info("Clan invitations: " + r.RawTextReadable);
            return;
        }
        // Cleared a second time because two calls can overlap; without it the later answer would
        // add its rows below those of the earlier one.
        clearChildren(InvitationsPanel);
        for (const auto& e : *entries)
            if (auto* row = instantiateRow<kx_ClanJoinRequestUI>(RequestPrefab, InvitationsPanel))
                row->SetInvitation(e);
    });
}

// [SECTION] invitations and requests
void kx_ClanManager::InvitePlayer() {
    engine::ui::InputField* field = InviteField.get();
    const std::string nick = field ? field->text() : std::string();
    if (nick.empty()) {
        setText(InviteLog, "Player Nick Name can't be empty");
        return;
    }
    LoginClanInfo* clan = AccountClan();
    if (!clan || !clan->hasClan()) return;
    Request(5, {{"clanID", std::to_string(clan->ID)}, {"userID", nick}}, [this](VeyraResult& r) {
        auto parts = SplitClanAnswer(r.RawTextReadable, '|');
        if (parts.front().find("done") != std::string_view::npos) {
            setText(InviteLog, "<color=green>Player Invited</color>");
            if (auto* f = InviteField.get()) f->setText("");
        } else {
            setText(InviteLog, engine::ui::PlainText(r.RawTextReadable));
        }
    });
}

// Sends the accepted id together with the list of requests that stay open. With requests 4, 7 and
// 9, accepting 7 sends 7 as "userID" and the ids 4 and 9 as "settings".
void kx_ClanManager::AcceptJoinRequest(int id, std::function<void()> callback) {
    kx_MyClan* mine = MyClan.get();
    if (!mine) return;
    std::vector<int> remaining;
    for (int r : mine->Info.ClanJoinRequests)
        if (r != id) remaining.push_back(r);
    Request(7,
            {{"clanID", std::to_string(mine->Info.ID)},
             {"userID", std::to_string(id)},
             {"settings", IdListText(remaining)}},
            [this, callback](VeyraResult& r) {
                if (r.RawTextReadable.find("done") == std::string::npos) {
                    SetLog(engine::ui::PlainText(r.RawTextReadable));
                    return;
                }
                engine::Log::Info("Request update.");
                if (callback) callback();
                // The local request list isn't edited; the refresh fetches the clan again, so the
                // new member and the shorter list come from the backend.
                if (kx_MyClan* m = MyClan.get()) m->Refresh();
            });
}

// Unlike accepting, this sends no refused id: "userID" carries the list that remains. Refusing 7
// out of 4, 7 and 9 sends 4 and 9.
void kx_ClanManager::DenyUserJoinRequest(int id, std::function<void()> callback) {
    kx_MyClan* mine = MyClan.get();
    if (!mine) return;
    std::vector<int> remaining;
    for (int r : mine->Info.ClanJoinRequests)
        if (r != id) remaining.push_back(r);
    Request(8, {{"clanID", std::to_string(mine->Info.ID)}, {"userID", IdListText(remaining)}},
            [this, callback](VeyraResult& r) {
                if (r.RawTextReadable.find("done") == std::string::npos) {
                    SetLog(engine::ui::PlainText(r.RawTextReadable));
                    return;
                }
                engine::Log::Info("Request update.");
                if (callback) callback();
                if (kx_MyClan* m = MyClan.get()) m->Refresh();
            });
}

// Joins the inviting clan, sending the player's score along. The account record changes only after
// the script answers "done", so a refusal leaves the player without a clan locally too.
void kx_ClanManager::AcceptClanInvitation(const InvitationEntry& info, bool updateClanInfo) {
    LoginUserInfo* user = kx_DataBase::LocalLoggedUser();
    if (!user) return;
    Request(10,
            {{"clanID", std::to_string(info.id)},
             {"userID", std::to_string(user->ID)},
             {"settings", std::to_string(user->Score)}},
            [this, info, updateClanInfo](VeyraResult& r) {
                if (r.RawTextReadable.find("done") == std::string::npos) {
                    SetLog(engine::ui::PlainText(r.RawTextReadable));
                    return;
                }
                engine::Log::Info("Joined to the clan: " + info.name);
                if (LoginClanInfo* clan = AccountClan()) {
                    clan->ID = info.id;
                    clan->Name = info.name;
                    std::erase(clan->MyInvitations, info.id);
                }
                ClanChanged();
                if (!updateClanInfo) return;
                // Has to come before OpenWindow(), which would otherwise show a clan window
                // already initialized without loading the new clan.
                if (kx_MyClan* m = MyClan.get()) m->initialized = false;
                OpenWindow(MyClanWindow);
            });
}

void kx_ClanManager::DenyClanInvitation(int clanID, std::function<void()> callback) {
    LoginClanInfo* clan = AccountClan();
    if (!clan) return;
    // Removed first because the request sends the whole remaining list instead of the declined id.
    std::erase(clan->MyInvitations, clanID);
    Request(11,
            {{"settings", IdListText(clan->MyInvitations)}, {"userID", std::to_string(UserId())}},
            [this, callback](VeyraResult& r) {
                if (r.RawTextReadable.find("done") == std::string::npos) {
                    SetLog(engine::ui::PlainText(r.RawTextReadable));
                    return;
                }
                SetLog("Invitation Declined");
                if (callback) callback();
                GetUserInvitations();
            });
}

// The outcome goes to the card's own log line, since the request is made for a clan being shown
// there.
void kx_ClanManager::RequestJoinToClan(const kx_ClanInfo& info) {
    Request(12, {{"clanID", std::to_string(info.ID)}, {"userID", std::to_string(UserId())}},
            [this](VeyraResult& r) {
                setText(CardLog, r.RawTextReadable.find("done") != std::string::npos
                                     ? std::string("Join request send")
                                     : engine::ui::PlainText(r.RawTextReadable));
            });
}

// [SECTION] clan card
void kx_ClanManager::DisplayClanInfo(const kx_ClanInfo& info) {
    shownClan = info;
    if (auto* card = ClanCard.get()) card->SetActive(true);
    setText(CardName, shown(info.Name));
    setText(CardScore, std::to_string(info.Score));
    std::string members = engine::Format("{0} / {1}", info.MembersCount(), kClanMemberLimit);
    if (info.isFull()) members += " [FULL]";
    setText(CardMembers, members);
    setText(CardDate, shown(info.Date));
    setText(CardState, info.isPublic ? "PUBLIC" : "PRIVATE");
    setText(CardDescription, shown(info.Description));
    setText(CardLog, "");
    LoginClanInfo* mine = AccountClan();
    // Only a signed-in player without a clan can ask, and only while there is room. The two lines
    // below then offer joining for a public clan or requesting for a private one, not both.
    const bool canAsk = mine && !mine->hasClan() && !info.isFull();
    if (auto* b = CardJoinButton.get()) b->gameObject().SetActive(canAsk && info.isPublic);
    if (auto* b = CardRequestButton.get()) b->gameObject().SetActive(canAsk && !info.isPublic);
}

// [SECTION] confirmation
void kx_ClanManager::AskComfirmationFor(std::function<void()> action, const std::string& question) {
    pending_ = std::move(action);
    setText(ConfirmationText, question.empty() ? std::string("ARE YOU SURE?") : question);
    if (auto* w = ConfirmationWindow.get()) w->SetActive(true);
}

void kx_ClanManager::ComfirmAction() {
    if (auto* w = ConfirmationWindow.get()) w->SetActive(false);
    // The action is taken out and the window closed before it runs, so an action that asks a
    // further question keeps its new pending action and its open window.
    auto action = std::move(pending_);
    pending_ = nullptr;
    if (action) action();
}

void kx_ClanManager::CancelAction() {
    pending_ = nullptr;
    if (auto* w = ConfirmationWindow.get()) w->SetActive(false);
}

}  // namespace Korvo::Addon::Clan
