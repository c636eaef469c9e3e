// The ban checks of the sign-in scene: the address check at start, the ban list, and the
// ban screen with its text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/ban_user_info.h"
#include "account/kx_veyra_base.h"
#include "account/veyra_ui.h"

class kx_BanSystem : public kx_VeyraBase {
  public:
    VeyraUI::ObjectRef BannedUI;
    VeyraUI::TextRef BannedText;
    std::vector<BanUserInfo> BanList;
    BanUserInfo banUserInfo;

    // The address check: `done(true)` lets the start sequence go on; a banned address shows
    // the ban screen and answers false.
    void VerifyIP(const std::string& currentIP, std::function<void(bool)> done);
    // Fetches the list; `done(true)` unless an entry holds this client's own address.
    void GetBanList(const std::string& currentIP, std::function<void(bool)> done);
    // The entry of this login name, if it is listed (names compare in any letter case).
    const BanUserInfo* Find(const std::string& loginName) const;
    void ShowBan(const BanUserInfo& info);
    bool IsShowingBan() const { return VeyraUI::IsActive(BannedUI); }

    static std::string BanText(const std::string& reason, const std::string& by);
};
