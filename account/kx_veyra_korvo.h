// Saves the local player's match statistics to the account.
#pragma once

#include <functional>
#include <string>

#include "account/login_user_info.h"

class kx_VeyraKorvo {
  public:
    struct MatchStats {
        int kills = 0;
        int deaths = 0;
        int score = 0;
    };
    // Reads the local player's kills, deaths and score of the match: by default from the
    // local player's room properties; replaceable per world (headless runs, tests).
    static std::function<bool(MatchStats&)>& LocalStatsSource();

    static void SaveLocalPlayerKDS(std::function<void(bool)> callback = {});
    static void SendNewData(LoginUserInfo& user, int kills, int deaths, int score);
    static void SaveFriendList(const std::string& friends, std::function<void()> callback = {});
};
