// Names of the weapon system's enumerations, read both ways (authored data names them).
#include "weapons/weapon_enums.h"

#include <utility>

namespace {

// Left undefined on purpose: nameOf and parse read Names<E>::items, so an enumeration without a
// table below fails to compile instead of yielding an empty result at run time.
template <class E>
struct Names;

// The preprocessor splits arguments at the commas inside the braces, and __VA_ARGS__ puts them
// back together, so any number of {value, name} pairs fits. The using enum line lets a pair say
// Bullet rather than ReloadPer::Bullet.
#define KX_WEAPON_ENUM_NAMES(E, ...)                                             \
    template <>                                                                  \
    struct Names<E> {                                                            \
        using enum E;                                                            \
        static constexpr std::pair<E, std::string_view> items[] = {__VA_ARGS__}; \
    };

KX_WEAPON_ENUM_NAMES(ReloadPer, {Bullet, "Bullet"}, {Magazine, "Magazine"})
KX_WEAPON_ENUM_NAMES(BulletInstanceMethod, {Pooled, "Pooled"}, {Instanced, "Instanced"})
KX_WEAPON_ENUM_NAMES(ProjectileType, {Grenade, "Grenade"}, {Molotov, "Molotov"}, {Smoke, "Smoke"})
KX_WEAPON_ENUM_NAMES(ExplosionType, {Normal, "Normal"}, {Shake, "Shake"})
KX_WEAPON_ENUM_NAMES(ChangeWeaponStyle, {HideAndDraw, "HideAndDraw"},
                     {CounterStrike, "CounterStrike"},
                     {HideCompletelyAndThenDraw, "HideCompletelyAndThenDraw"})
KX_WEAPON_ENUM_NAMES(AnimationType, {Animation, "Animation"}, {Animator, "Animator"})

template <class E>
std::string_view nameOf(E v) {
    for (const auto& [value, name] : Names<E>::items)
        if (value == v) return name;
    // A number cast to the enumeration without a matching entry ends here as an empty view. Found
    // names point at string literals, so callers may keep them.
    return {};
}

template <class E>
std::optional<E> parse(std::string_view name) {
    // The match is exact, case included: "Pooled" gives BulletInstanceMethod::Pooled, while
    // "pooled" gives nullopt.
    for (const auto& [value, text] : Names<E>::items)
        if (text == name) return value;
    return std::nullopt;
}

}  // namespace

std::string_view enumName(ReloadPer v) { return nameOf(v); }
std::string_view enumName(BulletInstanceMethod v) { return nameOf(v); }
std::string_view enumName(ProjectileType v) { return nameOf(v); }
std::string_view enumName(ExplosionType v) { return nameOf(v); }
std::string_view enumName(ChangeWeaponStyle v) { return nameOf(v); }
std::string_view enumName(AnimationType v) { return nameOf(v); }

// The header gives parseEnum no general body, so a new enumeration needs its own specialization
// here, along with a table and an enumName overload.
template <>
std::optional<ReloadPer> parseEnum<ReloadPer>(std::string_view name) {
    return parse<ReloadPer>(name);
}
template <>
std::optional<BulletInstanceMethod> parseEnum<BulletInstanceMethod>(std::string_view name) {
    return parse<BulletInstanceMethod>(name);
}
template <>
std::optional<ProjectileType> parseEnum<ProjectileType>(std::string_view name) {
    return parse<ProjectileType>(name);
}
template <>
std::optional<ExplosionType> parseEnum<ExplosionType>(std::string_view name) {
    return parse<ExplosionType>(name);
}
template <>
std::optional<ChangeWeaponStyle> parseEnum<ChangeWeaponStyle>(std::string_view name) {
    return parse<ChangeWeaponStyle>(name);
}
template <>
std::optional<AnimationType> parseEnum<AnimationType>(std::string_view name) {
    return parse<AnimationType>(name);
}
