// The signed-in account record, read from the sign-in answer's key and value lines or
// from the ordered fields of ranking and administration answers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account/kx_user_meta_data.h"
#include "account/veyra_enums.h"

// The clan fields of the account record: the clan id and the invitations come with the
// sign-in answer ("clan", "clan_invitations"), the name and member list with the clan's
// basic information; the clan screens fill in the rest.
struct LoginClanInfo {
    int ID = -1;
    std::string Name;
    std::string SourceMembers;       // the member list as the backend writes it ("id-role,")
    std::vector<int> MyInvitations;  // ids of the clans that invited the player
    bool hasClan() const { return ID >= 0; }
};

// The shop fields of the account record (owned items as the backend lists them).
struct LoginShopData {
    std::string rawItems;
};

class LoginUserInfo {
  public:
    enum class Status { NormalUser = 0, Admin = 1, Moderator = 2, Banned = 3 };

    std::string LoginName;
    std::string NickName;
    int ID = 0;
    int Kills = 0;
    int Deaths = 0;
    int Score = 0;
    int Coins = 0;
    int PlayTime = 0;
    std::string IP;
    std::string SavedIP;
    kx_UserMetaData metaData;
    std::vector<std::string> FriendList;
    Status UserStatus = Status::NormalUser;
    std::map<std::string, std::string> rawData;
    AuthenticationType authenticationType = AuthenticationType::Veyra;
    LoginClanInfo Clan;
    LoginShopData ShopData;

    std::string UserDate() const;
    void SetUserDate(const std::string& date);
    // The session token and room ticket the backend adds to the sign-in answer.
    std::string SessionToken() const;
    std::string RoomTicket() const;

    // From the sign-in answer's pairs; nullopt (with `error` set) when a number is malformed.
    static std::optional<LoginUserInfo> FromKeyValues(
        const std::map<std::string, std::string>& pairs, std::string* error = nullptr);
    // From the fields of one ranking or administration record (index 1 = login name ...).
    static std::optional<LoginUserInfo> FromFields(const std::vector<std::string>& fields,
                                                   std::string* error = nullptr);
    // Parses a whole sign-in answer body: first line with "success", then "key|value" lines.
    static std::optional<std::map<std::string, std::string>> ParseSignInAnswer(
        const std::string& body);
};
