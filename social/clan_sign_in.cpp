// The clan's basic information at sign-in.
#include "social/clan_sign_in.h"

#include <memory>

#include "platform/engine/log.h"
#include "social/clan_answers.h"
#include "social/clan_requests.h"

namespace Korvo::Addon::Clan {

// Looks up the clan of a player who is signing in and passes the login record on once the answer
// is in; a record without a clan goes on at once, and one whose look-up failed goes on unchanged.
void InstallClanSignIn() { kx_ClanSignIn::BasicInfo() = FetchClanBasicInfo; }

void FetchClanBasicInfo(kx_VeyraBase& from, LoginUserInfo user, kx_ClanSignIn::Continue then) {
    if (!user.Clan.hasClan()) {
        if (then) then(std::move(user));
        return;
    }
    // Both are copied out here because the move into `held` below leaves `user` unusable.
    const int clanId = user.Clan.ID;
    const std::string session = user.SessionToken();
    // The callback is not mutable, so it alters the record through this pointer.
    auto held = std::make_shared<LoginUserInfo>(std::move(user));
    PostClan(
        from, 4, {{"clanID", std::to_string(clanId)}},
        [held, then = std::move(then)](VeyraResult& r) {
            if (r.isError()) {
                engine::Log::Error("Clan basic info: " + r.error);
            } else if (auto info = ReadBasicInfo(r.RawTextReadable)) {
                held->Clan.Name = info->name;
                held->Clan.SourceMembers = info->members;
            } else {
                engine::Log::Info("Clan basic info: " + r.RawTextReadable);
            }
            if (then) then(std::move(*held));
        },
        session);
}

}  // namespace Korvo::Addon::Clan
