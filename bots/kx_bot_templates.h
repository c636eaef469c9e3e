// The authored data of the bot templates (assets/bots/BotTemplates.json): per template its
// team, health, both settings profiles, the weapons it may carry (entries of the weapon
// table with their magazine, pellets, bursts and sounds) and its grenades. Read once per
// world and checked at load: a bad value stops the load naming the template and the field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bots/kx_ai_settings.h"
#include "core/asset_reader.h"
#include "core/enums.h"
#include "weapons/kx_weapon_template.h"

class kx_GameData;

struct kx_BotWeaponTemplate {
    int gunId = 0;
    int bullets = 30;
    int bulletsPerShot = 1;
    int maxFollowingShots = 5;
    kx_WeaponSound fireSound;
    std::vector<kx_WeaponSound> reloadSounds;
    void readFrom(const AssetReader& r);
};

struct kx_BotTemplate {
    std::string name;
    Team team = Team::Team1;
    int health = 100;
    Korvo::Runtime::AI::kx_AIBehaviorSettings behavior;
    kx_AISoldierSettings soldier;
    float updatePlayersEach = 5.0f;
    std::vector<kx_BotWeaponTemplate> weapons;
    int grenades = 3;
    std::string grenadeWeapon = "Frag Grenade";
    float grenadeSpeed = 50.0f;
    float minimumDistanceForGrenades = 20.0f;
    bool forceFireWhenTargetClose = true;
    void readFrom(const AssetReader& r);
};

class kx_BotTemplates {
  public:
    std::vector<kx_BotTemplate> templates;

    // This world's templates, read on first use; a malformed asset is logged and raised
    // as engine::AssetError.
    static const kx_BotTemplates& Instance();
    static kx_BotTemplates FromJson(const nlohmann::json& asset, const std::string& file,
                                    const kx_GameData& gameData);
    const kx_BotTemplate* Find(std::string_view name) const;
};
