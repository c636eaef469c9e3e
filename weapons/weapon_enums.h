// The weapon system's own enumerations. Their numbers sit in authored weapon data and some
// travel on the wire, so every value is written out and none may change.
#pragma once

#include <optional>
#include <string_view>

// How a gun refills: one bullet at a time (shotguns, bolt rifles) or a whole magazine.
enum class ReloadPer : int { Bullet = 0, Magazine = 1 };

// Where a gun's bullets come from: the scene's object pool or a fresh copy of the template.
enum class BulletInstanceMethod : int { Pooled = 0, Instanced = 1 };

// What a thrown projectile does when it goes off.
enum class ProjectileType : int { Grenade = 0, Molotov = 1, Smoke = 2 };

// A damaging blast, or one that only shakes the camera (supply-drop arrivals).
enum class ExplosionType : int { Normal = 0, Shake = 1 };

// How the gun manager swaps the weapon in hand.
enum class ChangeWeaponStyle : int {
    HideAndDraw = 0,
    CounterStrike = 1,
    HideCompletelyAndThenDraw = 2
};

// How a weapon model plays its clips: named clips directly, or states of an animator.
enum class AnimationType : int { Animation = 0, Animator = 1 };

std::string_view enumName(ReloadPer v);
std::string_view enumName(BulletInstanceMethod v);
std::string_view enumName(ProjectileType v);
std::string_view enumName(ExplosionType v);
std::string_view enumName(ChangeWeaponStyle v);
std::string_view enumName(AnimationType v);

template <class E>
std::optional<E> parseEnum(std::string_view name);
template <>
std::optional<ReloadPer> parseEnum<ReloadPer>(std::string_view name);
template <>
std::optional<BulletInstanceMethod> parseEnum<BulletInstanceMethod>(std::string_view name);
template <>
std::optional<ProjectileType> parseEnum<ProjectileType>(std::string_view name);
template <>
std::optional<ExplosionType> parseEnum<ExplosionType>(std::string_view name);
template <>
std::optional<ChangeWeaponStyle> parseEnum<ChangeWeaponStyle>(std::string_view name);
template <>
std::optional<AnimationType> parseEnum<AnimationType>(std::string_view name);
