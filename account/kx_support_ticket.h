// One row of the operator's ticket list: the ticket's title, selected by a press.
#pragma once

#include "account/ticket.h"
#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_SupportTicketManager;

class kx_SupportTicket : public engine::Behaviour {
  public:
    VeyraUI::TextRef TitleText;
    Ticket cacheInfo;
    engine::Handle<kx_SupportTicketManager> Manager;

    void GetInfo(const Ticket& ticket, kx_SupportTicketManager& manager);
    void Select();
};
