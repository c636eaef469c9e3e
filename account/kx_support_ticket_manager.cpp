// The operator's ticket list.
#include "account/kx_support_ticket_manager.h"

#include "account/veyra_answers.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

// Lets an operator load the open tickets, pick one and answer it. Loading builds one row per
// ticket, each with its own copy of the ticket and a handle to the manager; pressing a row hands
// it back to the manager, which shows its text and keeps it as the current ticket for the reply.
// Loading and replying share one busy flag, so neither starts while the other waits for its
// answer.
void kx_SupportTicket::GetInfo(const Ticket& ticket, kx_SupportTicketManager& manager) {
    cacheInfo = ticket;
    Manager = engine::Handle<kx_SupportTicketManager>(&manager);
    VeyraUI::SetText(TitleText, ticket.Title);
}

void kx_SupportTicket::Select() {
    if (kx_SupportTicketManager* m = Manager.get()) m->SelectTicket(*this);
}

// Only type 3 is added here; Reply adds its own type after the id and the text. The hash is made
// from the same name the form carries, so the two must change together.
http::Form kx_SupportTicketManager::operatorForm(int type) const {
    http::Form form;
    form.AddField("hash", kx_DataBaseUtils::CreateSecretHash("dev"));
    form.AddField("name", "dev");
    if (type == 3) form.AddField("type", 3);
    return form;
}

void kx_SupportTicketManager::LoadTickets() {
    if (requesting_) return;
    requesting_ = true;
    WebRequest().POST(GetURL(URLType::Support), operatorForm(3), [this](VeyraResult& r) {
        // Released before any early return, or a failed answer would block every later load and
        // reply.
        requesting_ = false;
        if (r.isError()) {
            engine::Log::Error(r.error);
            return;
        }
        std::vector<std::string> skipped;
        const auto tickets = VeyraAnswers::TicketList(r.RawText, &skipped);
        for (const auto& s : skipped) engine::Log::Warning(s);
        // The old rows go only after a good answer, so a failed request leaves the list as it was.
        // A row may already be gone, destroyed after its ticket was answered, hence the check on
        // each handle.
        for (auto& row : rows_)
            if (auto* t = row.get()) engine::Destroy(t->gameObject());
        rows_.clear();
        engine::GameObject* panel = TicketsPanel.get();
        for (const Ticket& ticket : tickets) {
            engine::GameObject* go =
                engine::Instantiate(TicketPrefab, {}, {}, panel ? &panel->transform() : nullptr);
            auto* row = go ? go->GetComponent<kx_SupportTicket>() : nullptr;
            if (!row) {
                engine::Log::Error("The ticket row prefab '" + TicketPrefab +
                                   "' has no kx_SupportTicket.");
                return;
            }
            row->GetInfo(ticket, *this);
            rows_.emplace_back(row);
        }
    });
}

void kx_SupportTicketManager::SelectTicket(kx_SupportTicket& ticket) {
    CurrentTicket = engine::Handle<kx_SupportTicket>(&ticket);
    VeyraUI::SetText(MessageText, ticket.cacheInfo.Message);
    VeyraUI::SetText(TitleText, ticket.cacheInfo.Title);
    VeyraUI::SetText(NameText, ticket.cacheInfo.User);
    VeyraUI::SetInput(ReplyInput, "Reply...");
}

void kx_SupportTicketManager::Reply() {
    kx_SupportTicket* ticket = CurrentTicket.get();
    const std::string reply = VeyraUI::TextOf(ReplyInput);
    // An empty reply, no selected ticket or a request still under way ends the call without a
    // message.
    if (!ticket || reply.empty() || requesting_) return;
    http::Form form = operatorForm(4);
    form.AddField("id", ticket->cacheInfo.ID);
    form.AddField("reply", kx_DataBaseUtils::SanitazeString(reply));
    form.AddField("type", 4);
    requesting_ = true;
    WebRequest().POST(GetURL(URLType::Support), form, [this](VeyraResult& r) {
        requesting_ = false;
        if (r.isError()) {
            engine::Log::Error(r.error);
            return;
        }
        // Without "success" in the answer the row and the typed reply stay, so the operator can
        // send it again.
        if (r.RawText.find("success") == std::string::npos) {
            engine::Log::Warning(r.RawText);
            return;
        }
        // The row's entry in rows_ is left behind; LoadTickets checks each handle before it uses
        // it and then clears the list.
        if (kx_SupportTicket* done = CurrentTicket.get()) engine::Destroy(done->gameObject());
        CurrentTicket.reset();
        VeyraUI::SetInput(ReplyInput, "");
        VeyraUI::SetText(MessageText, "");
        VeyraUI::SetText(TitleText, "");
        VeyraUI::SetText(NameText, "");
    });
}
