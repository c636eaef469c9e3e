// The operator's side of the support tickets, in the administration scene: list the open
// tickets, select one, answer it.
#pragma once

#include <string>
#include <vector>

#include "account/kx_support_ticket.h"
#include "account/kx_veyra_base.h"

class kx_SupportTicketManager : public kx_VeyraBase {
  public:
    std::string TicketPrefab = "SupportTicketRow";  // a prefab carrying a kx_SupportTicket
    VeyraUI::ObjectRef TicketsPanel;
    VeyraUI::TextRef MessageText, TitleText, NameText;
    VeyraUI::InputRef ReplyInput;
    engine::Handle<kx_SupportTicket> CurrentTicket;

    void LoadTickets();
    void SelectTicket(kx_SupportTicket& ticket);
    void Reply();
    const std::vector<engine::Handle<kx_SupportTicket>>& rows() const { return rows_; }

  private:
    http::Form operatorForm(int type) const;
    std::vector<engine::Handle<kx_SupportTicket>> rows_;
    bool requesting_ = false;
};
