// What the sign-in asks of the clans, which are built above the account: the signed-in
// player's clan name and member list (the clan's basic information), fetched before the
// sign-in hands the record on. The clans fill the hook at start-up; left empty, or for a
// player without a clan, the sign-in goes on at once with the record as it came.
#pragma once

#include <functional>

#include "account/login_user_info.h"

class kx_VeyraBase;

struct kx_ClanSignIn {
    using Continue = std::function<void(LoginUserInfo)>;
    // Sends from `from` (its requests end with it); calls `then` once, in every outcome.
    using Fetch = std::function<void(kx_VeyraBase& from, LoginUserInfo user, Continue then)>;

    // Process-wide code, like the scene registry: set once by the clans.
    static Fetch& BasicInfo();
    // What the sign-in calls with the record built from the sign-in answer.
    static void Run(kx_VeyraBase& from, LoginUserInfo user, Continue then);
};
