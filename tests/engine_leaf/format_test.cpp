// Composite formatting as the game's texts use it, including malformed formats from data.
#include "platform/engine/format.h"

#include <gtest/gtest.h>

#include "tests/engine_leaf/log_capture.h"

namespace {

// Formats values through the two entry points, Format with numbered placeholders and FormatValue
// with a bare format string, and compares the resulting text exactly. The main table covers
// rounding, grouping, padding and escaping on well-formed input. The last test feeds in broken
// formats and checks both the returned text and the error logged in the current world, which a
// CapturedLog supplies.
enum class Team { None, Team1, Team2 };

// The actual text is computed while the table is being built, so each format call has finished
// before the first comparison.
struct Case {
    std::string expected;
    std::string actual;
};

TEST(Format, CompositeCases) {
    // Rounding comes before grouping, so 999.6 under N0 becomes 1000 and then "1,000". In
    // "{{{0}}}" the outer pairs are escapes for single braces and the inner item is replaced,
    // giving "{x}". A positive width pads on the left and a negative one on the right. The sum
    // 1.1f + 2.2f prints as 3.3 because a plain float shows fewer digits than it stores, while a
    // double shows 15.
    const Case cases[] = {
        {"Guest 42", engine::Format("Guest {0}", 42)},
        {"b a b", engine::Format("{1} {0} {1}", "a", "b")},
        {"03:07", engine::Format("{0:00}:{1:00}", 3, 7)},
        {"-05", engine::Format("{0:00}", -5)},
        {"123", engine::Format("{0:00}", 123)},
        {"06", engine::Format("{0:00}", 5.5f)},  // half away from zero
        {"03", engine::Format("{0:00}", 2.5)},
        {"02h:09m", engine::Format("{0:D2}h:{1:D2}m", 2, 9)},
        {"-007", engine::Format("{0:D3}", -7)},
        {"3.14", engine::Format("{0:F2}", 3.14159f)},
        {"0.13", engine::Format("{0:F2}", 0.125)},  // a tie rounds away from zero
        {"1.01", engine::Format("{0:F2}", 1.005)},  // as written, not its binary 1.00499...
        {"2.68", engine::Format("{0:F2}", 2.675f)},
        {"5.00", engine::Format("{0:F2}", 5)},
        {"0.0", engine::Format("{0:F1}", -0.01)},  // no "-0.0"
        {"-2.5", engine::Format("{0:F1}", -2.45)},
        {"123456789012345000000", engine::Format("{0:F0}", 1.23456789012345e20)},
        {"0.000001", engine::Format("{0:F6}", 1e-6f)},
        {"99.99", engine::Format("{0:F2}", 99.99f)},
        {"3", engine::Format("{0:F0}", 2.5f)},
        {"1,234,567", engine::Format("{0:N0}", 1234567)},
        {"-1,234.50", engine::Format("{0:N}", -1234.5)},
        {"999", engine::Format("{0:N0}", 999)},
        {"1,000", engine::Format("{0:N0}", 999.6)},
        {"0.7", engine::Format("{0:0.0}", 0.66f)},
        {"12.0", engine::Format("{0:0.0}", 12)},
        {"2,000.00", engine::Format("{0:#,##0.00}", 2000)},
        {"1,234,567.89", engine::Format("{0:#,##0.00}", 1234567.891)},
        {".5", engine::Format("{0:#.##}", 0.5)},
        {"50%", engine::Format("{0:0%}", 0.5)},
        {"{0} 1", engine::Format("{{0}} {0}", 1)},
        {"{x}", engine::Format("{{{0}}}", "x")},
        {"[   42]", engine::Format("[{0,5}]", 42)},
        {"[ab   ]", engine::Format("[{0,-5}]", "ab")},
        {"[  1.50]", engine::Format("[{0,6:F2}]", 1.5)},
        {"True False", engine::Format("{0} {1}", true, false)},
        {"2.5 0.1 3.3", engine::Format("{0} {1} {2}", 2.5f, 0.1f, 1.1f + 2.2f)},
        {"0.333333333333333", engine::Format("{0}", 1.0 / 3.0)},
        {"1E+07", engine::Format("{0}", 1e7f)},
        {"ff 00FF", engine::Format("{0:x} {1:X4}", 255, 255)},
        {"2", engine::Format("{0}", Team::Team2)},
        {"name", engine::Format("{0:F2}", "name")},  // strings ignore number formats
        {"c", engine::Format("{0}", 'c')},
        {"18446744073709551615", engine::Format("{0}", UINT64_MAX)},
        {"-9223372036854775808", engine::Format("{0:D}", INT64_MIN)},
        {"7&1&0&3", engine::Format("{0}&{1}&{2}&{3}", 7, 1, 0, 3)},
        {"no args", engine::Format("no args")},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row.
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual);
}

TEST(Format, ValueWithFormatString) {
    // FormatValue takes the part that would follow the colon in a placeholder, without braces or
    // index.
    EXPECT_EQ("12,345", engine::FormatValue(12345, "N0"));
    EXPECT_EQ("0.50", engine::FormatValue(0.5f, "F2"));
    EXPECT_EQ("007", engine::FormatValue(7, "000"));
    // The second section handles negative numbers and replaces the minus sign, so -5 prints as
    // "(5)".
    EXPECT_EQ("(5)", engine::FormatValue(-5, "0;(0)"));
    // A third section is used for zero, and text in single quotes is copied literally.
    EXPECT_EQ("zero", engine::FormatValue(0, "0;(0);'zero'"));
    EXPECT_EQ("10,000,000,000.00", engine::FormatValue(1e10, "#,##0.00"));
    // Rounding works on the short decimal text 2000.45, a tie that goes away from zero to 2000.5.
    // Rounding the stored binary value would give 2000.4.
    EXPECT_EQ("2,000.5", engine::FormatValue(2000.45f, "#,##0.0"));  // the float is 2000.44995...
    // The 0 in the pattern forces one digit, so zero does not print as empty text.
    EXPECT_EQ("0", engine::FormatValue(0, "#,##0"));
    EXPECT_EQ("1,250", engine::FormatValue(1250, "#,##0"));
    EXPECT_EQ("2.5", engine::FormatValue(2.5f));
}

// Bad format data must not throw: the broken item stays in the text as written, and later valid
// items are still replaced.
TEST(Format, MalformedFormatsAreLoggedAndKeepTheirText) {
    struct Bad {
        std::string format;
        std::string expected;
    };
    // The argument is 9 in each row, so a 9 in the expected text marks an item that was still
    // formatted.
    const Bad cases[] = {
        {"RESPAWN IN: {1}", "RESPAWN IN: {1}"},  // index past the arguments
        {"open {0", "open {0"},                  // never closed
        {"close } here {0}", "close } here 9"},  // lone '}'
        {"{x} and {0}", "{x} and 9"},            // not a number
        {"{-1}", "{-1}"},
        {"{0,abc}", "{0,abc}"},
        {"{0:Q2}", "9"},  // unknown standard format: plain value
    };
    for (const auto& c : cases) {
        // A fresh log per row stops an error from an earlier row satisfying this row's check. It
        // must exist before Format runs, because it makes its world the current one.
        leaf_test::CapturedLog log;
        EXPECT_EQ(c.expected, engine::Format(c.format, 9)) << c.format;
        EXPECT_TRUE(log.has(engine::LogLevel::Error, "Format error")) << c.format;
    }
    leaf_test::CapturedLog log;
    // D needs an integer, so the value falls back to its plain form and the log says why.
    EXPECT_EQ("2.5", engine::Format("{0:D2}", 2.5));  // an integer format on a float
    EXPECT_TRUE(log.has(engine::LogLevel::Error, "needs an integer"));
}

}  // namespace
