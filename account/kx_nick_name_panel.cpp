// The nickname panel.
#include "account/kx_nick_name_panel.h"

#include "account/veyra_input_rules.h"

// Hands the typed nickname to onSet only when CheckNickName finds no objection; otherwise its
// reason goes to the description text and onSet is not called, so the user can try again.
void kx_NickNamePanel::Set() {
    static constexpr VeyraInputRules::NickNameTexts kTexts{
        "Nickname is empty.", "Nick name need to have at least 3 or more characters length.",
        "Nick Name contain not allowed characters.", "Nick Name contain not allowed words"};
    const std::string nick = VeyraUI::TextOf(NickNameInput);
    if (auto why = VeyraInputRules::CheckNickName(nick, kTexts, false); !why.empty()) {
        VeyraUI::SetText(descriptionText, why);
        return;
    }
    if (onSet) onSet(nick);
}
