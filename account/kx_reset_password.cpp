// The forgotten-password screens.
#include "account/kx_reset_password.h"

#include "account/kx_veyra.h"
#include "account/veyra_input_rules.h"

// Runs the two steps of a password reset: the first checks the login name and e-mail and asks the
// controller for a key, the second checks the key and the new password typed twice and sends them
// on. The login name stored by the first step links the two, since the second step takes it from
// there and not from the input field. A failed check shows one message and ends the step before
// anything is sent.
void kx_ResetPassword::SendEmail() {
    kx_Veyra* veyra = Login.get();
    if (!veyra) return;
    const std::string name = VeyraUI::TextOf(UsernameInput);
    const std::string email = VeyraUI::TextOf(EmailInput);
    if (name.empty()) return veyra->SetLogText("Username can't be empty.");
    if (email.empty()) return veyra->SetLogText("Email can't be empty.");
    if (name.size() > VeyraInputRules::kMaxNameLength ||
        email.size() > VeyraInputRules::kMaxEmailLength)
        return veyra->SetLogText(
            "User or email is not found, or they are not of the same account.");
    // Stored only once the checks above have passed, so a rejected attempt leaves the name of an
    // earlier request in place.
    user = name;
    veyra->RequestNewPassword(user, email);
}

void kx_ResetPassword::ChangePassword() {
    kx_Veyra* veyra = Login.get();
    if (!veyra) return;
    const std::string key = VeyraUI::TextOf(KeyInput);
    const std::string pass = VeyraUI::TextOf(NewPassInput);
    const std::string again = VeyraUI::TextOf(ReNewPassInput);
    if (key.empty()) return veyra->SetLogText("Key can't be empty");
    if (pass.empty()) return veyra->SetLogText("New Password is empty");
    if (again.empty()) return veyra->SetLogText("Confirm password is empty");
    // The key is the backend's to judge: it compares it with the one it mailed.
    if (user.empty()) return veyra->SetLogText("Has logged out, please try again");
    if (pass != again) return veyra->SetLogText("New Passwords do not match.");
    if (pass.size() > VeyraInputRules::kMaxPasswordLength)
        return veyra->SetLogText("Password can't be longer than 128 characters.");
    veyra->ResetPassword(user, pass, key);
}
