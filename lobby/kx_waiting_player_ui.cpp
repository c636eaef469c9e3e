// One waiting-room row: name, master and ready marks, the master's kick button.
#include "lobby/kx_waiting_player_ui.h"

#include "core/kx_nexo_network.h"
#include "lobby/lobby_texts.h"
#include "lobby/shown_name.h"

void kx_WaitingPlayerUI::Awake() {
    engine::Handle<kx_WaitingPlayerUI> self(this);
    if (auto* button = KickButton.get())
        button->onClick.AddListener([self] {
            if (auto* row = self.get()) row->Kick();
        });
}

void kx_WaitingPlayerUI::Set(const net::Player& player, bool ready, bool isMaster, bool canKick) {
    actorNumber = player.actorNumber;
    if (playerName != player.nickName || !NameText || NameText->text().empty()) {
        playerName = player.nickName;
        if (auto* text = NameText.get()) text->setText(kx_ShownName::Plain(playerName));
    }
    if (auto* master = MasterUI.get(); master && master->activeSelf() != isMaster)
        master->SetActive(isMaster);
    if (auto* kick = KickButton.get(); kick && kick->gameObject().activeSelf() != canKick)
        kick->gameObject().SetActive(canKick);
    ready_ = !ready;  // so that SetReady writes the marks
    SetReady(ready);
}

void kx_WaitingPlayerUI::SetReady(bool ready) {
    if (ready == ready_) return;
    ready_ = ready;
    if (auto* mark = ReadyUI.get()) mark->SetActive(ready);
    if (auto* text = ReadyText.get()) text->setText(ready ? kx_LobbyTexts::Ready : "");
}

// The master removes a player through the kick event, which the kicked client obeys only
// from the master client.
void kx_WaitingPlayerUI::Kick() {
    const net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->isMasterClient() || !c->room()) return;
    if (const net::Player* target = c->room()->player(actorNumber))
        kx_NexoNetwork::KickPlayer(*target);
}
