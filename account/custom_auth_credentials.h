// Credentials of a sign-in through an outside identity provider.
#pragma once

#include <algorithm>
#include <string>

#include "account/veyra_enums.h"

struct CustomAuthCredentials {
    std::string UserName;
    std::string NickName;
    std::string UniqueID;
    std::string Email;
    // The provider's signed identity token; the backend opens an account only with it.
    std::string IdentityToken;
    AuthenticationType authenticationType = AuthenticationType::Veyra;
    bool RequireNickName = true;

    // The account password of a provider sign-in, made at run time; never stored.
    std::string GetUniquePassword() const {
        return std::string(UniqueID.rbegin(), UniqueID.rend());
    }
};
