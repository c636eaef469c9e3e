// The ranking window: fetches the best players and builds one row each, in rank order.
#pragma once

#include <string>
#include <vector>

#include "account/kx_ranking_ui_pro.h"
#include "account/kx_veyra_base.h"

class kx_RankingPro : public kx_VeyraBase {
  public:
    bool FetchOnStart = true;
    int Top = 100;
    VeyraUI::ObjectRef Content;
    std::string RankingUIPrefab = "RankingRow";  // a prefab carrying a kx_RankingUIPro
    VeyraUI::ObjectRef RankingPanel;
    std::vector<engine::Handle<Korvo::Veyra::kx_RankingUIPro>> currentList;
    bool Requesting = false;

    void Open();
    void Refresh();
    // Reads a ranking answer and rebuilds the rows (what an answer to the fetch does).
    void Apply(std::string_view body);

  protected:
    void Start() override;

  private:
    void fetch();
    void clearRows();
    std::vector<LoginUserInfo> entries_;
};
