// Gradient evaluation and the authored forms of colours and gradients.
#include "platform/engine/gradient.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace engine {

// Evaluates colour gradients and reads colours and gradients from JSON. SetKeys sorts both key
// lists by time, and sample relies on that order to find the two keys around a time. Colour and
// alpha have separate lists whose keys may sit at different times, so Evaluate samples each on its
// own and joins the results. from_json gathers the keys, using colorFromJson for the colours, and
// hands them to SetKeys before it sets the mode.
Gradient::Gradient()
    : colorKeys_{{Color::white(), 0.0f}, {Color::white(), 1.0f}},
      alphaKeys_{{1.0f, 0.0f}, {1.0f, 1.0f}} {}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys,
                       std::vector<GradientAlphaKey> alphaKeys) {
    // A stable sort keeps keys of equal time in authored order, which allows hard steps. With red
    // then blue at 0.5 between other keys, 0.5 gives red and anything just after it blends on from
    // blue.
    std::stable_sort(colorKeys.begin(), colorKeys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    std::stable_sort(alphaKeys.begin(), alphaKeys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    colorKeys_ = std::move(colorKeys);
    alphaKeys_ = std::move(alphaKeys);
}

namespace {
// Interpolates over keys sorted by time; `get` reads a key's value, `mix` blends two.
template <class Key, class Get, class Mix>
auto sample(const std::vector<Key>& keys, float t, GradientMode mode, Get get, Mix mix)
    -> decltype(get(keys[0])) {
    if (keys.size() == 1 || t <= keys.front().time) return get(keys.front());
    if (t >= keys.back().time) return get(keys.back());
    // The two returns above leave t strictly between the first and last times, so the search finds
    // a key and that key has one before it.
    auto next = std::find_if(keys.begin(), keys.end(), [t](const Key& k) { return k.time >= t; });
    // Fixed takes the key at or after t: with keys at 0, 0.5 and 1, a time of 0.2 gives the key at
    // 0.5.
    if (mode == GradientMode::Fixed || next->time == t) return get(*next);
    const Key& a = *(next - 1);
    const float span = next->time - a.time;
    // Keys at 0.2 and 0.6 with t at 0.3 give a factor of 0.1 / 0.4 = 0.25.
    return mix(get(a), get(*next), span > 0.0f ? (t - a.time) / span : 1.0f);
}
}  // namespace

Color Gradient::Evaluate(float time) const {
    const float t = std::clamp(time, 0.0f, 1.0f);
    Color c = Color::white();
    if (!colorKeys_.empty())
        c = sample(
            colorKeys_, t, mode, [](const GradientColorKey& k) { return k.color; },
            [](Color a, Color b, float f) { return Color::Lerp(a, b, f); });
    float alpha = 1.0f;
    if (!alphaKeys_.empty())
        alpha = sample(
            alphaKeys_, t, mode, [](const GradientAlphaKey& k) { return k.alpha; },
            [](float a, float b, float f) { return a + (b - a) * f; });
    // Replaces any alpha the colour keys carry; without alpha keys the result is opaque.
    c.a = alpha;
    return c;
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

Color colorFromJson(const nlohmann::json& j) {
    // An array of another length falls through to the final throw.
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        for (const auto& v : j)
            if (!v.is_number()) throw std::invalid_argument("a colour's parts must be numbers");
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
                j.size() == 4 ? j[3].get<float>() : 1.0f};
    }
    if (j.is_object())
        return {j.at("r").get<float>(), j.at("g").get<float>(), j.at("b").get<float>(),
                j.value("a", 1.0f)};
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float parts[4] = {1, 1, 1, 1};
            bool ok = true;
            // Each pass reads the two digits after i, so 7 characters give three parts and 9 give
            // four. "#FF8000" becomes 1, 128/255 (about 0.502) and 0, with alpha left at 1.
            for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
                const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
                ok = ok && hi >= 0 && lo >= 0;
                if (ok) parts[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) return {parts[0], parts[1], parts[2], parts[3]};
        }
        throw std::invalid_argument("'" + s + "' is not a colour (expected #RRGGBB or #RRGGBBAA)");
    }
    throw std::invalid_argument("not a colour: " + j.dump());
}

void from_json(const nlohmann::json& j, Gradient& gradient) {
    std::vector<GradientColorKey> colors;
    std::vector<GradientAlphaKey> alphas;
    for (const auto& k : j.at("colorKeys"))
        colors.push_back({colorFromJson(k.at("color")), k.at("time").get<float>()});
    if (j.contains("alphaKeys")) {
        for (const auto& k : j["alphaKeys"])
            alphas.push_back({k.at("alpha").get<float>(), k.at("time").get<float>()});
    } else {
        // One key is enough, since sample returns a lone key for any time.
        alphas = {{1.0f, 0.0f}};
    }
    gradient.SetKeys(std::move(colors), std::move(alphas));
    // A missing mode means Blend; the names are matched exactly, including case.
    const std::string mode = j.value("mode", std::string("Blend"));
    if (mode == "Blend")
        gradient.mode = GradientMode::Blend;
    else if (mode == "Fixed")
        gradient.mode = GradientMode::Fixed;
    else
        throw std::invalid_argument("unknown gradient mode '" + mode + "'");
}

}  // namespace engine
