// kx_LobbyChat: the lobby chat of the main menu, a client of the chat service (channels with
// history, private conversations, online status) reached through the World's connection
// provider, which adds the account's room ticket and services the client once per frame on
// the main loop. Lines typed after a backslash are commands (lobby_chat_command.h). What other
// players wrote is shown plain, one line per message.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/kx_room_listening.h"
#include "core/kx_scene_instance.h"
#include "platform/chat/chat_client.h"
#include "platform/chat/chat_listener.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/net/client.h"
#include "social/lobby_chat_command.h"

namespace engine {
class Animator;
class GameObject;
}  // namespace engine
namespace engine::ui {
class InputField;
class Text;
class Toggle;
}  // namespace engine::ui

class kx_LobbyChat : public engine::Behaviour,
                     public kx_SceneInstance<kx_LobbyChat>,
                     public chat::ChatListener,
                     private net::ClientListener {
  public:
    std::vector<std::string> ChannelsToJoinOnConnect;
    int HistoryLengthToFetch = 0;
    std::string selectedChannelName;
    bool ShowState = true;
    engine::Handle<engine::GameObject> ChatRoot, ChatButton, ChatPanel, Title;
    engine::Handle<engine::ui::InputField> InputFieldChat;
    engine::Handle<engine::ui::Text> CurrentChannelText, ChannelText, StateText, UserIdText;
    engine::Handle<engine::Animator> ChatAnimator;
    std::map<std::string, engine::Handle<engine::ui::Toggle>> channelToggles;  // channel tabs
    bool isShow = false;
    bool subscribed = false;  // registered for the room service's callbacks
    int TestLength = 2048;
    std::vector<std::uint8_t> testBytes = std::vector<std::uint8_t>(2048);
    // The chat application id of the service settings; empty switches the lobby chat off.
    std::string ChatAppId = "korvo";

    // Posted by "\help", as the chat shows it (per world).
    static std::string& HelpText();

    void Connect(const std::string& version);
    void Disconnect();
    // True only while the client is fully connected.
    bool isConnected() const;
    void OnClickSend();
    // Bound in the scene; acts only while Return or keypad Enter is held.
    void OnEnterSend();
    void SendChatMessage(const std::string& inputLine);
    void ShowChannel(const std::string& channelName);
    void PostHelpToCurrentChannel();
    // Adds `msg` to the selected channel on this side only, from "Bot".
    void AddMessageToSelectedChannel(const std::string& msg);
    void SetShow();

    // The chat client of this component (owned by the connection provider), or none.
    chat::ChatClient* client() const;

    // chat::ChatListener
    void debugReturn(chat::DebugLevel level, const std::string& message) override;
    void onConnected() override;
    void onDisconnected() override;
    void onChatStateChange(chat::ChatState state) override;
    void onGetMessages(const std::string& channelName, const std::vector<std::string>& senders,
                       const std::vector<chat::ChatValue>& messages) override;
    void onPrivateMessage(const std::string& sender, const chat::ChatValue& message,
                          const std::string& channelName) override;
    void onSubscribed(const std::vector<std::string>& channels,
                      const std::vector<bool>& results) override;
    void onUnsubscribed(const std::vector<std::string>& channels) override;
    void onStatusUpdate(const std::string& user, int status, bool gotMessage,
                        const chat::ChatValue& message) override;
    void onUserSubscribed(const std::string&, const std::string&) override {}
    void onUserUnsubscribed(const std::string&, const std::string&) override {}

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

  private:
    engine::Routine firstFrame();
    // The room service went away: the chat follows.
    void onDisconnected(net::DisconnectCause, const std::string&) override;
    void closeClient();
    void runCommand(const LobbyChatCommand& command);

    chat::ChatClient* client_ = nullptr;
    kx_RoomListening listening_;
    std::string shown_;
};
