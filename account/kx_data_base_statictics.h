// The backend figures of the administration scene: accounts, recent players, bans and the
// total play time.
#pragma once

#include "account/kx_veyra_base.h"
#include "account/veyra_ui.h"

class kx_DataBaseStatictics : public kx_VeyraBase {
  public:
    VeyraUI::TextRef PlayersCountText;
    VeyraUI::TextRef BanPlayersCountText;
    VeyraUI::TextRef LastPlayersCountText;
    VeyraUI::TextRef GamePlayTimeText;

    void GetDataBaseStats();

  protected:
    void Start() override { GetDataBaseStats(); }
};
