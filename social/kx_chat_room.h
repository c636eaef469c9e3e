// kx_ChatRoom: the in-match chat of a map scene. A short list of lines over the play view
// that shows for a while after each message and fades out; a key opens the input for a
// message to the whole room (T) or to the sender's team (Y), Return sends it. Messages are
// raised event 105 through the network facade; the sender shown is the one the server
// stamped, and team talk goes only to the sender's team. While the input is open the
// world's kx_GameData::isChating is set, which keeps the player's movement, look, fire and
// weapon input away.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "input/touch_links.h"
#include "match/match_links.h"
#include "platform/engine/handle.h"
#include "platform/engine/input.h"
#include "platform/net/client_types.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class InputField;
class Text;
}  // namespace engine::ui

class kx_ChatRoom : public kx_Behaviour,
                    public kx_SceneInstance<kx_ChatRoom>,
                    private IMatchChat,
                    private ITouchChat {
  public:
    enum class MessageTarget : std::int32_t { All = 0, Team = 1 };

    engine::KeyCode globalChatKey = engine::KeyCode::T;
    engine::KeyCode teamChatKey = engine::KeyCode::Y;
    int messageBufferLenght = 7;  // most lines kept and shown
    MessageTarget messageTarget = MessageTarget::All;
    engine::Handle<engine::GameObject> chatUIRoot;
    engine::Handle<engine::ui::InputField> chatInputField;
    engine::Handle<engine::ui::Text> chatText;
    // Seconds the lines stay after a message, and the fades in and out (unscaled time).
    float showSeconds = 5.0f;
    float fadeInSeconds = 0.3f;
    float fadeOutSeconds = 2.0f;

    bool CanUseTheChat() const { return canUseTheChat_; }
    void SetCanUseTheChat(bool can) { canUseTheChat_ = can; }
    bool isChating() const { return isChating_; }

    // Opens the input, or sends what it holds and closes it (also the touch chat button).
    void OnSubmit() override;
    // Sends `txt` to the room (or the sender's team) when connected and allowed.
    void SetChat(const std::string& txt);
    // Handler of event 105; the stamp names the sender.
    void OnNetworkMessageReceived(const net::NetTable& data, const net::MessageInfo& info);
    // Appends a line without sending or redrawing (the next redraw shows it).
    void AddChatLocally(std::string_view newLine);
    void Refresh();
    void HideChat();

    // The lines kept, oldest first.
    std::size_t MessageCount() const { return count_; }
    const std::string& Message(std::size_t i) const;
    // Messages dropped because they named a sender other than the stamped one, or could
    // not be read (missing keys, wrong types, a target outside the enumeration).
    std::uint64_t ForgedDropped = 0;
    std::uint64_t UnreadableDropped = 0;
    std::uint64_t ReceivedMessages = 0;  // every event 105 that reached this client

    void OnUpdate() override;

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void AppendLine(std::string_view line) override { AddChatLocally(line); }
    void setChating(bool on);
    void showLines();
    // Appends to the ring, reusing the room of the line it replaces.
    std::string& nextSlot();

    bool canUseTheChat_ = true;
    bool isChating_ = false;
    std::vector<std::string> ring_;  // messageBufferLenght slots, reused
    std::size_t head_ = 0;           // slot of the oldest line
    std::size_t count_ = 0;
    std::string shown_;  // what chatText is set to, rebuilt in place
    std::vector<net::ActorNumber> team_;
};
