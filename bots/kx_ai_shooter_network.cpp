// A bot's network sync: its name and team from the creation data, the owner's stream of
// pose and velocity, the other copies' glide, and its record in the match's registry.
#include "bots/kx_ai_shooter_network.h"

#include <cmath>

#include "bots/bot_probe.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter.h"
#include "bots/kx_ai_shooter_references.h"
#include "core/kx_event_handler.h"
#include "core/kx_nexo_network.h"
#include "match/kx_match_time_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_world.h"

namespace {
// How far ahead of the last package a copy may guess the bot's walk, at most.
constexpr float kMaxPrediction = 0.5f;
constexpr float kSpawnSnap = 3.0f;  // a new bot stands on the mesh within this reach

// One NaN or infinity in a received pose would spread through the interpolation into the transform
// and stay there, so packages are tested with this first.
bool finite(const engine::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
kx_AIShooter* shooterOf(kx_AIShooterReferences* refs) {
    return refs ? refs->aiShooter.get() : nullptr;
}
}  // namespace

const std::string& kx_AIShooterNetwork::AIName() const {
    // The function returns a reference, so the empty fallback must outlive the call.
    static const std::string kNone;  // a constant, not game state
    kx_AIShooter* s = shooterOf(m_References.get());
    return s ? s->AIName() : kNone;
}
void kx_AIShooterNetwork::setAIName(const std::string& name) {
    if (kx_AIShooter* s = shooterOf(m_References.get())) s->setAIName(name);
}
Team kx_AIShooterNetwork::AITeam() const {
    kx_AIShooter* s = shooterOf(m_References.get());
    return s ? s->AITeam : Team::None;
}
void kx_AIShooterNetwork::setAITeam(Team team) {
    if (kx_AIShooter* s = shooterOf(m_References.get())) s->AITeam = team;
}

bool kx_AIShooterNetwork::drivesLocally() const {
    const net::NetworkView* view = botView();
    // A bot without a view has no owner elsewhere, so this copy drives it.
    return !view || view->isMine();
}

// [SECTION] life cycle

void kx_AIShooterNetwork::Awake() {
    kx_Behaviour::Awake();
    m_Transform = &transform();
    m_References = gameObject().GetComponentInParent<kx_AIShooterReferences>();
    if (kx_AIShooterReferences* refs = m_References.get()) Agent = refs->Agent;
    if (kx_AIShooter* s = shooterOf(m_References.get())) AimTarget = s->AimTarget();
    // The stat events are shared by all bots and hold a binding to this object, so OnDestroy has
    // to take both off again.
    kx_AIMananger::OnMaterStatsReceived +=
        kx_AIMananger::EEvent::Bind<&kx_AIShooterNetwork::onStatsReceived>(this);
    kx_AIMananger::OnBotStatUpdate +=
        kx_AIMananger::StatEvent::Bind<&kx_AIShooterNetwork::onStatUpdate>(this);
    subscribed_ = true;
    net::NetworkView* view = botView();
    if (view) view->AddObserved(*this);
    // The creation data [name, team] as the master wrote it; other shapes are logged.
    const net::NetArray& data = view ? view->instantiationData() : net::NetArray{};
    // The size is tested before the elements are read, and the team may come as either of two
    // integer types.
    if (data.size() >= 2 && data[0].is<std::string>() &&
        (data[1].is<std::int32_t>() || data[1].is<std::uint8_t>())) {
        const int team = data[1].asInt();
        setAIName(*data[0].get<std::string>());
        // A team number outside the enum is ignored and the bot keeps the team it had, while its
        // name is still taken.
        if (team >= 0 && team <= static_cast<int>(Team::All)) setAITeam(static_cast<Team>(team));
        BotStat.Name = AIName();
        BotStat.Team = AITeam();
        BotStat.ViewID = view->viewID();
        // Start sets up a mirrored brain only with this flag, and OnDestroy withdraws the bot's
        // record only with it.
        readData_ = true;
    } else if (view && view->viewID() != 0) {
        engine::Log::Warning("The bot of view " + std::to_string(view->viewID()) +
                             " came without its name and team");
        kx_BotProbe::CountDropped();
    }
    if (nav::NavMeshAgent* agent = Agent.get()) {
        agent->updateRotation = false;  // the brain turns the bot
        // On a mirrored copy OnUpdate writes the position from the stream, and an agent that also
        // moved the transform would work against it.
        agent->updatePosition = drivesLocally();
    }
}

void kx_AIShooterNetwork::Start() {
    nav::NavMeshAgent* agent = Agent.get();
    if (drivesLocally()) {
        // Spawn points stand a little above the ground: the bot starts on the mesh.
        nav::NavMeshHit hit;
        // If no mesh lies within reach, the bot stays where it was created.
        if (agent && nav::Navigation::SamplePosition(transform().position(), hit, kSpawnSnap))
            agent->Warp(hit.position);
        return;
    }
    kx_AIMananger* manager = kx_AIMananger::Instance();
    kx_AIShooter* bot = shooterOf(m_References.get());
    if (manager && bot && botView()) manager->UpdateBotView(bot, botView()->viewID());
    // Without a name and team the mirrored brain is not started and no record is announced.
    if (bot && readData_) {
        // The brain runs on every copy; here it mirrors the master's.
        bot->Init();
        announce(true);
    }
}

void kx_AIShooterNetwork::OnDestroy() {
    if (subscribed_) {
        kx_AIMananger::OnMaterStatsReceived -=
            kx_AIMananger::EEvent::Bind<&kx_AIShooterNetwork::onStatsReceived>(this);
        kx_AIMananger::OnBotStatUpdate -=
            kx_AIMananger::StatEvent::Bind<&kx_AIShooterNetwork::onStatUpdate>(this);
        subscribed_ = false;
    }
    if (readData_) announce(false);
    kx_Behaviour::OnDestroy();
}

void kx_AIShooterNetwork::announce(bool spawning) {
    kx_AIShooter* bot = shooterOf(m_References.get());
    // The registry is told by name, so a bot without one can be neither added nor taken out.
    if (!bot || bot->AIName().empty()) return;
    if (!spawning) {
        kx_EventHandler::OnRemoteActorChange(bot->AIName(), nullptr, false);
        return;
    }
    // The record is local and only lends its address for the call. Its alive flag comes from
    // isDeath, so announcing a dead bot again does not bring it back to life in the registry.
    KorvoPlayer record(botView(), false, !bot->isDeath);
    record.Name = bot->AIName();
    record.Team = bot->AITeam;
    record.Actor = &bot->transform();
    record.AimPosition = bot->AimTarget() ? bot->AimTarget() : &bot->transform();
    kx_EventHandler::OnRemoteActorChange(record.Name, &record, true);
}

void kx_AIShooterNetwork::onStatUpdate(const BotsStats& stat) {
    const net::NetworkView* view = botView();
    // The event reaches every bot, and the view ID picks the one it is meant for.
    if (!view || stat.ViewID != view->viewID()) return;
    BotStat = stat;
    // Name and team go to the brain first, because announce reads them from there and not from
    // BotStat.
    setAIName(stat.Name);
    setAITeam(stat.Team);
    announce(true);
}

// Unlike onStatUpdate this only stores the entry with this bot's view ID; the brain's name and
// team and the registry stay as they are. A list without such an entry changes nothing.
void kx_AIShooterNetwork::onStatsReceived(const std::vector<BotsStats>& stats) {
    const net::NetworkView* view = botView();
    if (!view) return;
    for (const BotsStats& s : stats)
        if (s.ViewID == view->viewID()) {
            BotStat = s;
            return;
        }
}

void kx_AIShooterNetwork::TakeOver() {
    nav::NavMeshAgent* agent = Agent.get();
    if (!agent) return;
    // Undoes the setting Awake made for a mirrored copy, so the agent moves the bot again.
    agent->updatePosition = true;
    // While it was not moving the transform, the agent's own position could differ from the one
    // shown. Warping it to the shown place avoids a jump at the handover.
    agent->Warp(transform().position());
    agent->Resume();
}

// [SECTION] the stream

void kx_AIShooterNetwork::OnSerializeNetworkView(net::NetStream& stream,
                                                 const net::MessageInfo& info) {
    engine::Transform& t = transform();
    if (stream.isWriting()) {
        const nav::NavMeshAgent* agent = Agent.get();
        // Position, rotation, velocity: the reading side below takes them in the same order, so a
        // change here needs the same change there.
        stream.SendNext(net::toValue(t.localPosition()));
        stream.SendNext(net::toValue(t.localRotation()));
        stream.SendNext(net::toValue(agent ? agent->velocity() : engine::Vector3{}));
        return;
    }
    const net::NetValue p = stream.ReceiveNext();
    const net::NetValue r = stream.ReceiveNext();
    const net::NetValue v = stream.ReceiveNext();
    const net::Vec3* pos = p.get<net::Vec3>();
    const net::Quat* rot = r.get<net::Quat>();
    const net::Vec3* vel = v.get<net::Vec3>();
    // A package with a wrong type is dropped whole and counted, so the last good pose stays in
    // force and no half of a new one is mixed in.
    if (!pos || !rot || !vel) {
        kx_BotProbe::CountDropped();
        return;
    }
    const engine::Vector3 position = net::toEngine(*pos);
    const engine::Vector3 velocity = net::toEngine(*vel);
    if (!finite(position) || !finite(velocity)) {
        kx_BotProbe::CountDropped();
        return;
    }
    correctPlayerPos = position;
    correctPlayerRot = net::toEngine(*rot).normalized();
    Velocity = velocity;
    receivedAt_ = info.serverTime;
    // The first pose is taken over at once, since gliding to it would show the bot sliding in from
    // wherever it was created. Until then OnUpdate leaves a mirrored bot alone.
    if (firstPackage) {
        firstPackage = false;
        t.setLocalPosition(correctPlayerPos);
        t.setLocalRotation(correctPlayerRot);
    }
}

void kx_AIShooterNetwork::OnUpdate() {
    nav::NavMeshAgent* agent = Agent.get();
    if (drivesLocally()) {
        if (agent) Velocity = agent->velocity();
        // The agent is told to stop on each update once the match is over, so a path the brain
        // sets later does not carry the bot on.
        if (kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
            agent && clock && clock->isFinish)
            agent->Stop();
        return;
    }
    if (firstPackage) return;
    const float dt = engine::Time::deltaTime();
    engine::Transform& t = transform();
    // The received pose, walked on by the received velocity for the time since it was
    // sent, so a walking bot is not trailed by the stream's interval.
    float ahead = 0.0f;
    if (net::Client* c = kx_NexoNetwork::NexoClient(); c && c->inRoom())
        ahead =
            std::min(kMaxPrediction, static_cast<float>(c->serverTimeMs() - receivedAt_) / 1000.0f);
    // A package sent 120 ms ago with a speed of 4 puts the goal 0.48 units ahead of the received
    // position. After half a second without news the goal stays at 2 units.
    const engine::Vector3 goal = correctPlayerPos + Velocity * ahead;
    const float k = dt * kSmoothing;
    // The bot first walks its own step for this frame and then closes the share k of the gap to
    // the goal, so it keeps moving between packages. The share grows with the frame time, so slow
    // frames correct more.
    t.setLocalPosition(engine::Vector3::Lerp(t.localPosition() + Velocity * dt, goal, k));
    t.setLocalRotation(engine::Quaternion::Lerp(t.localRotation(), correctPlayerRot, k));
}
