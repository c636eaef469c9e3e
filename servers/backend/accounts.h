// Account records and the queries several scripts share: look-ups, sessions, purchases,
// saved values and bans.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "servers/backend/storage.h"

namespace backend {

// Account roles as the clients number them.
enum class Role : int { NormalUser = 0, Admin = 1, Moderator = 2, Banned = 3 };

inline bool isStaff(int status) {
    return status == static_cast<int>(Role::Admin) || status == static_cast<int>(Role::Moderator);
}

struct Account {
    std::int64_t id = 0;
    std::string login;
    std::string nick;
    std::string email;
    std::string passwordHash;
    std::string authType = "veyra";
    std::string providerId;
    bool active = true;
    std::string verifyKey;
    int status = 0;
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    std::int64_t score = 0;
    std::int64_t coins = 0;
    std::int64_t playtime = 0;  // seconds
    std::string ip;
    std::string meta;
    std::string friends;
    std::string userDate;
    std::int64_t created = 0;
    std::int64_t lastLogin = 0;
};

// Names compare without regard to case, so "Bob" and "bob" are one account.
std::string nameKey(const std::string& name);

namespace accounts {

std::optional<Account> byId(SqlTransaction& tx, std::int64_t id);
// The account of a live session.
std::optional<Account> bySession(SqlTransaction& tx, const std::string& tokenHash,
                                 std::int64_t now);
std::optional<Account> byLogin(SqlTransaction& tx, const std::string& login);
std::optional<Account> byNick(SqlTransaction& tx, const std::string& nick);
std::optional<Account> byProvider(SqlTransaction& tx, const std::string& provider,
                                  const std::string& uniqueId);
bool emailTaken(SqlTransaction& tx, const std::string& email);

// Inserts and returns the new id; nullopt when the login name or nickname is taken.
std::optional<std::int64_t> insert(SqlTransaction& tx, const Account& a);

// Sessions are stored by the SHA-256 of their token, never the token itself.
void createSession(SqlTransaction& tx, std::int64_t accountId, const std::string& tokenHash,
                   std::int64_t now, std::int64_t expires);
std::optional<std::int64_t> sessionAccount(SqlTransaction& tx, const std::string& tokenHash,
                                           std::int64_t now);
void endSession(SqlTransaction& tx, const std::string& tokenHash);
void endSessions(SqlTransaction& tx, std::int64_t accountId,
                 const std::string& exceptTokenHash = {});

// The purchase line "{type},{id}-..." in the order the items were bought.
std::string purchaseLine(SqlTransaction& tx, std::int64_t accountId);
std::vector<std::pair<std::string, std::string>> savedValues(SqlTransaction& tx,
                                                             std::int64_t accountId);

// The clan id of the account's membership, or -1.
std::int64_t clanOf(SqlTransaction& tx, std::int64_t accountId);
// Ids of the clans that invited the account, joined with ",".
std::string invitationsOf(SqlTransaction& tx, std::int64_t accountId);

struct Ban {
    std::int64_t accountId = 0;
    std::string name, reason, ip, author;
};
std::optional<Ban> banOf(SqlTransaction& tx, std::int64_t accountId);
std::optional<Ban> banOfAddress(SqlTransaction& tx, const std::string& ip);
std::vector<Ban> allBans(SqlTransaction& tx);

}  // namespace accounts
}  // namespace backend
