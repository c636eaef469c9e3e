// Authored curves and gradients: evaluation between and beyond keys, steps, wrapping,
// and their data forms.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/color_utility.h"
#include "platform/engine/curve.h"
#include "platform/engine/gradient.h"

namespace {

using engine::AnimationCurve;
using engine::Keyframe;

// Builds small curves, gradients and colours and compares them with values worked out by hand. The
// curve tests sample one table of curves at chosen times, then check key order and reading from
// JSON. The gradient test takes one object through its default, blended and fixed states in turn,
// so each expectation depends on the keys and mode set above it. The colour tests turn hex text
// into colours and back.
TEST(AnimationCurve, EvaluatesSegmentsAndClampsOutside) {
    struct Case {
        const char* what;
        AnimationCurve curve;
        float time, expected;
    };
    // The infinite out tangent on the first key makes the segment hold its value: 1 at time 0.99,
    // then 5 on reaching the second key at 1.
    AnimationCurve stepped({Keyframe{0, 1, 0, INFINITY}, Keyframe{1, 5, 0, 0}});
    // Rises 0.5 per second over two seconds. Looped, time 3 folds back to 1 and gives 0.5; in ping
    // pong it also lands on 1, but running backwards, so 3.5 gives 0.25.
    AnimationCurve loop = AnimationCurve::Linear(0, 0, 2, 1);
    loop.postWrapMode = engine::WrapMode::Loop;
    AnimationCurve pingPong = AnimationCurve::Linear(0, 0, 2, 1);
    pingPong.postWrapMode = engine::WrapMode::PingPong;
    // The rows copy the curves, so wrap modes must be set before this table is built. The slow
    // start row follows 3t² - 2t³: at 0.1 that is 0.03 - 0.002 = 0.028.
    const Case cases[] = {
        {"empty", AnimationCurve(), 0.5f, 0.0f},
        {"one key", AnimationCurve({Keyframe{3, 7}}), -10.0f, 7.0f},
        {"linear middle", AnimationCurve::Linear(0, 0, 1, 1), 0.25f, 0.25f},
        {"linear before", AnimationCurve::Linear(0, 0, 1, 1), -1.0f, 0.0f},
        {"linear after", AnimationCurve::Linear(0, 0, 1, 1), 2.0f, 1.0f},
        {"ease in out middle", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        {"ease in out slow start", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.1f, 0.028f},
        {"ease in out over 2 s", AnimationCurve::EaseInOut(0, 10, 2, 20), 1.0f, 15.0f},
        {"on a key", AnimationCurve({Keyframe{0, 0}, Keyframe{1, 3}, Keyframe{2, 0}}), 1.0f, 3.0f},
        {"stepped", stepped, 0.99f, 1.0f},
        {"stepped end", stepped, 1.0f, 5.0f},
        {"loop", loop, 3.0f, 0.5f},
        {"ping pong", pingPong, 3.0f, 0.5f},
        {"ping pong back", pingPong, 3.5f, 0.25f},
        {"constant", AnimationCurve::Constant(0, 1, 4), 0.3f, 4.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.expected, c.curve.Evaluate(c.time), 1e-4f) << c.what;
}

TEST(AnimationCurve, KeysStaySortedAndTheDataFormReads) {
    AnimationCurve c;
    c.AddKey(1, 10);
    // AddKey returns the index where the key landed: time 0 sorts ahead of the key already at time
    // 1.
    EXPECT_EQ(0, c.AddKey(0, 0));
    EXPECT_EQ(0.0f, c.keys()[0].time);
    // A key may be a [time, value] pair or an object with named tangents, and the two may be mixed
    // and out of order.
    auto fromData =
        nlohmann::json::parse(R"({"keys": [[1, 1], {"time": 0, "value": 0, "outTangent": 1}],
                                              "postWrapMode": "Loop"})")
            .get<AnimationCurve>();
    EXPECT_EQ(2, fromData.length());
    EXPECT_EQ(engine::WrapMode::Loop, fromData.postWrapMode);
    // Time 1.5 loops to 0.5. The out tangent of 1 bends the segment off a straight line, hence the
    // wide tolerance.
    EXPECT_NEAR(0.5f, fromData.Evaluate(1.5f), 0.2f);
    EXPECT_THROW(nlohmann::json::parse(R"({"keys": [[1]]})").get<AnimationCurve>(), std::exception);
    // An unknown wrap mode name is refused even when there are no keys to evaluate.
    EXPECT_THROW(
        nlohmann::json::parse(R"({"keys": [], "preWrapMode": "Sideways"})").get<AnimationCurve>(),
        std::exception);
}

TEST(Gradient, BlendsFixesAndReadsItsDataForm) {
    engine::Gradient g;
    EXPECT_EQ(engine::Color::white(), g.Evaluate(0.3f));
    // Colour and alpha have separate key lists, so at 0.25 red and alpha have both fallen to 0.75
    // while green has risen to 0.25.
    g.SetKeys({{engine::Color::red(), 0.0f}, {engine::Color::green(), 1.0f}},
              {{1.0f, 0.0f}, {0.0f, 1.0f}});
    engine::Color mid = g.Evaluate(0.25f);
    EXPECT_NEAR(0.75f, mid.r, 1e-5f);
    EXPECT_NEAR(0.25f, mid.g, 1e-5f);
    EXPECT_NEAR(0.75f, mid.a, 1e-5f);
    EXPECT_EQ(engine::Color::red(), g.Evaluate(-3.0f));
    EXPECT_EQ(g.Evaluate(1.0f), g.Evaluate(7.0f));
    g.mode = engine::GradientMode::Fixed;
    // Fixed mode takes the colour of the next key instead of blending, so 0.25 already shows the
    // green key at time 1.
    EXPECT_EQ(1.0f, g.Evaluate(0.25f).g);

    auto health = nlohmann::json::parse(R"({"colorKeys": [{"color": "#FF0000", "time": 0},
        {"color": [1, 1, 0], "time": 0.5}, {"color": {"r": 0, "g": 1, "b": 0}, "time": 1}]})")
                      .get<engine::Gradient>();
    // No alpha keys were given, so alpha reads as 1.
    EXPECT_EQ(engine::Color(1, 1, 0, 1), health.Evaluate(0.5f));
    EXPECT_NEAR(0.5f, health.Evaluate(0.75f).r, 1e-5f);
    EXPECT_EQ(engine::Color(0, 0, 1, 128.0f / 255.0f), engine::colorFromJson("#0000FF80"));
    // Each entry is valid JSON text, so the exception must come from the colour reader and not
    // from the parser. The colour name is refused here, although TryParseHtmlString accepts it.
    for (const char* bad : {R"("#12345")", R"("red")", R"([1, 2])", R"(["a", 1, 1])", "7"})
        EXPECT_THROW(engine::colorFromJson(nlohmann::json::parse(bad)), std::invalid_argument)
            << bad;
}

}  // namespace

namespace {

TEST(ColorUtility, HexTextBothWays) {
    EXPECT_EQ("FF8000", engine::ColorUtility::ToHtmlStringRGB({1.0f, 0.5f, 0.0f}));
    // Channels are clamped to 0..1 before conversion, so -1 gives 00 and 2 gives FF. Half is 127.5
    // of 255 and rounds up to 128, which is 80 in hex.
    EXPECT_EQ("00FF0080", engine::ColorUtility::ToHtmlStringRGBA({-1.0f, 2.0f, 0.0f, 0.5f}));
    engine::Color c;
    ASSERT_TRUE(engine::ColorUtility::TryParseHtmlString("#70ABFF", c));
    EXPECT_EQ("70ABFF", engine::ColorUtility::ToHtmlStringRGB(c));
    // In the short form each digit is doubled: F, 0, 0, 8 become FF, 00, 00, 88.
    ASSERT_TRUE(engine::ColorUtility::TryParseHtmlString("#F008", c));
    EXPECT_EQ("FF000088", engine::ColorUtility::ToHtmlStringRGBA(c));
    ASSERT_TRUE(engine::ColorUtility::TryParseHtmlString("red", c));
    const engine::Color before = c;
    for (const char* bad : {"", "#", "#12", "#GGGGGG", "70ABFF", "#1234567", "purple-ish"})
        EXPECT_FALSE(engine::ColorUtility::TryParseHtmlString(bad, c)) << bad;
    // A failed parse leaves the output colour as it was, so callers can preset a default.
    EXPECT_EQ(before, c);
}

}  // namespace
