// The clan screens' rows.
#include "social/kx_clan_rows.h"

#include "platform/engine/format.h"
#include "platform/engine/ui/button.h"
#include "social/clan_widgets.h"
#include "social/kx_clan_manager.h"
#include "social/kx_my_clan.h"

namespace Korvo::Addon::Clan {

using namespace widgets;

namespace {
// Switches the button's whole object, so a button that isn't allowed disappears instead of being
// greyed out. An unset handle is skipped.
void show(const engine::Handle<engine::ui::Button>& b, bool on) {
    if (auto* x = b.get()) x->gameObject().SetActive(on);
}
}  // namespace

void kx_TopClanUI::Set(const TopClanEntry& entry) {
    info = entry;
    setText(NameText, shown(entry.name));
    setText(ScoreText, std::to_string(entry.score));
    setText(MembersText,
            engine::Format("<b>{0}</b> / {1} MEMBERS", entry.members, kClanMemberLimit));
}

// Sets the kind along with the data, because Accept() and Refuse() choose the manager call by it
// and read ID accordingly.
void kx_ClanJoinRequestUI::SetInvitation(const InvitationEntry& entry) {
    kind = Kind::Invitation;
    ID = entry.id;
    Name = entry.name;
    Score = entry.score;
    setText(NameText, shown(entry.name));
    setText(ScoreText, engine::Format("SCORE: <b>{0}</b>", entry.score));
    show(AcceptButton, true);
    show(RefuseButton, true);
}

void kx_ClanJoinRequestUI::SetRequest(const RequestName& entry, bool canAnswer) {
    kind = Kind::JoinRequest;
    ID = entry.id;
    Name = entry.name;
    setText(NameText, shown(entry.name));
    // Join requests show no score, so the text is emptied in case the row showed one before.
    // Accept() reads Score for invitations only.
    setText(ScoreText, "");
    show(AcceptButton, canAnswer);
    show(RefuseButton, canAnswer);
}

void kx_ClanJoinRequestUI::Accept() {
    kx_ClanManager* manager = kx_ClanManager::Instance();
    if (!manager) return;
    if (kind == Kind::Invitation)
        manager->AcceptClanInvitation({Name, Score, ID});
    else
        manager->AcceptJoinRequest(ID);
}

// Declining an invitation asks for confirmation first, while a join request is refused at once.
void kx_ClanJoinRequestUI::Refuse() {
    kx_ClanManager* manager = kx_ClanManager::Instance();
    if (!manager) return;
    // Copied out because the row can be gone by the time the player confirms; the stored action
    // needs just the id and a handle to the manager.
    const int id = ID;
    if (kind == Kind::Invitation) {
        engine::Handle<kx_ClanManager> m(manager);
        manager->AskComfirmationFor(
            [m, id] {
                if (auto* x = m.get()) x->DenyClanInvitation(id);
            },
            "DECLINE THE INVITATION?");
    } else {
        manager->DenyUserJoinRequest(id);
    }
}

void kx_MemberListUI::Set(const ClanMember& m, ClanMemberRole self, bool isSelf, kx_MyClan* clan) {
    member = m;
    owner = engine::Handle<kx_MyClan>(clan);
    // Kept beyond the display, as Expel(), Promote() and Demote() check the same flags again
    // before they act.
    buttons = MemberButtons(self, m.Role, isSelf);
    setText(NameText, m.GetNameWithRole());
    show(ExpelButton, buttons.expel);
    show(DemoteButton, buttons.demote);
    show(PromoteButton, buttons.promote);
}

void kx_MemberListUI::Expel() {
    kx_MyClan* clan = owner.get();
    kx_ClanManager* manager = kx_ClanManager::Instance();
    if (!clan || !buttons.expel) return;
    // The member is copied so that the confirmed action hits the one named in the question, even
    // if Set() has since given this row to another.
    const ClanMember target = member;
    engine::Handle<kx_MyClan> h(clan);
    auto expel = [h, target] {
        if (auto* c = h.get()) c->KickMember(target, false);
    };
    // Without a manager there is no confirmation window, and the member is expelled directly.
    if (manager)
        manager->AskComfirmationFor(expel, "EXPEL " + target.Name + "?");
    else
        expel();
}

void kx_MemberListUI::Promote() {
    if (kx_MyClan* clan = owner.get(); clan && buttons.promote)
        clan->ChangeMemberRole(member, true);
}

void kx_MemberListUI::Demote() {
    if (kx_MyClan* clan = owner.get(); clan && buttons.demote)
        clan->ChangeMemberRole(member, false);
}

}  // namespace Korvo::Addon::Clan
