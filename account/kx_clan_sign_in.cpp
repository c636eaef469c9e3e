// The clans' part of the sign-in.
#include "account/kx_clan_sign_in.h"

kx_ClanSignIn::Fetch& kx_ClanSignIn::BasicInfo() {
    static Fetch fetch;  // code set at start-up, not game state
    return fetch;
}

void kx_ClanSignIn::Run(kx_VeyraBase& from, LoginUserInfo user, Continue then) {
    const Fetch& fetch = BasicInfo();
    if (!fetch || !user.Clan.hasClan()) {
        if (then) then(std::move(user));
        return;
    }
    fetch(from, std::move(user), std::move(then));
}
