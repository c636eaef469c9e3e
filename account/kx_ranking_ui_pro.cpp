// Ranking rows.
#include "account/kx_ranking_ui_pro.h"

#include <charconv>

namespace Korvo::Veyra {
namespace {
// Fills one ranking row from a player record and a rank: the numbers go through one formatting
// helper, and moderators and admins get a tag and a colour on their nickname.
void setNumber(const VeyraUI::TextRef& text, int value) {
    // A 32-bit int needs at most 11 characters, as in -2147483648, so to_chars can't run out of
    // room. It writes no terminator, which is why the view below carries its length.
    char buf[16];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    VeyraUI::SetText(text, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}
}  // namespace

void kx_RankingUIPro::SetInfo(const LoginUserInfo& user, int rank) {
    setNumber(RankText, rank);
    setNumber(ScoreText, user.Score);
    setNumber(KillsText, user.Kills);
    setNumber(DeathsText, user.Deaths);
    engine::ui::Text* name = PlayerNameText.get();
    if (!name) return;
    // Only the nickname is shown: the backend sends no login names to other players.
    if (user.UserStatus == LoginUserInfo::Status::Moderator) {
        name->setText(user.NickName + " [Moderator]");
        name->color = ModColor;
    } else if (user.UserStatus == LoginUserInfo::Status::Admin) {
        name->setText(user.NickName + " [Admin]");
        name->color = AdminColor;
    } else {
        name->setText(user.NickName);
    }
}

}  // namespace Korvo::Veyra
