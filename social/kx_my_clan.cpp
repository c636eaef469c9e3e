// The own-clan screen.
#include "social/kx_my_clan.h"

#include <regex>

#include "account/kx_data_base.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rich_text.h"
#include "platform/engine/ui/text.h"
#include "social/clan_answers.h"
#include "social/clan_requests.h"
#include "social/clan_rules.h"
#include "social/clan_widgets.h"
#include "social/kx_clan_manager.h"
#include "social/kx_clan_rows.h"

namespace Korvo::Addon::Clan {

using namespace widgets;

// Loads the player's clan through a chain of backend requests and draws it as texts, member rows
// and join-request rows. Refresh asks for the clan record, its answer starts fetchNames, and that
// answer starts fetchRequests, so each stage works on the Info filled by the one before.
// Expelling, changing a role and saving settings do not patch Info; they send a request and call
// Refresh when the backend accepts. The answers hold a Handle to the screen and stop if it is
// gone. pending_ counts the requests in flight and decides whether the loading overlay shows.
ClanMemberRole kx_MyClan::MyRole() const {
    return Info.PlayerRole(kx_ClanManager::UserId()).value_or(ClanMemberRole::Member);
}

// A count rather than a flag, because requests can overlap: with a save and a refresh both in
// flight pending_ is 2, the first answer makes it 1 and the overlay stays, the second makes it 0
// and hides it. Each overlay(true) therefore needs exactly one overlay(false), or the overlay
// sticks.
void kx_MyClan::overlay(bool on) {
    pending_ += on ? 1 : -1;
    if (auto* o = LoadingOverlay.get()) o->SetActive(pending_ > 0);
}

// Every answer, error or not, takes its overlay away.
void kx_MyClan::Refresh() {
    LoginClanInfo* clan = kx_ClanManager::AccountClan();
    if (!clan || !clan->hasClan()) return;
    // Copied now because the account's record may have changed by the time the answer comes; the
    // answer must be read against the clan that was asked for.
    const int clanId = clan->ID;
    overlay(true);
    // The screen may be destroyed before the answer arrives, so the lambda keeps a Handle and
    // looks the screen up again instead of capturing this.
    engine::Handle<kx_MyClan> self(this);
    PostClan(*this, 1, {{"clanID", std::to_string(clanId)}}, [self, clanId](VeyraResult& r) {
        kx_MyClan* me = self.get();
        if (!me) return;
        me->overlay(false);
        if (r.isError()) {
            engine::Log::Error("Clan request failed: " + r.error);
            return;
        }
        auto info = ReadOwnClan(r.RawTextReadable, clanId);
        if (!info) {
            engine::Log::Warning("Own clan: " + r.RawTextReadable.substr(0, 120));
            return;
        }
        // The next line replaces Info as a whole, so the invitations the screen already holds are
        // carried over first.
        info->MyInvitations = me->Info.MyInvitations;
        me->Info = std::move(*info);
        // Looked up again rather than reusing the pointer from the start of Refresh, which may be
        // stale by now. The copy keeps the account's clan name and member text in step with the
        // screen.
        if (LoginClanInfo* account = kx_ClanManager::AccountClan()) {
            account->Name = me->Info.Name;
            account->SourceMembers = me->Info.SourceMembers;
        }
        // Starts the second stage. The overlay count dropped to 0 above and goes back up here,
        // within the same callback. The texts are drawn at once and again when the names arrive.
        me->fetchNames();
        me->showTexts();
        me->initialized = true;
    });
}

void kx_MyClan::fetchNames() {
    overlay(true);
    engine::Handle<kx_MyClan> self(this);
    PostClan(*this, 2, {{"clanID", std::to_string(Info.ID)}}, [self](VeyraResult& r) {
        kx_MyClan* me = self.get();
        if (!me) return;
        me->overlay(false);
        // An error here ends the chain: the member rows are not rebuilt and the join requests are
        // not asked for.
        if (r.isError()) {
            engine::Log::Error("Clan request failed: " + r.error);
            return;
        }
        for (const MemberName& n : ReadMemberNames(r.RawTextReadable)) {
            bool known = false;
            for (auto& m : me->Info.Members)
                if (m.ID == n.id) {
                    m.Name = n.name;
                    known = true;
                }
            // A name whose id is not in the record still gets a row, with the plain Member role.
            // If the record lists 4 and 9 and the names cover 4 and 12, then 4 is renamed, 9 stays
            // as it was and 12 is appended.
            if (!known) me->Info.Members.push_back({n.id, n.name, ClanMemberRole::Member});
        }
        me->buildMemberRows();
        // The leader and last-member texts are taken from the member list, so they have to be
        // drawn again now that it has names.
        me->showTexts();
        me->fetchRequests();
    });
}

void kx_MyClan::fetchRequests() {
    // Cleared before the empty check, so that a clan whose last request was answered does not keep
    // the old rows.
    clearChildren(RequestsPanel);
    if (Info.ClanJoinRequests.empty()) return;
    overlay(true);
    engine::Handle<kx_MyClan> self(this);
    PostClan(*this, 6, {{"userID", IdListText(Info.ClanJoinRequests)}}, [self](VeyraResult& r) {
        kx_MyClan* me = self.get();
        if (!me) return;
        me->overlay(false);
        if (r.isError()) {
            engine::Log::Error("Clan request failed: " + r.error);
            return;
        }
        if (auto names = ReadRequestNames(r.RawTextReadable)) me->buildRequestRows(*names);
    });
}

// Rebuilds the rows from Info. Each row gets the viewer's own role next to its member, a flag for
// the viewer's own row, and this screen. A row that can't be instantiated is skipped.
void kx_MyClan::buildMemberRows() {
    clearChildren(MembersPanel);
    const ClanMemberRole self = MyRole();
    const int me = kx_ClanManager::UserId();
    for (const auto& m : Info.Members)
        if (auto* row = instantiateRow<kx_MemberListUI>(MemberPrefab, MembersPanel))
            row->Set(m, self, m.ID == me, this);
}

void kx_MyClan::buildRequestRows(const std::vector<RequestName>& names) {
    // Cleared again although fetchRequests did so before asking: two overlapping fetches would
    // otherwise both add their rows.
    clearChildren(RequestsPanel);
    const bool canAnswer = RequestButtons(MyRole());
    for (const auto& n : names)
        if (auto* row = instantiateRow<kx_ClanJoinRequestUI>(RequestPrefab, RequestsPanel))
            row->SetRequest(n, canAnswer);
}

// Draws from Info alone and changes nothing in it, so it can be called at any stage of loading.
void kx_MyClan::showTexts() {
    setText(ClanNameText, engine::Format("<b>CLAN NAME:</b> {0}", shown(Info.Name)));
    const ClanMember* leader = Info.Leader();
    setText(LeaderText, engine::Format("<b>LEADER:</b> {0}", shown(leader ? leader->Name : "")));
    setText(ScoreText, engine::Format("<b>SCORE:</b> {0}", Info.Score));
    setText(DateText, engine::Format("<b>DATE:</b> {0}", shown(Info.Date)));
    setText(MembersText,
            engine::Format("<b>MEMBERS:</b> {0} / {1}", Info.MembersCount(), kClanMemberLimit));
    setText(LastMembersText,
            engine::Format("<b>LAST MEMBERS:</b> {0}",
                           shown(Info.Members.empty() ? "" : Info.Members.back().Name)));
    setText(DescriptionText,
            engine::Format("<b>DESCRIPTIONS:\n</b><size=9>{0}</size>", shown(Info.Description)));
    setText(StateText, engine::Format("<b>STATE:</b> {0}", Info.isPublic ? "PUBLIC" : "PRIVATE"));
    setText(InvitationsText,
            engine::Format("<b>INVITATIONS:</b> {0}", Info.AllCanInvite ? "ALL" : "ONLY LEADER"));
    const ClanMemberRole role = MyRole();
    if (auto* b = EditButton.get()) b->gameObject().SetActive(CanEdit(role));
    // Two separate conditions: the role, together with the clan's invitation setting, must allow
    // inviting, and the clan must have a free place.
    if (auto* b = InviteButton.get())
        b->gameObject().SetActive(CanInvite(role, Info.AllCanInvite) && !Info.isFull());
}

// Serves both expelling and leaving; self tells them apart once the answer is in. The request
// carries the list of members who remain, as "id-role," entries. With members 4 (role 1), 9 (role
// 0) and 12 (role 0), removing 9 sends "4-1,12-0,", trailing comma included.
void kx_MyClan::KickMember(const ClanMember& member, bool self) {
    std::string others;
    for (const auto& m : Info.Members)
        if (m.ID != member.ID) others += engine::Format("{0}-{1},", m.ID, static_cast<int>(m.Role));
    overlay(true);
    engine::Handle<kx_MyClan> handle(this);
    PostClan(*this, 13,
             {{"clanID", std::to_string(Info.ID)},
              {"settings", others},
              {"userID", std::to_string(member.ID)},
              {"desc", member.Role == ClanMemberRole::Leader ? "1" : "0"}},
             [handle, self](VeyraResult& r) {
                 kx_MyClan* me = handle.get();
                 if (!me) return;
                 me->overlay(false);
                 if (r.isError()) {
                     engine::Log::Error("Clan request failed: " + r.error);
                     return;
                 }
                 // Acceptance is the word "yes" anywhere in the answer. Other text is taken as the
                 // reason for refusal and shown to the player, passed through PlainText first.
                 if (r.RawTextReadable.find("yes") == std::string::npos) {
                     setText(me->LogText, engine::ui::PlainText(r.RawTextReadable));
                     return;
                 }
                 if (!self) {
                     me->Refresh();
                     return;
                 }
                 // The player left: the record has no clan any more.
                 if (LoginClanInfo* clan = kx_ClanManager::AccountClan()) {
                     clan->ID = -1;
                     clan->Name.clear();
                     clan->SourceMembers.clear();
                 }
                 // Called after the account's record is emptied, so that code reached from here no
                 // longer finds the old clan in it.
                 kx_ClanManager::ClanChanged();
                 me->Info = kx_ClanInfo{};
                 me->initialized = false;
                 if (kx_ClanManager* manager = kx_ClanManager::Instance()) {
                     manager->OpenWindow(kx_ClanManager::HomeWindow);
                     manager->GetUserInvitations();
                     manager->GetTopClans(true);
                 }
             });
}

void kx_MyClan::LeaveClan() {
    const int me = kx_ClanManager::UserId();
    const ClanMember* self = nullptr;
    for (const auto& m : Info.Members)
        if (m.ID == me) self = &m;
    // The player is missing from the list when, for example, the clan has not loaded yet; there is
    // nothing to leave then.
    if (!self) return;
    // A leader can leave only as the last member; with others still in the clan a window is shown
    // and nothing is sent.
    if (self->Role == ClanMemberRole::Leader && Info.MembersCount() > 1) {
        if (auto* w = CannotLeaveWindow.get()) w->SetActive(true);
        return;
    }
    // A copy, because self points into Info.Members and a refresh can replace that list while the
    // confirmation is open.
    const ClanMember leaving = *self;
    engine::Handle<kx_MyClan> handle(this);
    auto leave = [handle, leaving] {
        if (kx_MyClan* m = handle.get()) m->KickMember(leaving, true);
    };
    if (kx_ClanManager* manager = kx_ClanManager::Instance())
        manager->AskComfirmationFor(leave, "LEAVE THE CLAN?");
    else
        leave();
}

// Moves a member one role up or down on a copy of the list and sends the whole list. Info keeps
// the old role until the backend accepts and Refresh reloads it.
void kx_MyClan::ChangeMemberRole(const ClanMember& member, bool ascend) {
    std::vector<ClanMember> changed = Info.Members;
    bool found = false;
    for (auto& m : changed)
        if (m.ID == member.ID) {
            const int role = static_cast<int>(m.Role) + (ascend ? 1 : -1);
            // Leaves before anything is sent: lowering role 0 gives -1, and raising kMaxClanRole
            // goes one past the end.
            if (role < 0 || role > kMaxClanRole) return;
            m.Role = static_cast<ClanMemberRole>(role);
            found = true;
        }
    if (!found) return;
    overlay(true);
    engine::Handle<kx_MyClan> handle(this);
    PostClan(*this, 14,
             {{"clanID", std::to_string(Info.ID)},
              {"settings", Korvo::Addon::Clan::MembersText(changed)}},
             [handle](VeyraResult& r) {
                 kx_MyClan* me = handle.get();
                 if (!me) return;
                 me->overlay(false);
                 if (r.isError()) {
                     engine::Log::Error("Clan request failed: " + r.error);
                     return;
                 }
                 if (r.RawTextReadable.find("yes") != std::string::npos)
                     me->Refresh();
                 else
                     setText(me->LogText, engine::ui::PlainText(r.RawTextReadable));
             });
}

void kx_MyClan::EditInfo() {
    // The edit values restart from the loaded clan each time, so choices from an abandoned edit
    // are not sent by the next Save.
    editPublic = Info.isPublic;
    editAllCanInvite = Info.AllCanInvite;
    if (auto* f = DescriptionField.get()) f->setText(Info.Description);
    setText(EditLog, "");
    if (auto* p = EditPanel.get()) p->SetActive(true);
}

void kx_MyClan::Save() {
    const std::string desc = DescriptionField ? DescriptionField->text() : std::string();
    if (desc.empty()) {
        setText(EditLog, "Description can't be empty");
        return;
    }
    // Static, so the pattern is compiled once. Letters, digits, space and the signs _ . ; pass; a
    // comma, a hyphen or a line break fails the whole text.
    static const std::regex kPattern("^[a-zA-Z0-9_.; ]+$");
    // The length is tested first, so the regex never runs on more than 300 characters.
    if (desc.size() > 300 || !std::regex_match(desc, kPattern)) {
        setText(EditLog, "Description contain no allowed characters.");
        return;
    }
    overlay(true);
    engine::Handle<kx_MyClan> handle(this);
    PostClan(*this, 16,
             {{"clanID", std::to_string(Info.ID)},
              {"settings", SettingsText(editAllCanInvite, editPublic)},
              {"desc", desc}},
             [handle](VeyraResult& r) {
                 kx_MyClan* me = handle.get();
                 if (!me) return;
                 me->overlay(false);
                 if (r.isError()) {
                     engine::Log::Error("Clan request failed: " + r.error);
                     return;
                 }
                 // This request is accepted with "done", not "yes". On a refusal or an error the
                 // panel stays open with the typed text still in it.
                 if (r.RawTextReadable.find("done") == std::string::npos) {
                     setText(me->EditLog, engine::ui::PlainText(r.RawTextReadable));
                     return;
                 }
                 if (auto* p = me->EditPanel.get()) p->SetActive(false);
                 me->Refresh();
             });
}

}  // namespace Korvo::Addon::Clan
