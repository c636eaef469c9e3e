// The lobby chat: start-up, connecting through the provider, the listener, the tabs, sending
// and the command table.
//
// [SECTION] life cycle   [SECTION] connection   [SECTION] listener   [SECTION] sending
#include "social/kx_lobby_chat.h"

#include <algorithm>
#include <cctype>

#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/animator.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/world_local.h"
#include "social/chat_text.h"

namespace {

// Opens with a line break because PostHelpToCurrentChannel puts it straight after the text already
// on the panel.
constexpr std::string_view kHelpText =
    "\n"
    "    -- HELP --\n"
    "To subscribe to channel(s):\n"
    "\t<color=#E07B00>\\subscribe</color> <color=green><list of channelnames></color>\n"
    "\tor\n"
    "\t<color=#E07B00>\\s</color> <color=green><list of channelnames></color>\n"
    "\n"
    "To leave channel(s):\n"
    "\t<color=#E07B00>\\unsubscribe</color> <color=green><list of channelnames></color>\n"
    "\tor\n"
    "\t<color=#E07B00>\\u</color> <color=green><list of channelnames></color>\n"
    "\n"
    "To switch the active channel\n"
    "\t<color=#E07B00>\\join</color> <color=green><channelname></color>\n"
    "\tor\n"
    "\t<color=#E07B00>\\j</color> <color=green><channelname></color>\n"
    "\n"
    "To send a private message:\n"
    "\t\\<color=#E07B00>msg</color> <color=green><username></color> "
    "<color=green><message></color>\n"
    "\n"
    "To change status:\n"
    "\t\\<color=#E07B00>state</color> <color=green><stateIndex></color> "
    "<color=green><message></color>\n"
    "<color=green>0</color> = Offline <color=green>1</color> = Invisible "
    "<color=green>2</color> = Online <color=green>3</color> = Away \n"
    "<color=green>4</color> = Do not disturb <color=green>5</color> = Looking For Group "
    "<color=green>6</color> = Playing\n"
    "\n"
    "To clear the current chat tab (private chats get closed):\n"
    "\t<color=#E07B00>\\clear</color>";

// Gives each world its own copy of the constant. HelpText() hands out a reference that can be
// written to, so a text changed in one world leaves the others as they were.
struct HelpHolder {
    std::string text{kHelpText};
};
engine::WorldLocal<HelpHolder> s_help;

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values, which bytes above 127 become where char is signed.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An empty handle is skipped here and in setActive, so callers can use scene objects that are not
// set or already gone.
void setText(const engine::Handle<engine::ui::Text>& t, std::string_view text) {
    if (auto* x = t.get()) x->setText(text);
}

void setActive(const engine::Handle<engine::GameObject>& o, bool on) {
    if (auto* x = o.get()) x->SetActive(on);
}

bool enterHeld() {
    return engine::Input::GetKey(engine::KeyCode::Return) ||
           engine::Input::GetKey(engine::KeyCode::KeypadEnter);
}

}  // namespace

std::string& kx_LobbyChat::HelpText() { return s_help->text; }

// [SECTION] life cycle
void kx_LobbyChat::Awake() { ClaimInstance(*this); }

void kx_LobbyChat::Start() { StartCoroutine(firstFrame()); }

// Decides whether the chat runs at all. The panel and the button start hidden and are only turned
// on by onConnected. The component switches itself off when there is no application id or, once
// the game data is cached, when that data doesn't want the lobby chat.
engine::Routine kx_LobbyChat::firstFrame() {
    setText(UserIdText, "");
    setText(StateText, "");
    if (auto* t = UserIdText.get()) t->gameObject().SetActive(true);
    if (auto* t = StateText.get()) t->gameObject().SetActive(true);
    setActive(Title, true);
    setActive(ChatPanel, false);
    setActive(ChatButton, false);
    // Checked before the wait, because without an id the game data can't change the outcome.
    if (ChatAppId.empty()) {
        setActive(ChatRoot, false);
        setEnabled(false);
        co_return;
    }
    while (!kx_GameData::isDataCached()) co_await engine::NextFrame{};
    const kx_GameData* data = kx_GameData::Instance();
    if (data && data->UseLobbyChat) {
        // From here on a lost room connection reaches the private onDisconnected, which closes the
        // chat too.
        listening_.start(*this);
        subscribed = true;
    } else {
        setActive(ChatRoot, false);
        setEnabled(false);
    }
}

void kx_LobbyChat::Update() {
    // Compares first, so SetActive runs only when ShowState has changed and not in every frame.
    if (auto* t = StateText.get(); t && t->gameObject().activeSelf() != ShowState)
        t->gameObject().SetActive(ShowState);
}

void kx_LobbyChat::OnDestroy() {
    // The connection provider owns the client, so the connection doesn't end just because this
    // component goes; it has to be closed here.
    closeClient();
    listening_.stop();
    ReleaseInstance(*this);
}

void kx_LobbyChat::OnApplicationQuit() { closeClient(); }

// [SECTION] connection
chat::ChatClient* kx_LobbyChat::client() const {
    // The provider may have made another client since (for another listener).
    if (!client_ || connections::ConnectionProvider::Of(world()).chatClient() != client_)
        return nullptr;
    // Up to the comparison above client_ may point to a client that no longer exists, so it is
    // only compared and not followed. The other methods get their client through this one for that
    // reason and must cope with null.
    return client_;
}

bool kx_LobbyChat::isConnected() const {
    chat::ChatClient* c = client();
    return c && c->canChat();
}

// Starts a connection only from rest: a client in any state but Disconnected makes this a no-op,
// so repeated calls don't open a second one. The nickname is read once, here, so it must be set on
// the room client before the call.
void kx_LobbyChat::Connect(const std::string& version) {
    if (ChatAppId.empty()) return;
    if (chat::ChatClient* c = client(); c && c->state() != chat::ChatState::Disconnected) return;
    net::Client* room = kx_NexoNetwork::NexoClient();
    if (!room) return;
    // The user id is the room service's nickname; with a ticket the service checks it.
    client_ = &connections::ConnectionProvider::Of(world()).chat(*this, ChatAppId, version,
                                                                 room->nickname());
}

void kx_LobbyChat::Disconnect() {
    // A client that is already closing is left alone, so it isn't asked twice.
    if (chat::ChatClient* c = client(); c && c->state() != chat::ChatState::Disconnected &&
                                        c->state() != chat::ChatState::Disconnecting)
        c->disconnect(chat::DisconnectCause::ClientRequest);
    // The flag drops together with the registration, so a second call passes over this block.
    if (isEnabled() && subscribed) {
        listening_.stop();
        subscribed = false;
    }
}

// Unlike Disconnect it leaves the room callbacks alone and doesn't look at the client's state; it
// serves the end of the component and of the application.
void kx_LobbyChat::closeClient() {
    if (chat::ChatClient* c = client()) c->disconnect(chat::DisconnectCause::ClientRequest);
}

// The overload with arguments comes from the room service and closes the chat. The one without
// arguments comes from the chat service and only writes to the log.
void kx_LobbyChat::onDisconnected(net::DisconnectCause, const std::string&) { Disconnect(); }

// [SECTION] listener
void kx_LobbyChat::debugReturn(chat::DebugLevel level, const std::string& message) {
    if (level == chat::DebugLevel::Error)
        engine::Log::Error(message);
    else if (level == chat::DebugLevel::Warning)
        engine::Log::Warning(message);
    else
        engine::Log::Info(message);
}

void kx_LobbyChat::onChatStateChange(chat::ChatState state) {
    setText(StateText, chat::toString(state));
}

void kx_LobbyChat::onConnected() {
    chat::ChatClient* c = client();
    if (!c) return;
    // The answer comes later through onSubscribed, which then brings the first channel on view.
    if (!ChannelsToJoinOnConnect.empty())
        c->subscribe(ChannelsToJoinOnConnect, HistoryLengthToFetch);
    std::string who = "Connected as ";
    // The user id is the player's nickname, so it goes through the same name helper as the senders
    // in ShowChannel.
    AppendChatName(who, c->userId());
    setText(UserIdText, who);
    setActive(ChatPanel, true);
    c->setOnlineStatus(chat::status::kOnline);
    // Shows the name chosen beforehand until ShowChannel puts a joined channel in its place.
    setText(ChannelText, upper(selectedChannelName));
    const kx_GameData* data = kx_GameData::Instance();
    if (data && data->UseLobbyChat) setActive(ChatButton, true);
    c->setOnlineStatus(chat::status::kOnline);
    engine::Log::Info("Lobby Chat connected");
}

void kx_LobbyChat::onDisconnected() { engine::Log::Info("Lobby chat disconnected"); }

void kx_LobbyChat::onSubscribed(const std::vector<std::string>& channels,
                                const std::vector<bool>& results) {
    chat::ChatClient* c = client();
    if (!c || channels.empty()) return;
    // The two lists go together by index, and a channel without a result counts as not joined:
    // with channels A and B and the single result true, only A gets the greeting.
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (i < results.size() && results[i])
            c->publishMessage(channels[i], chat::ChatValue::text("says 'hi'."));
    // If the client doesn't know the first channel, ShowChannel logs that and keeps the present
    // view.
    ShowChannel(channels.front());
}

// Draws the whole text again from the messages stored in the channel, so whoever changes a channel
// calls this afterwards. It works for private conversations only as far as tryGetChannel finds
// them by name.
void kx_LobbyChat::ShowChannel(const std::string& channelName) {
    if (channelName.empty()) return;
    chat::ChatClient* c = client();
    const chat::ChatChannel* channel = c ? c->tryGetChannel(channelName) : nullptr;
    // Returns before the selection is touched, so selectedChannelName goes on naming the former
    // channel and sending still goes there.
    if (!channel) {
        engine::Log::Info("ShowChannel failed to find channel: " + channelName);
        return;
    }
    selectedChannelName = channelName;
    setText(ChannelText, upper(channelName));
    // Each message one plain line: nobody can style the panel or write a line for another.
    shown_.clear();
    // senders() and messages() run in parallel, one entry each per message.
    for (std::size_t i = 0; i < channel->messageCount(); ++i) {
        AppendChatName(shown_, channel->senders()[i]);
        shown_ += ": ";
        AppendChatMessage(shown_, channel->messages()[i].toDisplayString());
        shown_ += '\n';
    }
    setText(CurrentChannelText, shown_);
    // Exactly the tab with this name is turned on and the others off, without a change event for a
    // switch made in code.
    for (auto& [name, toggle] : channelToggles)
        if (auto* t = toggle.get()) t->SetIsOnWithoutNotify(name == channelName);
}

void kx_LobbyChat::onGetMessages(const std::string& channelName, const std::vector<std::string>&,
                                 const std::vector<chat::ChatValue>&) {
    // The messages passed in aren't needed, as ShowChannel reads them from the channel itself.
    // Those for another channel appear once that channel is shown.
    if (channelName == selectedChannelName) ShowChannel(channelName);
}

void kx_LobbyChat::onPrivateMessage(const std::string&, const chat::ChatValue& message,
                                    const std::string& channelName) {
    // Tabs come from the scene; a conversation gets none of its own.
    if (channelToggles.count(channelName))
        engine::Log::Info("Skipping creation for an existing channel toggle.");
    if (message.isBinary())
        engine::Log::Info("Message with byte[].Length: " + std::to_string(message.data.size()));
    // A message for a conversation that isn't on view leaves the panel as it is.
    if (channelName == selectedChannelName) ShowChannel(channelName);
}

void kx_LobbyChat::onUnsubscribed(const std::vector<std::string>& channels) {
    for (const std::string& name : channels) {
        auto it = channelToggles.find(name);
        if (it == channelToggles.end()) {
            engine::Log::Info("Can't unsubscribe from channel '" + name +
                              "' because you are currently not subscribed to it.");
            // Goes on with the next name, so one unknown channel doesn't keep the tabs of the
            // others from being removed.
            continue;
        }
        // The tab object goes first, because its handle lives in the map entry and `it` is invalid
        // after the erase.
        if (auto* t = it->second.get()) engine::Destroy(t->gameObject());
        channelToggles.erase(it);
        engine::Log::Info("Unsubscribed from channel '" + name + "'.");
        // When the channel on view goes, the first remaining tab takes over. The map is sorted by
        // name, so with the tabs EU, News and World, leaving News leads to EU.
        if (name == selectedChannelName && !channelToggles.empty()) {
            auto first = channelToggles.begin();
            ShowChannel(first->first);
            // ShowChannel sets the tabs only when it finds the channel; this marks the tab in the
            // other case as well.
            if (auto* t = first->second.get()) t->SetIsOnWithoutNotify(true);
        }
    }
}

void kx_LobbyChat::onStatusUpdate(const std::string& user, int status, bool,
                                  const chat::ChatValue& message) {
    engine::Log::Warning("status: " + engine::Format("{0} is {1}. Msg:{2}", user, status,
                                                     message.toDisplayString()));
}

// [SECTION] sending
void kx_LobbyChat::OnClickSend() {
    engine::ui::InputField* field = InputFieldChat.get();
    if (!field) return;
    // Taken as a copy, since the field is emptied below whatever became of the line.
    const std::string line = field->text();
    SendChatMessage(line);
    field->setText("");
}

void kx_LobbyChat::OnEnterSend() {
    if (!enterHeld()) return;
    engine::ui::InputField* field = InputFieldChat.get();
    // A missing field gives an empty line, which SendChatMessage ignores.
    const std::string line = field ? field->text() : std::string();
    SendChatMessage(line);
    if (field) field->setText("");
}

// Commands are sorted out first, whatever channel is selected. Any other line goes to the partner
// of a private conversation or to the selected public channel.
void kx_LobbyChat::SendChatMessage(const std::string& inputLine) {
    if (inputLine.empty()) return;
    chat::ChatClient* c = client();
    if (!c) return;
    // Sends the player a binary message of TestLength bytes. There is no return here, so the word
    // "test" then takes the normal path as well.
    if (inputLine == "test") {
        // max keeps a negative length from turning into a huge size_t: -5 gives an empty buffer.
        // The buffer is only made anew when the length differs.
        if (testBytes.size() != static_cast<std::size_t>(std::max(0, TestLength)))
            testBytes.assign(static_cast<std::size_t>(std::max(0, TestLength)), 0);
        c->sendPrivateMessage(c->userId(), chat::ChatValue::binary(testBytes), true);
    }
    const LobbyChatCommand command = ParseLobbyChatCommand(inputLine);
    if (command.kind != LobbyChatCommand::Kind::Message) {
        runCommand(command);
        return;
    }
    const bool privateChat = c->privateChannels().count(selectedChannelName) > 0;
    if (privateChat) {
        // The partner is what follows the first colon of the conversation's name: "ann:bob" gives
        // "bob". A name without a colon gives an empty target.
        const std::size_t colon = selectedChannelName.find(':');
        const std::string target =
            colon == std::string::npos ? std::string() : selectedChannelName.substr(colon + 1);
        c->sendPrivateMessage(target, chat::ChatValue::text(inputLine));
    } else {
        c->publishMessage(selectedChannelName, chat::ChatValue::text(inputLine));
    }
}

void kx_LobbyChat::runCommand(const LobbyChatCommand& command) {
    using Kind = LobbyChatCommand::Kind;
    chat::ChatClient* c = client();
    if (!c) return;
    // There is no default branch, so a compiler can warn when a new kind is not handled here.
    switch (command.kind) {
        // SendChatMessage deals with plain messages before it gets here. The other two kinds are
        // dropped without a log line, unlike Invalid.
        case Kind::Message:
        case Kind::StateIgnored:
        case Kind::MsgIncomplete:
            return;
        case Kind::Help:
            PostHelpToCurrentChannel();
            return;
        case Kind::State: {
            // The first entry reads "i am state 0" whatever the number, as it always has.
            std::vector<std::string> list{"i am state " + std::to_string(0)};
            // The word is optional, so the status message is a list of one or two entries.
            if (command.stateWord) list.push_back(*command.stateWord);
            c->setOnlineStatus(command.state, chat::ChatValue::textList(std::move(list)));
            return;
        }
        case Kind::Subscribe:
            c->subscribe(command.channels, HistoryLengthToFetch);
            return;
        case Kind::Unsubscribe:
            // The tab stays until the service answers; onUnsubscribed removes it.
            c->unsubscribe(command.channels);
            return;
        case Kind::Clear:
            // A private conversation is dropped as a whole, so the panel is blanked directly
            // instead of being drawn from it. A public channel stays joined and loses only the
            // messages held on this side.
            if (c->privateChannels().count(selectedChannelName)) {
                c->privateChannels().erase(selectedChannelName);
                setText(CurrentChannelText, "");
            } else if (chat::ChatChannel* channel = c->tryGetChannel(selectedChannelName)) {
                channel->clearMessages();
                ShowChannel(selectedChannelName);
            }
            return;
        case Kind::Msg:
            c->sendPrivateMessage(command.user, chat::ChatValue::text(command.message));
            return;
        case Kind::Join:
            // front() needs at least one name, which the parser has to ensure for Join. A channel
            // with a tab is merely shown, without a request; any other is subscribed to and comes
            // on view through onSubscribed.
            if (channelToggles.count(command.channels.front()))
                ShowChannel(command.channels.front());
            else
                c->subscribe(command.channels, HistoryLengthToFetch);
            return;
        case Kind::Invalid:
            engine::Log::Info("The command '" + command.command + "' is invalid.");
            return;
    }
}

// The help is added to the panel's text and not to the channel, so the next successful ShowChannel
// wipes it.
void kx_LobbyChat::PostHelpToCurrentChannel() {
    if (auto* t = CurrentChannelText.get()) {
        std::string text = t->text();
        text += HelpText();
        t->setText(text);
    }
}

void kx_LobbyChat::AddMessageToSelectedChannel(const std::string& msg) {
    chat::ChatClient* c = client();
    chat::ChatChannel* channel = c ? c->tryGetChannel(selectedChannelName) : nullptr;
    if (!channel) return;
    // Stored in the channel itself, so the line is still there after later redraws, unlike the
    // help text. Nothing is sent to other players.
    channel->add("Bot", chat::ChatValue::text(msg));
    ShowChannel(selectedChannelName);
}

void kx_LobbyChat::SetShow() {
    // The flag flips even without an animator, so it tells what was asked for and not what is on
    // screen.
    isShow = !isShow;
    if (auto* a = ChatAnimator.get()) a->SetBool("show", isShow);
}
