// The stored settings and gold balance: first run, reading back, and stored values that
// are not usable.
#include <gtest/gtest.h>

#include <cmath>

#include "slots/number_format.h"
#include "slots/qe_number.h"
#include "slots/qe_setting.h"
#include "tests/slots/slot_world.h"

using namespace Korvo::Slots;
using slots_test::SlotWorld;

namespace {

TEST(QeSetting, FirstRunStoresTheDefaults) {
    SlotWorld w;
    // The store is still empty here, which makes this a first run. In the checks that follow, the
    // fallback of -1 differs from every default, so a value that was never written cannot pass for
    // one, not even the 0 of StageRunCount.
    QeSetting::Ensure(w.world);
    EXPECT_TRUE(QeSetting::bFirstRun());
    EXPECT_EQ(w.prefs->getInt("MusicVolume", -1), 100);
    EXPECT_EQ(w.prefs->getInt("SoundVolume", -1), 100);
    EXPECT_EQ(w.prefs->getInt("ShowInstruction", -1), 100);
    EXPECT_EQ(w.prefs->getInt("StageRunCount", -1), 0);
    EXPECT_FLOAT_EQ(w.prefs->getFloat("Credit", -1), 2000.f);
    EXPECT_DOUBLE_EQ(QeSetting::GoldBalance(), 2000.0);
}

TEST(QeSetting, ReadsTheStoredValuesAndRunsTheGoldToTheStoredBalance) {
    SlotWorld w;
    // Every value differs from its first-run default, so one that was replaced instead of read
    // would show.
    w.prefs->setInt("MusicVolume", 0);
    w.prefs->setInt("SoundVolume", 40);
    w.prefs->setInt("StageRunCount", 3);
    w.prefs->setInt("ShowInstruction", 7);
    w.prefs->setFloat("Credit", 12345.5f);
    QeSetting::Ensure(w.world);
    EXPECT_FALSE(QeSetting::bFirstRun());
    EXPECT_EQ(QeSetting::MusicVolume(), 0);
    EXPECT_EQ(QeSetting::SoundVolume(), 40);
    EXPECT_EQ(QeSetting::StageRunCount(), 3);
    EXPECT_EQ(QeSetting::ShowInstruction(), 7);
    // The balance is the full stored amount at once, while the number on display still has to run
    // up to it.
    EXPECT_DOUBLE_EQ(QeSetting::GoldBalance(), 12345.5);
    EXPECT_TRUE(QeSetting::Gold().bInChange) << "shown running from the start balance";
    ASSERT_TRUE(w.world.stepUntil([] { return !QeSetting::Gold().bInChange; }, 5.f));
    EXPECT_EQ(QeSetting::Gold().ToString(), "12,345.50");
}

// One stored Credit value and what must come of it: whether a warning is logged and which balance
// play starts with. The variant's type matters, as it decides how the value is stored.
struct BadCredit {
    const char* what;
    engine::PrefsStore::Value value;
    bool warns;
    double gold;
};

TEST(QeSetting, AStoredBalanceThatIsNotANumberStartsFromTheStartBalance) {
    // Values that cannot be read as a finite number fall back to 2000 with a warning. Numbers
    // outside the range are clamped quietly instead: -50 becomes 0 and 3e10 becomes 1e10.
    const BadCredit cases[] = {
        {"text", std::string("lots"), true, 2000},
        {"not finite", std::nanf(""), true, 2000},
        {"infinite", INFINITY, true, 2000},
        {"a number as text", std::string("750.25"), false, 750.25},
        {"whole number", 900, false, 900},
        {"negative", -50.f, false, 0},
        {"above the most", 3e10f, false, 1e10},
    };
    for (const auto& c : cases) {
        // A new world for each case keeps one case's log and store from affecting the next.
        SlotWorld w;
        w.prefs->setInt("MusicVolume", 100);
        // get_if returns null for the types the variant does not hold, so exactly one of the three
        // setters runs and 900 is stored as an int, not a float.
        if (auto* s = std::get_if<std::string>(&c.value)) w.prefs->setString("Credit", *s);
        if (auto* f = std::get_if<float>(&c.value)) w.prefs->setFloat("Credit", *f);
        if (auto* i = std::get_if<int>(&c.value)) w.prefs->setInt("Credit", *i);
        QeSetting::Ensure(w.world);
        EXPECT_DOUBLE_EQ(QeSetting::GoldBalance(), c.gold) << c.what;
        EXPECT_EQ(w.world.log().contains(engine::LogLevel::Warning, "is not a number"), c.warns)
            << c.what;
    }
}

TEST(QeSetting, AStoreThatCannotWriteIsLoggedAndPlayGoesOn) {
    SlotWorld w;
    // Set before Ensure, so even the first-run defaults cannot be written; the balance of 10 below
    // lives in memory alone.
    w.prefs->setFailWrites(true);
    QeSetting::Ensure(w.world);
    QeSetting::SetGoldBalance(10);
    QeSetting::Save();
    EXPECT_TRUE(
        w.world.log().contains(engine::LogLevel::Error, "Could not store preference value"));
    EXPECT_DOUBLE_EQ(QeSetting::GoldBalance(), 10.0);
}

TEST(QeNumber, RunsToItsClampedTargetAndTellsTheReceiver) {
    QeNumber n(QeNumber::IncType::VALUE, "#,##0.00", 0, 1000, 100);
    std::string shown;
    n.AddUIText([&](const std::string& t) { shown = t; });
    // A text receiver is called as soon as it is added, before any Update.
    EXPECT_EQ(shown, "100.00");
    int ends = 0;
    n.SetReceiver([&] { ++ends; });
    n.ChangeTo(5000);
    EXPECT_DOUBLE_EQ(n.fTarget, 1000);
    int frames = 0;
    // The frame limit keeps a run that never reaches its target from hanging the test.
    while (n.bInChange && frames < 1000) {
        n.Update(1.f / 60.f);
        ++frames;
        EXPECT_LE(n.fCurrent, 1000.0);
    }
    EXPECT_LT(frames, 60) << "a run takes well under a second";
    EXPECT_EQ(shown, "1,000.00");
    // The end is reported once per run, not on every frame after it.
    EXPECT_EQ(ends, 1);
    EXPECT_DOUBLE_EQ(n.Ratio(), 1.0);
    n.ChangeDelta(-1500);  // runs down, clamped at the least
    while (n.bInChange) n.Update(1.f / 60.f);
    EXPECT_EQ(shown, "0.00");
}

TEST(QeNumber, ShowsValuesOverTheirMaximumAndDurations) {
    QeNumber withMax(QeNumber::IncType::VALUEwithMAX, "#,##0", 0, 5000, 1234);
    EXPECT_EQ(withMax.ToString(), "1,234 / 5,000");
    struct Case {
        double seconds;
        const char* text;
    };
    // At most the two largest units are shown: 7509 seconds is 2 h 5 min 9 s, and the 9 seconds
    // are dropped.
    const Case cases[] = {{42, "42S"},
                          {61, "1M 1S"},
                          {3600 * 2 + 60 * 5 + 9, "2H 5M"},
                          {86400 * 3 + 3600 * 4, "3D 4H"}};
    for (const auto& c : cases) {
        QeNumber t(QeNumber::IncType::TIME, "", 0, 1e9, c.seconds);
        EXPECT_EQ(t.ToString(), c.text);
    }
}

TEST(NumberFormat, FollowsTheDigitPatterns) {
    struct Case {
        double value;
        const char* pattern;
        const char* text;
    };
    // 0.125, 12.25 and -3.5 are exact in binary, so they are true ties and show rounding away from
    // zero: 0.13, 12.3 and -4. A value that rounds to zero loses its minus sign, and "##0,0"
    // groups thousands without adding decimals.
    const Case cases[] = {
        {2000, "#,##0.00", "2,000.00"},
        {0, "#,##0.00", "0.00"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {2.5, "#0.00", "2.50"},
        {390000, "##0,0", "390,000"},
        {1530, "##0,0", "1,530"},
        {0.125, "#0.00", "0.13"},
        {-3.5, "#,##0", "-4"},
        {12.25, "#,##0.0", "12.3"},
        {100, "#,##0", "100"},
        {-0.001, "#,##0.00", "0.00"},
        {1e10, "#,##0.00", "10,000,000,000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
    // Without a pattern there is no grouping and no padding with zeros.
    EXPECT_EQ(plainNumber(12.5), "12.5");
    EXPECT_EQ(plainNumber(2000), "2000");
}

}  // namespace
