// A capture-the-flag flag: its state machine, run on every client, and its checked calls.
#include "match/kx_flag_point.h"

#include <cmath>

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "match/kx_capture_of_flag.h"
#include "match/kx_game_manager.h"
#include "match/kx_kill_feed.h"
#include "match/match_view_ids.h"
#include "match/mode_rules.h"
#include "match/sender_check.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/collider.h"

namespace {
// Keeps one flag in step on all clients through two buffered calls. A touch by the local player
// sends PickUp; each receiver checks it again and records the carrier, whom OnLateUpdate then
// follows. From there the carrier's client reports a capture, or the master reports a drop and,
// after the return time, sends the flag home. State changes only in the call handlers, through
// setState, so a client that sends a call changes its own copy on receiving it, like the others.
constexpr float kHomeEpsilonSq = 1e-10f;  // within 0.00001 m of home
constexpr engine::Vector3 kCarryOffset{0, 1.2f, 0};

net::Client* client() { return kx_NexoNetwork::NexoClient(); }
bool isMaster() {
    net::Client* c = client();
    return c && c->isMasterClient();
}
// Null without a client, a room or such a player; carrierGone reads that as the carrier having
// left.
const net::Player* roomPlayer(net::ActorNumber actor) {
    net::Client* c = client();
    const net::Room* r = c ? c->room() : nullptr;
    return r ? r->player(actor) : nullptr;
}
net::ActorNumber localActor() {
    net::Client* c = client();
    return c ? c->localActor() : net::kNoActor;
}
// Checked before the cast to FlagState. It relies on Dropped being the highest value: a state
// added after it would be refused.
bool validState(int s) { return s >= 0 && s <= static_cast<int>(FlagState::Dropped); }
}  // namespace

net::NetworkView* kx_FlagPoint::view() const {
    return gameObject().GetComponent<net::NetworkView>();
}

void kx_FlagPoint::Awake() {
    kx_Behaviour::Awake();
    // Whatever place the flag has at this moment becomes its home for good, so nothing may move it
    // before Awake.
    m_HomePosition = transform().position();
    IconColor = kx_Extensions::GetTeamColor(Team);
    net::NetworkView* v = view();
    if (!v) v = &gameObject().AddComponent<net::NetworkView>();
    // Each team's flag has a fixed id, so clients agree on which flag a call is for without having
    // to exchange ids.
    if (v->viewID() == 0)
        v->SetSceneViewID(Team == ::Team::Team2 ? match::kTeam2FlagViewId
                                                : match::kTeam1FlagViewId);
    v->RegisterRpc<int>("OnChangeFlagState", [this](int s, const net::MessageInfo& info) {
        onChangeFlagState(s, info);
    });
    v->RegisterRpc<engine::Vector3>(
        "OnDropFlag",
        [this](engine::Vector3 p, const net::MessageInfo& info) { onDropFlag(p, info); });
}

bool kx_FlagPoint::isHome() const {
    const engine::Vector3 d = transform().position() - m_HomePosition;
    return engine::Vector3::Dot(d, d) < kHomeEpsilonSq;
}

// Asked twice: by Touch before sending and by each receiver on arrival, as the flag may have
// changed in between. A flag lying away from home accepts both teams, but its own team's touch
// sends it back instead of picking it up. At home only the other team passes.
bool kx_FlagPoint::CanBePickedUpBy(::Team playerTeam) const {
    if (playerTeam != ::Team::Team1 && playerTeam != ::Team::Team2) return false;
    // A carried flag is taken by nobody else, at home too (two touches in one frame).
    if (isCarried()) return false;
    if (isHome()) return playerTeam != Team;
    return true;
}

kx_FlagPoint* kx_FlagPoint::OtherFlag() const {
    const kx_CaptureOfFlag* mode = kx_CaptureOfFlag::Instance();
    if (!mode) return nullptr;
    return (Team == ::Team::Team1 ? mode->Team2Flag : mode->Team1Flag).get();
}

void kx_FlagPoint::send(FlagState state) {
    view()->RPC("OnChangeFlagState", net::RpcTarget::AllBuffered, static_cast<int>(state));
}

void kx_FlagPoint::Touch() {
    if (CanBePickedUpBy(kx_Extensions::GetPlayerTeam(match::LocalPlayer())))
        send(FlagState::PickUp);
}

// Each client reports only its own player's touch, so one touch is not sent once per client.
void kx_FlagPoint::OnTriggerEnter(physics::Collider& other) {
    if (kx_Extensions::isLocalPlayerCollider(&other)) Touch();
}

engine::Transform* kx_FlagPoint::carrierTransform() const {
    kx_GameManager* manager = kx_GameManager::Instance();
    const net::Player* p = roomPlayer(carrier_);
    return manager && p ? manager->FindActor(*p) : nullptr;
}

bool kx_FlagPoint::carrierGone() const {
    const net::Player* p = roomPlayer(carrier_);
    if (!p) return true;  // the carrier left the room
    kx_GameManager* manager = kx_GameManager::Instance();
    if (!manager) return false;
    // The local player's state is read from the manager itself; the list below is searched for the
    // others.
    if (carrier_ == localActor()) return !manager->isLocalAlive() || !manager->LocalPlayer;
    // Matched by nickname, which identifies one player because the lobby creates its rooms with
    // unique nicknames. The isRealPlayer test keeps a bot of the same name from being taken for
    // the carrier.
    for (const KorvoPlayer& a : manager->OthersActorsInScene)
        if (a.isRealPlayer && a.Name == p->nickName) return !a.isAlive || !a.ActorView;
    return false;  // not known here yet: its object is still being made
}

void kx_FlagPoint::OnLateUpdate() {
    if (isCarried()) {
        // a. A carrier who died or left drops the flag where it is (the master tells once).
        if (isMaster() && !dropSent_ && carrierGone()) {
            // Stays set until setState clears it, so the frames before the call arrives do not
            // send the drop again.
            dropSent_ = true;
            view()->RPC("OnDropFlag", net::RpcTarget::AllBuffered, transform().position());
        }
        // b. The flag follows its carrier.
        if (engine::Transform* t = carrierTransform())
            transform().setPosition(t->position() + kCarryOffset);
        // c. Only the carrier's own client checks the capture.
        if (carrier_ == localActor() && !captureSent_) {
            // The carried flag belongs to the enemy, so its OtherFlag is the carrier's own:
            // whoever carries Team2's flag needs Team1's to be at home. The distance is measured
            // from the carried flag, which hangs 1.2 above the carrier, so a carrier standing
            // exactly on the home point already measures 1.2.
            const kx_FlagPoint* own = OtherFlag();
            if (own && own->isHome() &&
                engine::Vector3::Distance(transform().position(), own->m_HomePosition) <
                    kCaptureDistance) {
                captureSent_ = true;
                send(FlagState::Captured);
            }
        }
    }
    // d. The master brings a dropped flag home after its return time.
    if (isMaster() && m_ReturnTimer != -1.0f && !returnSent_) {
        m_ReturnTimer -= engine::Time::deltaTime();
        if (m_ReturnTimer <= 0) {
            m_ReturnTimer = -1.0f;
            returnSent_ = true;
            send(FlagState::InHome);
        }
    }
}

void kx_FlagPoint::setState(FlagState state) {
    State = state;
    // The guards belong to the state being left. A refused call never gets here and so leaves them
    // as they are.
    dropSent_ = captureSent_ = returnSent_ = false;
}

void kx_FlagPoint::goHome() {
    carrier_ = net::kNoActor;
    m_ReturnTimer = -1.0f;
    transform().setPosition(m_HomePosition);
}

// Each state has its own rule on who may send it: InHome only the master, Captured only the
// carrier, PickUp anyone whose team may take the flag. Dropped is refused here because it needs a
// position and comes through onDropFlag.
void kx_FlagPoint::onChangeFlagState(int s, const net::MessageInfo& info) {
    if (!validState(s)) {
        match::WarnRefused("a flag state", info, "state " + std::to_string(s) + " is out of range");
        return;
    }
    const auto state = static_cast<FlagState>(s);
    // A call without a stamped sender is treated as this client's own.
    const net::ActorNumber sender = info.sender != net::kNoActor ? info.sender : localActor();
    switch (state) {
        case FlagState::InHome:
            if (!match::AcceptFromMaster(info, "the flag's \"InHome\"")) return;
            setState(state);
            goHome();
            // At home is also the state a fresh flag starts in, so later joiners need none of the
            // earlier calls.
            if (isMaster()) view()->RemoveBufferedRpcs();
            return;
        case FlagState::PickUp: {
            // Acts for the stamped sender, whoever the call names.
            const net::Player* who = roomPlayer(sender);
            const ::Team team = kx_Extensions::GetPlayerTeam(who);
            // When two enemies touch the flag together both calls arrive; the first sets the
            // carrier and the second is turned away here.
            if (!CanBePickedUpBy(team)) return;
            if (team == Team) {
                // Its own team touched it away from home: it goes back.
                if (isMaster() && !returnSent_) {
                    // Shared with the return timer in OnLateUpdate, so a touch and a timer running
                    // out together send only one InHome.
                    returnSent_ = true;
                    send(FlagState::InHome);
                }
                return;
            }
            setState(state);
            carrier_ = sender;
            m_ReturnTimer = -1.0f;
            // Only the client of the player who took the flag announces it; otherwise each client
            // would send the same message.
            if (sender == localActor())
                if (kx_KillFeed* feed = kx_KillFeed::Instance())
                    feed->SendTeamHighlightMessage(
                        match::LocalNick(),
                        engine::Format(
                            kx_GameTexts::ObtainedFlag,
                            kx_Extensions::GetTeamName(kx_Extensions::OppsositeTeam(team))),
                        team);
            return;
        }
        case FlagState::Captured: {
            // The first capture ends the carrying, so a repeated call fails the first test and
            // scores nothing.
            if (!isCarried() || !match::AcceptFromActor(info, carrier_, "the flag's \"Captured\""))
                return;
            setState(state);
            // Copied before goHome clears carrier_; read afterwards, it would no longer name the
            // player who earned the point.
            const net::ActorNumber capturer = carrier_;
            goHome();
            // From here on only the capturer's client continues, so one capture gives one team
            // point and one personal score, 500 by default.
            if (capturer != localActor()) return;
            const ::Team team = kx_Extensions::GetPlayerTeam(match::LocalPlayer());
            if (kx_KillFeed* feed = kx_KillFeed::Instance())
                feed->SendTeamHighlightMessage(match::LocalNick(),
                                               std::string(kx_GameTexts::CaptureTheFlag), team);
            if (kx_GameManager* manager = kx_GameManager::Instance())
                manager->SetPointFromLocalPlayer(1, GameMode::CTF);
            const kx_CaptureOfFlag* mode = kx_CaptureOfFlag::Instance();
            kx_Extensions::PostScore(match::LocalPlayer(), mode ? mode->ScorePerCapture : 500);
            return;
        }
        case FlagState::Dropped:
            match::WarnRefused("a flag state", info, "a drop comes only with its place");
            return;
    }
}

void kx_FlagPoint::onDropFlag(engine::Vector3 position, const net::MessageInfo& info) {
    if (!match::AcceptFromMaster(info, "\"OnDropFlag\"")) return;
    // Tested before any state changes, so a refused drop leaves the flag with its carrier. With a
    // NaN position, distance comparisons such as the one in isHome would be false.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        match::WarnRefused("\"OnDropFlag\"", info, "the place is not a number");
        return;
    }
    setState(FlagState::Dropped);
    carrier_ = net::kNoActor;
    transform().setPosition(position);
    m_ReturnTimer = ReturnTime;
}
