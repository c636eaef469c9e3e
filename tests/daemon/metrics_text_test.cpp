// The exposition text both daemons serve: families, labels escaped, summaries.
#include "servers/common/metrics_text.h"

#include <gtest/gtest.h>

namespace {

TEST(MetricsText, WritesFamiliesSamplesAndEscapedLabels) {
    daemonkit::MetricsText m;
    // The calls chain on one object and the text keeps their order. The label value holds a quote,
    // a backslash and a line feed, the three characters that need escaping; a raw line feed would
    // split the sample in two.
    m.family("korvo_x_total", "counter", "Things, by kind.")
        .sample("korvo_x_total", 3u, {{"kind", "a\"b\\c\nd"}, {"status", "200"}})
        .sample("korvo_x_total", std::int64_t{-2})
        .family("korvo_y_seconds", "summary", "Latency.")
        .summaryQuantile("korvo_y_seconds", 0.99, 0.25)
        .summaryTotals("korvo_y_seconds", 1.5, 7);
    // A sample without labels has no braces. The totals 1.5 and 7 become the _sum and _count lines
    // under the summary's single header.
    EXPECT_EQ(m.text(),
              "# HELP korvo_x_total Things, by kind.\n"
              "# TYPE korvo_x_total counter\n"
              "korvo_x_total{kind=\"a\\\"b\\\\c\\nd\",status=\"200\"} 3\n"
              "korvo_x_total -2\n"
              "# HELP korvo_y_seconds Latency.\n"
              "# TYPE korvo_y_seconds summary\n"
              "korvo_y_seconds{quantile=\"0.99\"} 0.25\n"
              "korvo_y_seconds_sum 1.5\n"
              "korvo_y_seconds_count 7\n");
}

}  // namespace
