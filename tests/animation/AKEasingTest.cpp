#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "animation/AKEasing.h"
#include "tests/animation/EasingReferenceValues.h"

namespace {

double Tolerance(double expected)
{
    return 1e-9 * std::max(1.0, std::fabs(expected));
}

}  // namespace

// Every curve through the dispatcher, with the dispatcher's "not given" values,
// against values computed outside this code base from the published equations.
TEST(AKEasing, CurvesMatchReferenceValues)
{
    for (const EaseRow& row : kEaseRows) {
        const double actual = AKEasing::getEaseValue(row.method, row.t, row.b, row.c, row.d);
        SCOPED_TRACE(testing::Message() << "method " << row.method << " t=" << row.t << " b=" << row.b << " c=" << row.c
                                        << " d=" << row.d);
        if (row.exact)
            EXPECT_EQ(actual, row.expected);
        else
            EXPECT_NEAR(actual, row.expected, Tolerance(row.expected));
    }
}

TEST(AKEasing, ExplicitArgumentsSentinelsAndBounceThresholds)
{
    for (const CallRow& row : kCallRows) EXPECT_NEAR(row.actual, row.expected, Tolerance(row.expected)) << row.call;
}

// The reference table must reach past the range for every overshooting curve
// (elastic and back), or the match above would prove little about them.
TEST(AKEasing, ReferenceTableCoversTheOvershoot)
{
    for (int32_t method = 22; method <= 27; ++method) {
        bool below = false;
        bool above = false;
        for (const EaseRow& row : kEaseRows) {
            if (row.method != method) continue;
            const double low = std::min(row.b, row.b + row.c);
            const double high = std::max(row.b, row.b + row.c);
            below = below || row.expected < low;
            above = above || row.expected > high;
        }
        EXPECT_TRUE(below || above) << "method " << method;
    }
    // With a positive change, easeInBack dips below the start and easeOutBack
    // passes the target before settling.
    EXPECT_LT(AKEasing::getEaseValue(25, 0.2, 100, 250, 2), 100);
    EXPECT_GT(AKEasing::getEaseValue(26, 1.3, 100, 250, 2), 350);
}

TEST(AKEasing, MethodsOutsideTheRangeAnswerZero)
{
    const int32_t methods[] = {31, -1, 100, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    for (int32_t method : methods) {
        EXPECT_EQ(AKEasing::getEaseValue(method, 0.5, 100, 250, 2), 0.0) << method;
        EXPECT_EQ(AKEasing::getEaseValue(method, 0, 7, 0, 0), 0.0) << method;
    }
}
