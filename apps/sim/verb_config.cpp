// korvo-sim config: loads the authored configuration and prints the weapon table and the
// game-mode catalogue as a player reads them. "config hash-password" reads a password on
// standard input and prints the salted digest a staff entry of the asset keeps.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "platform/engine/format.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"

namespace {

std::string joined(const std::vector<int>& values, std::string_view unit, int divisor = 1) {
    std::string out;
    for (int v : values) {
        if (!out.empty()) out += ", ";
        out += std::to_string(v / divisor);
    }
    return out + std::string(unit);
}

void printWeapons(const kx_GameData& data) {
    std::printf("Weapons (%zu)\n", data.AllWeapons.size());
    std::printf("  %-3s %-17s %-11s %6s %10s %7s %7s %7s %8s %9s\n", "id", "name", "type", "damage", "fire rate",
                "reload", "range", "weight", "price", "unlock");
    for (std::size_t i = 0; i < data.AllWeapons.size(); ++i) {
        const kx_GunInfo& w = data.AllWeapons[i];
        const std::string price = w.Price > 0 ? std::to_string(w.Price) + " c" : "free";
        const std::string unlock = data.LockWeaponsByLevel ? "level " + std::to_string(w.LevelUnlock) : "-";
        std::printf("  %-3zu %-17s %-11s %6d %8s s %5s s %7d %7s %8s %9s\n", i, w.Name.c_str(),
                    std::string(enumName(w.Type)).c_str(), w.Damage, engine::Format("{0:0.00}", w.FireRate).c_str(),
                    engine::Format("{0:0.0}", w.ReloadTime).c_str(), w.Range,
                    engine::Format("{0:0.0}", w.Weight).c_str(), price.c_str(), unlock.c_str());
    }
}

void printModes(const kx_GameData& data) {
    std::printf("Game modes\n");
    for (const GameModeSettings& m : data.gameModes) {
        const std::string name = kx_Extensions::GetName(m.gameMode);
        if (!m.isEnabled) {
            std::printf("  %-20s not offered\n", name.c_str());
            continue;
        }
        std::printf("  %-20s %s\n", name.c_str(), m.AutoTeamSelection ? "(teams chosen automatically)" : "");
        std::printf("      players: %s\n", joined(m.maxPlayers, "").c_str());
        std::printf("      goal:    ");
        for (std::size_t g = 0; g < m.GameGoalsOptions.size(); ++g)
            std::printf("%s%s", g ? ", " : "", m.GetGoalName(static_cast<int>(g)).c_str());
        std::printf("\n      time:    %s\n", joined(m.timeLimits, " min", 60).c_str());
        std::printf("      bots:    %s; starts with %d player%s\n", m.supportBots ? "yes" : "no",
                    m.RequiredPlayersToStart, m.RequiredPlayersToStart == 1 ? "" : "s");
    }
}

void printTeamsAndRewards(const kx_GameData& data) {
    std::printf("Teams: %s and %s\n", kx_Extensions::GetTeamName(Team::Team1).c_str(),
                kx_Extensions::GetTeamName(Team::Team2).c_str());
    const auto& r = data.ScoreReward;
    std::printf("Score: %d a kill, +%d for a head shot, %d for winning, %d for each unit of time played\n", r.ScorePerKill,
                r.ScorePerHeadShot, r.ScoreForWinMatch, r.ScorePerTimePlayed);
    std::printf("Coins: %d to start, one per %d score\n", data.VirtualCoins.InitialCoins,
                data.VirtualCoins.CoinScoreValue);
}

int hashPassword() {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fprintf(stderr, "korvo-sim config hash-password: give the password on standard input\n");
        return 2;
    }
    const kx_PasswordDigest d = kx_PasswordDigest::Make(password);
    std::printf("{\"Salt\": \"%s\", \"Digest\": \"%s\", \"Iterations\": %d}\n", d.Salt.c_str(), d.Digest.c_str(),
                d.Iterations);
    return 0;
}

int runConfig(const std::vector<std::string>& args) {
    engine::WorldOptions options;
    options.name = "config";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "hash-password") return hashPassword();
        if (args[i] == "--assets" && i + 1 < args.size()) {
            options.assetsDir = args[++i];
        } else {
            std::fprintf(stderr, "usage: korvo-sim config [--assets DIR] | config hash-password < password\n");
            return 2;
        }
    }
    options.dataDir = engine::WorldOptions::ForTest("config").dataDir;  // reads only; keep the user's data untouched
    engine::World world(options);
    engine::World::Scope scope(world);
    try {
        const kx_GameData* data = kx_GameData::Instance();
        if (!data) {
            std::fprintf(stderr, "korvo-sim: the configuration asset \"GameData\" is missing from %s\n",
                         world.assetsDir().string().c_str());
            return 1;
        }
        std::printf("Configuration: game version %s\n\n", data->GameVersion.c_str());
        printWeapons(*data);
        std::printf("\n");
        printModes(*data);
        std::printf("\n");
        printTeamsAndRewards(*data);
    } catch (const engine::AssetError& e) {
        std::fprintf(stderr, "korvo-sim: cannot load the configuration: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

KORVO_SIM_VERB({"config", "print the weapon table and the game modes of the authored configuration", runConfig, 10});
