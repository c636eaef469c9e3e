// Adding a friend by nickname.
#include "social/kx_add_friend.h"

#include "account/kx_data_base.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "social/kx_friend_list.h"

namespace Korvo::Runtime::FriendList {

void kx_AddFriend::AddFriend() {
    engine::ui::InputField* field = NameField.get();
    if (!field || field->text().empty() || busy_) return;
    const std::string name = field->text();
    kx_FriendList* list = kx_FriendList::Instance();
    kx_DataBase* db = kx_DataBase::Instance();
    // Without an account there is no session to ask the backend with: the friend look-up
    // itself tells whether that nickname is around.
    if (!db || !kx_DataBase::IsUserLogged()) {
        if (list) list->AddFriend(name);
        finish();
        return;
    }
    busy_ = true;
    if (auto* b = AddButton.get()) b->interactable = false;
    engine::Handle<kx_AddFriend> self(this);
    // Friends are found by nickname (the lobby's user id), so the check is on "nick".
    db->CheckIfUserExist(
        this, "nick", name,
        [self, name](bool exists) {
            kx_AddFriend* me = self.get();
            if (!me) return;
            kx_FriendList* list = kx_FriendList::Instance();
            if (exists) {
                if (list) {
                    list->ShowLog("");
                    list->AddFriend(name);
                }
                if (auto* w = me->AddWindow.get()) w->SetActive(false);
            } else if (list) {
                list->ShowLog("Player '" + name + "' not exist.");
            }
            me->finish();
        },
        [self] {
            kx_AddFriend* me = self.get();
            if (!me) return;
            if (kx_FriendList* list = kx_FriendList::Instance())
                list->ShowLog("Could not reach the server, try again.");
            me->finish();
        });
}

void kx_AddFriend::finish() {
    busy_ = false;
    if (auto* f = NameField.get()) f->setText("");
    if (auto* b = AddButton.get()) b->interactable = true;
}

}  // namespace Korvo::Runtime::FriendList
