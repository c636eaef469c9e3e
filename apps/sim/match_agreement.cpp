// The agreement checker: the clients' displays lined up by match time and counted.
#include "apps/sim/match_agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "match/kx_match_time_manager.h"
#include "match/match_probe.h"

namespace sim::match {

namespace {

using ::match::ProbeEvent;
using ::match::ProbeKind;

// A client is counted for what happened a second after it came and a second before it went.
constexpr double kGrace = 1.0;

std::string modeText(GameMode m) { return std::string(enumName(m)); }

// " + N bots": the slots of a room with bots that no client holds.
std::string botsText(const MatchOptions& o) {
    if (!o.bots) return {};
    const bool teams = o.mode != GameMode::FFA && o.mode != GameMode::GR;
    const int slots = teams ? (o.size > 1 ? o.size / 2 * 2 : 0) : o.size;
    return " + " + std::to_string(std::max(0, slots - o.clients)) + " bots";
}

const char* label(ProbeKind k) {
    switch (k) {
        case ProbeKind::Feed:
            return "feed";
        case ProbeKind::Score:
            return "score";
        case ProbeKind::Winner:
            return "round";
        case ProbeKind::Vote:
            return "vote";
        default:
            return "";
    }
}

}  // namespace

std::string AgreementChecker::Stamp(double t) {
    if (t < 0) t = 0;
    const auto tenths = static_cast<long long>(std::floor(t * 10));
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02lld:%02lld.%lld]", tenths / 600, (tenths / 10) % 60,
                  tenths % 10);
    return buf;
}

std::string AgreementChecker::Header(const MatchTable& t) const {
    const MatchOptions& o = t.options();
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", o.time / 60, o.time % 60);
    return Stamp(0) + " room \"" + t.roomName() + "\" " + modeText(o.mode) + " goal " +
           std::to_string(o.goal) + " time " + time + " " +
           (o.style == RoundStyle::OneMacht ? "one match" : "rounds") + ", " +
           std::to_string(o.clients) + " clients" + botsText(o) +
           (o.scenario.empty() ? "" : ", " + o.scenario);
}

double AgreementChecker::matchTimeOfServer(std::uint32_t serverMs) const {
    return serverMs / 1000.0 - startServer_;
}

double AgreementChecker::matchTimeOfTable(double tableTime) const {
    return tableTime - startTable_;
}

void AgreementChecker::Sample(MatchTable& t) {
    for (auto& c : t.clients()) {
        auto [it, fresh] = presence_.try_emplace(c->nick);
        if (fresh) it->second.from = t.time();
        if (it->second.to > 1e17 && (c->left || !c->net() || !c->net()->inRoom()))
            it->second.to = t.time();
    }
    MatchTable::Client& master = t.client(0);
    if (master.left) return;
    const kx_MatchTimeManager* clock = master.in([] { return kx_MatchTimeManager::Instance(); });
    if (!clock) return;
    if (!started_) {
        if (!clock->Initialized) return;
        started_ = true;
        startServer_ = clock->m_serverTimeReference;
        startTable_ = t.time();
        return;
    }
    const double now = matchTimeOfTable(t.time());
    if (now < nextSample_ || clock->isFinish) return;
    // Mid-second: clients a few milliseconds apart never straddle the text's change.
    const float fraction = clock->CurrentTime - std::floor(clock->CurrentTime);
    if (fraction < 0.3f || fraction > 0.7f) return;
    nextSample_ += 30.0;
    std::map<std::string, int> seen;
    int present = 0;
    for (auto& c : t.clients()) {
        if (c->left || !c->net()->inRoom()) continue;
        ++present;
        ++seen[c->in([] { return kx_MatchTimeManager::Instance()->TimeText(); })];
    }
    auto best = std::max_element(seen.begin(), seen.end(),
                                 [](auto& a, auto& b) { return a.second < b.second; });
    if (best == seen.end()) return;
    Observation o;
    o.matchTime = now;
    o.agreed = best->second == present;
    o.text = "clock " + best->first + " on " + std::to_string(best->second) + "/" +
             std::to_string(present);
    observations_.push_back(o);
}

void AgreementChecker::Finish(MatchTable& t, const std::vector<ScriptLine>& script) {
    // Each client's displays, the same text counted in order of its occurrences.
    struct Seen {
        double time;
        std::string nick;
    };
    std::map<std::pair<ProbeKind, std::string>, std::vector<std::vector<Seen>>> shown;
    std::vector<std::pair<ProbeKind, std::string>> order;
    for (auto& c : t.clients()) {
        std::map<std::pair<ProbeKind, std::string>, std::size_t> count;
        std::string lastScore;
        for (const ProbeEvent& e : c->in([] { return ::match::MatchProbe::Current().events(); })) {
            if (e.kind == ProbeKind::Summary) {
                summaries_.push_back("summary " + e.actor + ": " + e.text);
                continue;
            }
            if (!*label(e.kind) || !e.serverTime) continue;
            // A score shown again unchanged is not a new display.
            if (e.kind == ProbeKind::Score) {
                if (e.text == lastScore) continue;
                lastScore = e.text;
            }
            const auto key = std::pair{e.kind, e.text};
            auto& occurrences = shown[key];
            // A kill feed row is an event: a client that came later counts its first sight of
            // a row after the rows of that text shown before it came (a bot killing the same
            // bot again reads the same). Scores and the like it is shown as they stand.
            auto [at, fresh] = count.try_emplace(key, 0);
            if (fresh && e.kind == ProbeKind::Feed)
                while (at->second < occurrences.size() && !occurrences[at->second].empty() &&
                       occurrences[at->second].front().time + startTable_ < presence_[c->nick].from)
                    ++at->second;
            std::size_t n = at->second++;
            if (occurrences.size() <= n) {
                occurrences.resize(n + 1);
                if (n == 0) order.push_back(key);
            }
            occurrences[n].push_back({matchTimeOfServer(*e.serverTime), c->nick});
        }
    }
    for (const auto& key : order) {
        const auto& occurrences = shown[key];
        for (const auto& seen : occurrences) {
            double at = 1e18;
            for (const Seen& s : seen) at = std::min(at, s.time);
            const double tableAt = at + startTable_;
            int present = 0;
            for (auto& [nick, p] : presence_)
                present += p.from + kGrace <= tableAt && p.to >= tableAt + kGrace;
            const int count = static_cast<int>(seen.size());
            Observation o;
            o.matchTime = at;
            o.agreed = count >= present;
            std::string text = key.second;
            std::replace(text.begin(), text.end(), '\n', ' ');
            o.text = std::string(label(key.first)) + ": " + text + "  (" + std::to_string(count) +
                     "/" + std::to_string(std::max(present, count)) + ")";
            observations_.push_back(o);
        }
    }
    for (const ScriptLine& l : script) {
        Observation o;
        o.matchTime = matchTimeOfTable(l.time);
        o.text = l.text;
        observations_.push_back(o);
    }
    std::stable_sort(
        observations_.begin(), observations_.end(),
        [](const Observation& a, const Observation& b) { return a.matchTime < b.matchTime; });
    for (const Observation& o : observations_)
        if (!o.agreed && firstDisagreement_.empty())
            firstDisagreement_ = Stamp(o.matchTime) + " " + o.text;
}

bool AgreementChecker::agree() const { return firstDisagreement_.empty(); }

std::string AgreementChecker::Verdict(const MatchTable& t) const {
    if (agree()) return "verdict: all " + std::to_string(t.size()) + " clients agree";
    return "verdict: clients disagree: " + firstDisagreement_;
}

}  // namespace sim::match
