// The registration form.
#include "account/kx_sign_up.h"

#include "account/kx_veyra.h"
#include "account/veyra_input_rules.h"
#include "platform/engine/format.h"

namespace R = VeyraInputRules;

// Filters the login name while it is typed, then checks the whole registration form and passes it
// to the controller. The checks run in a fixed order and stop at the first broken rule, whose
// message is shown; an empty result is what lets the form be sent. Limits such as the minimum
// password length and the need for an e-mail come from the shared settings, so they are read anew
// at each check.
void kx_SignUp::Start() {
    // The login-name field keeps letters, digits and spaces only, while the player types.
    if (auto* field = UserNameInput.get()) {
        // The listener belongs to the field it captures, so the raw pointer serves as long as the
        // field can raise the event. Writing back without notifying keeps the correction from
        // calling this listener again.
        field->onValueChanged.AddListener([field](const std::string& text) {
            std::string kept = R::LoginNameTyping(text);
            if (kept != text) field->SetTextWithoutNotify(kept);
        });
    }
}

std::string kx_SignUp::Check() const {
    const kx_VeyraDataBase& s = kx_VeyraDataBase::Instance();
    const std::string login = VeyraUI::TextOf(UserNameInput);
    const std::string nick = VeyraUI::TextOf(NickNameInput);
    const std::string pass = VeyraUI::TextOf(PasswordInput);
    const std::string repass = VeyraUI::TextOf(RePasswordInput);
    const std::string email = VeyraUI::TextOf(EmailInput);
    if (login.empty()) return "Login name is empty";
    if (nick.empty()) return "Nick name is empty";
    if (pass.empty()) return "Password is empty";
    if (repass.empty()) return "Re-password is empty";
    // Lengths are capped before any pattern runs.
    if (login.size() > R::kMaxNameLength) return "Login name can't be longer than 32 characters.";
    if (nick.size() > R::kMaxNameLength) return std::string(R::kNickTooLong);
    if (pass.size() > R::kMaxPasswordLength || repass.size() > R::kMaxPasswordLength)
        return "Password can't be longer than 128 characters.";
    // The e-mail is looked at only when verification is required; otherwise whatever was typed is
    // accepted here, and SinUp sends "none" in its place.
    if (s.RequiredEmailVerification) {
        if (email.empty()) return "Email is empty";
        if (!R::IsEmail(email)) return "The given email is not a email format.";
    }
    // The cast can't overflow, because the length was capped above. With a minimum of 6, five
    // bytes are refused and six pass.
    if (static_cast<int>(pass.size()) < s.MinPasswordLenght)
        return engine::Format("your password must be at least <b>{0}</b> characters",
                              s.MinPasswordLenght);
    if (pass != repass) return "Passwords doesn't match.";
    if (login.size() < 3) return "Login name need have at least 3 or more characters length.";
    if (!R::IsUserName(login)) return "Login Name contain not allowed characters.";
    static constexpr R::NickNameTexts kTexts{
        "Nick name is empty", "", "Nick Name contain not allowed characters.",
        "Your nick name is or contain an word that is not allowed."};
    // The last argument is the staff flag, which the profile window sets for admins and
    // moderators; someone registering is never staff.
    if (auto why = R::CheckNickName(nick, kTexts, false); !why.empty()) return why;
    if (nick == login) return "Nick name can't be same as Login Name.";
    return {};
}

void kx_SignUp::SignUp() {
    kx_Veyra* veyra = Login.get();
    if (!veyra) return;
    if (auto why = Check(); !why.empty()) {
        veyra->SetLogText(why);
        return;
    }
    veyra->SinUp(VeyraUI::TextOf(UserNameInput), VeyraUI::TextOf(NickNameInput),
                 VeyraUI::TextOf(PasswordInput), VeyraUI::TextOf(EmailInput));
}
