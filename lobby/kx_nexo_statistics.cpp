// The statistics panel: its refresh, the random flicker and the ping display.
#include "lobby/kx_nexo_statistics.h"

#include <algorithm>

#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "lobby/kx_lobby.h"
#include "platform/engine/format.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/net/views/network_service.h"

// Keeps a lobby panel current: once enabled it refreshes immediately and then every UpdateEach
// seconds until it is disabled. A refresh sets the ping text, colour and fill straight away, then
// starts a coroutine that fills four count fields with random values each frame and ends with the
// client's own figures. show() prints those fields in both phases. Connection events only switch
// the root object on or off.
float kx_NexoStatistics::PingFill(int pingMs) {
    // Integer division gives one step per full 5 ms: 4 ms still fills 1.0, 250 ms makes 50 steps
    // and fills 0.5. A negative ping counts as 0, and the clamp holds 0 above 500 ms.
    const int steps = std::max(0, pingMs) * 100 / 500;
    return std::clamp(1.0f - 0.01f * static_cast<float>(steps), 0.0f, 1.0f);
}

engine::Color kx_NexoStatistics::PingColor(int pingMs) {
    if (pingMs < 151) return engine::Color::green();
    if (pingMs < 225) return engine::Color::yellow();
    return engine::Color::red();
}

namespace {
bool wanted() {
    const kx_Lobby* lobby = kx_Lobby::Instance();
    // Without a lobby object there is no setting to consult, so the panel counts as wanted.
    return !lobby || lobby->ShowNexoStatistics;
}
}  // namespace

void kx_NexoStatistics::Start() {
    const net::Client* c = kx_NexoNetwork::NexoClient();
    if (auto* root = RootUI.get()) root->SetActive(wanted() && c && c->isConnected());
}

void kx_NexoStatistics::OnEnable() {
    listening_.start(*this);
    Refresh();
    InvokeRepeating(
        "Refresh", [this] { Refresh(); }, UpdateEach, UpdateEach);
}

void kx_NexoStatistics::OnDisable() {
    CancelInvoke("Refresh");
    StopCoroutine(routine_);
    listening_.stop();
}

void kx_NexoStatistics::onConnectedToMaster() {
    if (auto* root = RootUI.get()) root->SetActive(wanted());
}

void kx_NexoStatistics::onDisconnected(net::DisconnectCause, const std::string&) {
    if (auto* root = RootUI.get()) root->SetActive(false);
}

void kx_NexoStatistics::Refresh() {
    // Ends a flicker still running, so two coroutines never write the same counts. RandomTime must
    // therefore stay below UpdateEach, or each refresh would cut the flicker off before the real
    // numbers; with 1 and 5 they stand for about 4 seconds.
    StopCoroutine(routine_);
    routine_ = StartCoroutine(counters());
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const int ping = c ? c->ping() : 0;
    if (auto* image = PingImage.get()) {
        image->color = PingColor(ping);
        image->setFillAmount(PingFill(ping));
    }
    if (auto* text = PingText.get()) text->setText(std::to_string(ping));
}

void kx_NexoStatistics::show() {
    auto put = [](const engine::Handle<engine::ui::Text>& text, std::string_view format, int n) {
        if (auto* t = text.get()) t->setText(engine::Format(format, n));
    };
    put(AllRoomText, kx_GameTexts::RoomsCreated, AllRooms);
    put(AllPlayerText, kx_GameTexts::PlayersOnline, AllPlayers);
    put(AllPlayerInRoomText, kx_GameTexts::PlayersPlaying, AllPlayerInRoom);
    put(AllPlayerInLobbyText, kx_GameTexts::PlayersInLobby, AllPlayerInLobby);
}

engine::Routine kx_NexoStatistics::counters() {
    Started = true;
    GetTime = RandomTime;
    while (GetTime > 0.0f) {
        GetTime -= engine::Time::deltaTime();
        AllRooms = engine::Random::Range(0, 999);
        AllPlayers = engine::Random::Range(0, 999);
        AllPlayerInRoom = engine::Random::Range(0, 999);
        AllPlayerInLobby = engine::Random::Range(0, 999);
        show();
        co_await engine::NextFrame{};
    }
    // Read after the flicker, so the figures are the client's current ones and not those from the
    // start of the refresh.
    if (const net::Client* c = kx_NexoNetwork::NexoClient()) {
        const net::LobbyStats& stats = c->lobbyStats();
        AllRooms = stats.rooms;
        AllPlayers = stats.players;
        AllPlayerInRoom = stats.playersInRooms;
        AllPlayerInLobby = stats.playersInLobby;
    }
    show();
}
