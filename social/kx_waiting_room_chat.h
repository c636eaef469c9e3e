// kx_WaitingRoomChat: the chat panel of the waiting room. A text that grows while the panel
// is enabled; names coloured by team in team modes. Messages are raised event 105 with
// {"chat", "player"}, heard on the room service's raw event stream; the player shown is the
// one the server stamped.
#pragma once

#include <cstdint>
#include <string>

#include "core/kx_nexo_helper.h"
#include "core/kx_room_listening.h"
#include "platform/engine/handle.h"
#include "platform/net/client.h"

namespace engine::ui {
class InputField;
class Text;
}  // namespace engine::ui

class kx_WaitingRoomChat : public kx_NexoHelper, private net::ClientListener {
  public:
    engine::Handle<engine::ui::Text> ChatText;
    engine::Handle<engine::ui::InputField> chatInput;
    std::string team1Color = "0000FFFF";  // eight hexadecimal digits, alpha last
    std::string team2Color = "00FF00FF";

    // Send options of the chat: every player of the room, the sender included (per world).
    static net::RaiseEventOptions& EventsAll();

    void SendMessage(engine::ui::InputField* field);
    void OnChatReceive(const net::NetTable& data, const net::MessageInfo& info);
    void AddChat(const std::string& txt);

    // Messages dropped: a "player" other than the stamped sender, or an unreadable payload.
    std::uint64_t ForgedDropped = 0;
    std::uint64_t UnreadableDropped = 0;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void onEvent(const net::EventData& e) override;
    kx_RoomListening listening_;
    std::string line_;
};
