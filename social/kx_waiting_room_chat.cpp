// The waiting room's chat: sending, the stamped receipt and the team colours.
#include "social/kx_waiting_room_chat.h"

#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/color_utility.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world_local.h"
#include "social/chat_text.h"

namespace {
// Sends what the player types as a room event and turns incoming chat events into lines of one
// growing text. Sending does not write to the panel; the player's own message comes back as an
// event like the others. An incoming event passes from onEvent, which checks its code and shape,
// to OnChatReceive, which checks the claimed sender and builds the line, and then to AddChat. The
// panel listens between OnEnable and OnDisable.
constexpr std::string_view kChatKey = "chat";
constexpr std::string_view kPlayerKey = "player";

engine::WorldLocal<net::RaiseEventOptions> s_eventsAll;
}  // namespace

net::RaiseEventOptions& kx_WaitingRoomChat::EventsAll() { return *s_eventsAll; }

void kx_WaitingRoomChat::OnEnable() {
    if (auto* t = ChatText.get()) t->setText("");
    // Filled on enabling, before the player can send, because SendMessage passes these options to
    // raiseEvent.
    EventsAll() = kx_NexoNetwork::EventsAll();
    listening_.start(*this);
    // Without cached game data the colours keep their current values, at first the defaults from
    // the header.
    if (kx_GameData::isDataCached())
        if (const kx_GameData* data = kx_GameData::Instance()) {
            team1Color = engine::ColorUtility::ToHtmlStringRGBA(data->Team1Color);
            team2Color = engine::ColorUtility::ToHtmlStringRGBA(data->Team2Color);
        }
}

void kx_WaitingRoomChat::OnDisable() { listening_.stop(); }

void kx_WaitingRoomChat::Update() {
    engine::ui::InputField* field = chatInput.get();
    if (!field) return;
    if (!engine::Input::GetKey(engine::KeyCode::Return) &&
        !engine::Input::GetKey(engine::KeyCode::KeypadEnter))
        return;
    // SendMessage empties the field, so a key still held in the next frame finds no text to send.
    // A focused but empty field does get through here and is turned away there.
    if (field->isFocused() || !field->text().empty()) SendMessage(field);
}

void kx_WaitingRoomChat::SendMessage(engine::ui::InputField* field) {
    net::Client* c = listening_.client();
    if (!field || !c || !c->inRoom() || field->text().empty()) return;
    net::NetTable payload{{std::string(kChatKey), field->text()},
                          {std::string(kPlayerKey), net::PlayerRef{c->localActor()}}};
    c->raiseEvent(PropertiesKeys::ChatEvent, net::NetValue(std::move(payload)), EventsAll(), true);
    field->setText("");
}

void kx_WaitingRoomChat::onEvent(const net::EventData& e) {
    if (e.code != PropertiesKeys::ChatEvent) return;
    // Null when the payload holds another type; such an event is counted and logged, not shown.
    const auto* table = e.payload.get<net::NetTable>();
    if (!table) {
        ++UnreadableDropped;
        engine::Log::Warning("Waiting-room chat from actor " + std::to_string(e.info.sender) +
                             " dropped: the payload is not a key/value table");
        return;
    }
    OnChatReceive(*table, e.info);
}

void kx_WaitingRoomChat::OnChatReceive(const net::NetTable& data, const net::MessageInfo& info) {
    const net::NetValue* chat = net::find(data, kChatKey);
    const net::NetValue* player = net::find(data, kPlayerKey);
    const std::string* text = chat ? chat->get<std::string>() : nullptr;
    const net::PlayerRef* ref = player ? player->get<net::PlayerRef>() : nullptr;
    if (!text || !ref) {
        ++UnreadableDropped;
        engine::Log::Warning("Waiting-room chat from actor " + std::to_string(info.sender) +
                             " dropped: missing or malformed \"chat\" or \"player\"");
        return;
    }
    // The payload is written by the sending client, while info.sender is stamped by the server. A
    // message stamped 3 that names actor 5 is dropped, so nobody can speak under another player's
    // name.
    if (ref->actor != info.sender) {
        ++ForgedDropped;
        engine::Log::Warning("Waiting-room chat from actor " + std::to_string(info.sender) +
                             " claims to be from actor " + std::to_string(ref->actor) +
                             ": dropped");
        return;
    }
    const net::Room* room = CurrentRoom();
    const net::Player* from = room ? room->player(info.sender) : nullptr;
    if (!from) return;  // gone before its message arrived

    // NickNameAndRole, with both parts as another player wrote them shown plain.
    std::string name;
    if (const net::NetValue* role = net::find(from->customProperties, PropertiesKeys::UserRole)) {
        name += "<b>";
        AppendChatName(name, role->asString());
        name += "</b> ";
    }
    AppendChatName(name, from->nickName);
    line_.clear();
    // In team modes the name, role included, is wrapped in a colour tag:
    // "<color=#0000FFFF><b>role</b> nick</color>: text" for Team1. A sender on no team gets the
    // second colour too.
    if (!isOneTeamModeUpdate()) {
        const bool first = kx_ExtensionsNet::GetPlayerTeam(from) == Team::Team1;
        line_ += "<color=#";
        line_ += first ? team1Color : team2Color;
        line_ += ">";
        line_ += name;
        line_ += "</color>: ";
    } else {
        line_ += name;
        line_ += ": ";
    }
    AppendChatMessage(line_, *text);
    AddChat(line_);
}

// The line break goes in front of each line, so the first message after enabling follows an empty
// line.
void kx_WaitingRoomChat::AddChat(const std::string& txt) {
    engine::ui::Text* t = ChatText.get();
    if (!t) return;
    std::string grown = t->text();
    grown += "\n";
    grown += txt;
    t->setText(grown);
}
