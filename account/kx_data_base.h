// The account data object: the signed-in account record for the whole run, and the
// requests that write statistics, coins, play time, values and clan score back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "account/kx_veyra_base.h"
#include "account/kx_veyra_korvo.h"
#include "account/login_user_info.h"
#include "account/veyra_update_fields.h"

class kx_DataBase : public kx_VeyraBase {
  public:
    using BoolCallback = std::function<void(bool)>;

    LoginUserInfo LocalUser;
    bool isLogged = false;
    std::string CacheAccessToken;
    bool isGuest = false;
    std::string RSAPublicKey;
    int TasksRunning = 0;
    float StartPlayTime = 0.0f;

    // Raised after every successful change of the record (per world).
    static std::vector<std::function<void(const LoginUserInfo&)>>& OnUpdateData();
    // The cached object, else the first live one; may be none.
    static kx_DataBase* Instance();
    // Makes the persistent object "Database" when none exists.
    static kx_DataBase& Create(engine::World& world);

    bool IsRunningTask() const { return TasksRunning > 0; }
    bool HasUser() const { return !LocalUser.LoginName.empty() || LocalUser.ID != 0; }
    static bool IsUserLogged();
    static LoginUserInfo* LocalLoggedUser();
    std::string DataBaseURL() { return GetURL(URLType::DataBase); }

    void OnLogin(const LoginUserInfo& info);
    void SignOut();
    void UpdateUserData(const VeyraUpdateFields* fields, BoolCallback callback = {});
    void SaveValue(const std::string& key, const std::string& value,
                   std::function<void()> callback = {}, bool forceClearData = false);
    void SaveUserMetaData(std::function<void()> callback = {});
    void UpdateUserCoins(int coins, VeyraCoinsOp op, std::function<void()> callback = {});
    void SaveNewCoins(int coins);
    bool SubtractCoins(int coins);
    void SetCoinPurchase(const CoinPurchaseData& data, BoolCallback callback = {});
    // `onError` (optional) hears the answers that call no callback: errors other than 409.
    void CheckIfUserExist(kx_VeyraBase* behaviour, const std::string& key, const std::string& value,
                          BoolCallback callback, std::function<void()> onError = {});
    void RecordTime();
    void StopAndSaveTime();
    void SetClanScore(int score);
    void BanComprobation();
    std::string GetUserToken() const;
    std::string GetUserTokenComplete() const;
    void FireUpdateData();
    void SaveData(int score, int kills, int deaths);

  protected:
    void Awake() override;

  private:
    // A signed-in Admin or Moderator joins the game's staff list under their nickname.
    void AddStaffEntry(const LoginUserInfo& info);
};
