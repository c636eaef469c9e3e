// The clans' part of the sign-in: the signed-in player's clan name and member list (the
// clan's basic information) fetched before the record is handed on. InstallClanSignIn()
// fills the account's hook (account/kx_clan_sign_in.h) once at start-up.
#pragma once

#include "account/kx_clan_sign_in.h"

namespace Korvo::Addon::Clan {

void InstallClanSignIn();
// The fetch itself: code 4 for the record's clan id; `then` runs in every outcome.
void FetchClanBasicInfo(kx_VeyraBase& from, LoginUserInfo user, kx_ClanSignIn::Continue then);

}  // namespace Korvo::Addon::Clan
