// The password change window.
#include "account/kx_change_password.h"

#include "account/kx_veyra.h"
#include "account/veyra_input_rules.h"

// Checks the three password fields and hands the current and the new password to
// kx_Veyra::ChangePassword. The tests form one chain, so only the first broken rule is shown, and
// empty fields are reported before anything is compared. Nothing is sent while a rule is broken or
// the Login handle is empty.
void kx_ChangePassword::Change() {
    kx_Veyra* veyra = Login.get();
    if (!veyra) return;
    const std::string pass = VeyraUI::TextOf(PasswordInput);
    const std::string next = VeyraUI::TextOf(NewPasswordInput);
    const std::string confirm = VeyraUI::TextOf(ConfirmPasswordInput);
    const char* why = nullptr;
    if (pass.empty())
        why = "Password is empty";
    else if (next.empty())
        why = "New Password is empty";
    else if (confirm.empty())
        why = "Confirm password is empty";
    else if (next.size() > VeyraInputRules::kMaxPasswordLength)
        why = "Password can't be longer than 128 characters.";
    else if (next != confirm)
        why = "New Passwords do not match.";
    else if (next == pass)
        why = "New password can't be the same as the current.";
    if (why) {
        veyra->SetLogText(why);
        return;
    }
    veyra->ChangePassword(pass, next);
}
