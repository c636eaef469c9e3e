// One row of the ranking: rank, nickname with the staff tag, score, kills and deaths.
#pragma once

#include "account/login_user_info.h"
#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

namespace Korvo::Veyra {

class kx_RankingUIPro : public engine::Behaviour {
  public:
    engine::Color AdminColor = engine::Color::red();
    engine::Color ModColor = engine::Color::blue();
    VeyraUI::TextRef RankText, PlayerNameText, ScoreText, KillsText, DeathsText;

    void SetInfo(const LoginUserInfo& user, int rank);
};

}  // namespace Korvo::Veyra
