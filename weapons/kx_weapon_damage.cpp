// Weapon damage handed to its targets.
#include "weapons/kx_weapon_damage.h"

#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "weapons/bullet_data.h"
#include "weapons/i_bot_damageable.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_shot_probe.h"
#include "weapons/kx_weapon_match.h"

kx_HitRecord kx_WeaponDamage::FromBullet(const BulletData& data) {
    kx_HitRecord r;
    r.Damage = static_cast<int>(data.Damage);
    r.Direction = data.Position;
    r.KorvoActor = data.KorvoActor ? &*data.KorvoActor : nullptr;
    r.ActorViewID = data.ActorViewID;
    r.GunID = data.WeaponID;
    if (data.KorvoActor) r.From = data.KorvoActor->Name;
    return r;
}

int kx_WeaponDamage::ToBot(engine::GameObject& target, int damage, const std::string& weaponName,
                           engine::Vector3 direction, int viewID, bool fromBot, Team team) {
    IBotDamageable* bot = target.GetComponent<IBotDamageable>();
    if (!bot) bot = target.GetComponentInParent<IBotDamageable>();
    if (!bot) return 0;
    bot->DoDamage(damage, weaponName, direction, viewID, fromBot, team);
    return damage;
}

int kx_WeaponDamage::ToHitBox(engine::GameObject&, const kx_HitRecord&) { return 0; }
int kx_WeaponDamage::ToPlayerHealth(engine::GameObject&, const kx_HitRecord&) { return 0; }
int kx_WeaponDamage::ToDamageable(engine::GameObject&, const kx_HitRecord&) { return 0; }
Team kx_WeaponDamage::PlayerTeamOf(engine::GameObject&) { return Team::None; }
void kx_WeaponDamage::ConfigureFireArea(engine::GameObject&, const std::string&, bool) {}

void kx_WeaponDamage::Melee(kx_Gun& gun, const physics::RaycastHit& hit, int shot) {
    kx_ShotProbe& probe = kx_ShotProbe::Of(gun.world());
    if (!hit.collider) {
        probe.RecordMiss(shot, hit.distance);
        return;
    }
    engine::GameObject& target = hit.collider->gameObject();
    const int damage = gun.Info().Damage;
    const engine::Vector3 from = gun.transform().position();
    int dealt = 0;
    if (hit.collider->CompareTag("AI")) {
        dealt = ToBot(target, damage, gun.Info().Name, from, kx_WeaponMatch::Get().LocalViewID(),
                      false, kx_WeaponMatch::LocalTeam());
        if (kx_ObjectPooling* pool = kx_ObjectPooling::Instance())
            pool->Instantiate(
                "blood", hit.point,
                engine::Quaternion::LookRotation(engine::Vector3::forward(), hit.normal));
    }
    if (dealt > 0)
        probe.RecordHit(shot, target.transform().root().gameObject().name(), hit.distance, dealt);
    else
        probe.RecordMiss(shot, hit.distance);
}
