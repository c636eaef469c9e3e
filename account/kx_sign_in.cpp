// The sign-in form.
#include "account/kx_sign_in.h"

#include "account/kx_data_base_utils.h"
#include "account/kx_veyra.h"
#include "platform/engine/format.h"

// Drives the sign-in form: it refills a remembered login name at start, checks that both fields
// are filled, and hands them to the controller, which sends the request and later calls back to
// show the player's statistics. The name is stored here only under the user-name behaviour; a
// remembered session is saved and restored by the controller, in the same storage slot.
void kx_SignIn::Start() {
    // With the user-name behaviour the form starts with the remembered name.
    if (kx_VeyraDataBase::Instance().rememberMeBehave != RememberMeBehave::RememberUserName) return;
    std::string name = kx_DataBaseUtils::GetRememberCredentials();
    // A value with ':' is a session saved by the controller as type, login and token, so it must
    // not land in the name field.
    if (name.empty() || name.find(':') != std::string::npos) return;
    VeyraUI::SetInput(UserNameInput, name);
    if (auto* t = RememberToggle.get()) t->SetIsOnWithoutNotify(true);
}

void kx_SignIn::SignIn() {
    kx_Veyra* veyra = Login.get();
    if (!veyra || veyra->IsLoadingShown()) return;
    const std::string user = VeyraUI::TextOf(UserNameInput);
    const std::string pass = VeyraUI::TextOf(PasswordInput);
    if (user.empty()) {
        veyra->SetLogText("User name can't be empty, please write your user name");
        return;
    }
    if (pass.empty()) {
        veyra->SetLogText("Password can't be empty, please write your password");
        return;
    }
    if (kx_VeyraDataBase::Instance().rememberMeBehave == RememberMeBehave::RememberUserName &&
        VeyraUI::IsOn(RememberToggle))
        kx_DataBaseUtils::SaveRememberCredentials(user);
    veyra->Login(user, pass);
}

// Dividing by 60.0f keeps the fraction of a minute: 90 seconds reach TimeFormat as 1.5.
void kx_SignIn::ShowStatistics(const LoginUserInfo& u) {
    VeyraUI::SetText(KillStatic, engine::Format("Kills: {0}", u.Kills));
    VeyraUI::SetText(Deathstatic, engine::Format("Deaths: {0}", u.Deaths));
    VeyraUI::SetText(ScoreStatic, engine::Format("Score: {0}", u.Score));
    // The record counts seconds; the display formats minutes.
    VeyraUI::SetText(PlayTimeStatic,
                     "Play Time: " + kx_DataBaseUtils::TimeFormat(u.PlayTime / 60.0f));
    VeyraUI::SetText(CoinsText, engine::Format("Coins: {0}", u.Coins));
    VeyraUI::SetText(ClanNameText, u.Clan.hasClan() ? "Clan: " + u.Clan.Name : "Clan: -");
}

void kx_SignIn::Clear() {
    VeyraUI::SetInput(UserNameInput, "");
    VeyraUI::SetInput(PasswordInput, "");
}
