/*
 * Checks the conversion between property-list dates, which count seconds from 2001-01-01 00:00:00
 * GMT, and FWDate, which holds calendar fields with a GMT offset. Most tests hand their body to
 * InEveryZone, so a result that leaned on the local zone would differ in one of the runs. The time
 * zone and console mode belong to the whole process; scoped objects set them and undo them at the
 * end of a block.
 */
#include <gtest/gtest.h>

#include "core/convert/ConsoleMode.h"
#include "core/convert/CoreFoundationExtension.h"
#include "tests/core/convert/ConvertTestSupport.h"

using namespace CoreFoundationExtension;

// These run in the zone the process was started in (ctest starts this program
// under several TZ values) and again inside zones set here.
namespace {

// Besides whole-hour zones on both sides of GMT, the list has offsets of 5:30 and 12:45 (13:45 in
// summer), which expose arithmetic that assumes whole hours.
const char* const kZones[] = {"UTC", "Asia/Tokyo", "America/New_York", "Asia/Kolkata", "Pacific/Chatham"};

struct ScopedConsoleMode {
    ScopedConsoleMode() { ConsoleMode::SetConsoleMode(true); }
    ~ScopedConsoleMode() { ConsoleMode::SetConsoleMode(false); }
};

template <class F>
void InEveryZone(F f)
{
    // Must come before the loop, while TZ still has the value the process was started with.
    f("(process zone)");
    for (const char* zone : kZones) {
        converttest::ScopedTimeZone tz(zone);
        f(zone);
    }
}

}  // namespace

TEST(DateConversion, PlistDateToNativeDate)
{
    InEveryZone([](const char* zone) {
        const auto zero = ToFWDateBRX(CFObject::NewDate(0));
        ASSERT_TRUE(zero) << zone;
        EXPECT_EQ(zero->SQLDateTime(), "2001-01-01 00:00:00") << zone;
        EXPECT_EQ(zero->GMTOffset(), 0.0) << zone;
        // Half a second before the reference date rounds down to 23:59:59; cutting toward zero
        // would give 00:00:00 of the next day.
        const auto before = ToFWDateBRX(CFObject::NewDate(-0.5));
        ASSERT_TRUE(before);
        EXPECT_EQ(before->SQLDateTime(), "2000-12-31 23:59:59") << zone;
        EXPECT_EQ(ToStringBRX(CFObject::NewDate(0), "", false, false), "2001-01-01 00:00:00") << zone;
        EXPECT_FALSE(ToFWDateBRX(CFObject()));
        EXPECT_FALSE(ToFWDateBRX(CFObject::NewString("2001-01-01")));
    });
}

TEST(DateConversion, NativeDateToPlistDateIgnoresTheOffset)
{
    InEveryZone([](const char* zone) {
        // If the offset were applied, 2.0 would give -7200 seconds and -5.0 would give 18000.
        EXPECT_EQ(ValueAsCFDateBRX(FWDate(2001, 1, 1, 0, 0, 0, 2.0)).AbsoluteTime(), 0.0) << zone;
        EXPECT_EQ(ValueAsCFDateBRX(FWDate(2001, 1, 1, 0, 0, 0, -5.0)).AbsoluteTime(), 0.0) << zone;
        // A local date keeps its wall clock, written as GMT.
        const FWDate local(2015, 7, 4, 10, 0, 0);
        EXPECT_EQ(ToFWDateBRX(ValueAsCFDateBRX(local))->SQLDateTime(), "2015-07-04 10:00:00") << zone;
    });
}

TEST(DateConversion, RoundTripKeepsTheInstantToTheSecond)
{
    InEveryZone([](const char* zone) {
        for (double t : {0.0, 1.0, -1.0, 123456789.75, -978307200.0, 2000000000.0, -3061152000.0, 4.0e9}) {
            const auto fw = ToFWDateBRX(CFObject::NewDate(t));
            ASSERT_TRUE(fw) << zone << " " << t;
            // Fractions go down, not toward zero: 123456789.75 comes back as 123456789.
            EXPECT_EQ(ValueAsCFDateBRX(*fw).AbsoluteTime(), std::floor(t)) << zone << " " << t;
        }
    });
}

TEST(DateConversion, DatesOutsideThe32BitRangeSurviveFiles)
{
    // 1900 and 2100 lie outside libplist's 32-bit seconds.
    for (const FWDate& d : {FWDate(1900, 6, 1, 12, 0, 0, 0.0), FWDate(2100, 1, 1, 0, 0, 0, 0.0)}) {
        const CFObject cf = ValueAsCFDateBRX(d);
        ASSERT_FALSE(cf.IsNil());
        EXPECT_EQ(ToFWDateBRX(cf)->SQLDateTime(), d.SQLDateTime());
        EXPECT_EQ(ToFWDateBRX(CFObject::FromData(cf.XML()))->SQLDateTime(), d.SQLDateTime());
    }
}

TEST(DateConversion, ConsoleModeMakesLocalDatesWithTheSameFields)
{
    ScopedConsoleMode console;
    InEveryZone([](const char* zone) {
        const auto d = ToFWDateBRX(CFObject::NewDate(0));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->SQLDateTime(), "2001-01-01 00:00:00") << zone;
        // The fields match those of the normal mode but the offset is the zone's own, so the
        // instant moves: in Tokyo the offset is 9.0, nine hours earlier than the property list's
        // date.
        EXPECT_EQ(d->GMTOffset(), FWDate::LocalGMTOffsetHoursForWallClock(2001, 1, 1, 0, 0, 0)) << zone;
        EXPECT_EQ(ToStringBRX(CFObject::NewDate(0), "", false, false), "2001-01-01 00:00:00") << zone;
    });
}

TEST(DateConversion, LocalOffsetsFollowTheZone)
{
    {
        converttest::ScopedTimeZone tz("Asia/Tokyo");
        EXPECT_EQ(FWDate(2020, 6, 1).GMTOffset(), 9.0);
    }
    {
        converttest::ScopedTimeZone tz("America/New_York");
        EXPECT_EQ(FWDate(2020, 1, 15).GMTOffset(), -5.0);
        EXPECT_EQ(FWDate(2020, 7, 15).GMTOffset(), -4.0);
    }
    {
        converttest::ScopedTimeZone tz("Asia/Kolkata");
        EXPECT_EQ(FWDate(2020, 1, 15).GMTOffset(), 5.5);
        // Kolkata keeps one offset all year, so the check holds on whichever day it runs.
        const FWDate now = FWDate::Now();
        EXPECT_EQ(now.GMTOffset(), 5.5);
    }
}
