#include "platform/core/values/FWDate.h"

#include <algorithm>

#include <QTimeZone>
#include <cmath>
#include <ctime>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm);
// works for any year the int range allows and needs no time-zone database.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

// Days from 1904-01-01 to 1970-01-01.
const int64_t kDays1904To1970 = -DaysFromCivil(1904, 1, 1);
const int64_t kSecondsPerDay = 86400;
// Totals are kept within about 35 million years either side of 1904: the calendar
// arithmetic below then never overflows, whatever total or text it is handed.
constexpr int64_t kTotalLimit = int64_t(1) << 50;

int64_t ClampTotal(int64_t total)
{
    return std::clamp(total, -kTotalLimit, kTotalLimit);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t TotalFromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    // Months roll over into years first; everything else rolls over through the
    // seconds count, so "31 February" becomes a day in March.
    const int64_t m0 = month - 1;
    year += FloorDiv(m0, 12);
    month = m0 - FloorDiv(m0, 12) * 12 + 1;
    const int64_t days = DaysFromCivil(year, month, 1) + (day - 1) + kDays1904To1970;
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

}  // namespace

FWDate::FWDate(int year, int month, int day, int hour, int minute, int second, double gmtOffsetHours)
    : m_gmtOffset(gmtOffsetHours)
{
    setFromTotal(TotalFromFields(year, month, day, hour, minute, second));
}

FWDate::FWDate(int year, int month, int day, int hour, int minute, int second)
    : FWDate(year, month, day, hour, minute, second,
             LocalGMTOffsetHoursForWallClock(year, month, day, hour, minute, second))
{
}

FWDate FWDate::Now()
{
    return FromUnixTimeLocal(int64_t(std::time(nullptr)));
}

FWDate FWDate::FromTotalSeconds(int64_t totalSeconds, double gmtOffsetHours)
{
    FWDate d;
    d.m_gmtOffset = gmtOffsetHours;
    d.setFromTotal(totalSeconds);
    return d;
}

FWDate FWDate::FromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid()) return FWDate();
    return FromUnixTime(dateTime.toSecsSinceEpoch(), dateTime.offsetFromUtc() / 3600.0);
}

FWDate FWDate::FromUnixTime(int64_t unixSeconds, double gmtOffsetHours)
{
    const int64_t wall = ClampTotal(unixSeconds) + OffsetSeconds(gmtOffsetHours) + kDays1904To1970 * kSecondsPerDay;
    return FromTotalSeconds(wall, gmtOffsetHours);
}

FWDate FWDate::FromUnixTimeLocal(int64_t unixSeconds)
{
    return FromUnixTime(unixSeconds, LocalGMTOffsetHoursAt(unixSeconds));
}

double FWDate::LocalGMTOffsetHoursAt(int64_t unixSeconds)
{
    // The C library follows TZ as it is now (tzset), which QTimeZone may cache.
    tzset();
    const time_t t = time_t(unixSeconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return 0.0;
    return double(local.tm_gmtoff) / 3600.0;
}

double FWDate::LocalGMTOffsetHoursForWallClock(int year, int month, int day, int hour, int minute, int second)
{
    // Read the wall clock as if it were GMT, then correct by the offset local time
    // has around there; a second pass settles clocks near a DST change.
    const int64_t asGmt = (TotalFromFields(year, month, day, hour, minute, second) - kDays1904To1970 * kSecondsPerDay);
    double offset = LocalGMTOffsetHoursAt(asGmt);
    offset = LocalGMTOffsetHoursAt(asGmt - OffsetSeconds(offset));
    return offset;
}

int FWDate::DayOfWeek() const
{
    const int64_t days = FloorDiv(m_totalSeconds, kSecondsPerDay);  // 1904-01-01 was a Friday
    return int((days + 5) % 7 + 7) % 7 + 1;
}

int FWDate::DayOfYear() const
{
    return int(DaysFromCivil(m_year, m_month, m_day) - DaysFromCivil(m_year, 1, 1)) + 1;
}

void FWDate::SetTotalSeconds(int64_t totalSeconds)
{
    setFromTotal(totalSeconds);
}

void FWDate::SetGMTOffset(double gmtOffsetHours)
{
    const int64_t instant = UnixTime();
    m_gmtOffset = gmtOffsetHours;
    setFromTotal(instant + OffsetSeconds(gmtOffsetHours) + kDays1904To1970 * kSecondsPerDay);
}

int64_t FWDate::UnixTime() const
{
    return m_totalSeconds - kDays1904To1970 * kSecondsPerDay - OffsetSeconds(m_gmtOffset);
}

QDateTime FWDate::ToQDateTime() const
{
    return QDateTime::fromSecsSinceEpoch(UnixTime(), QTimeZone(int(OffsetSeconds(m_gmtOffset))));
}

QString FWDate::SQLDate() const
{
    return QStringLiteral("%1-%2-%3")
        .arg(m_year, 4, 10, QLatin1Char('0'))
        .arg(m_month, 2, 10, QLatin1Char('0'))
        .arg(m_day, 2, 10, QLatin1Char('0'));
}

QString FWDate::SQLTime() const
{
    return QStringLiteral("%1:%2:%3")
        .arg(m_hour, 2, 10, QLatin1Char('0'))
        .arg(m_minute, 2, 10, QLatin1Char('0'))
        .arg(m_second, 2, 10, QLatin1Char('0'));
}

QString FWDate::SQLDateTime() const
{
    return SQLDate() + QLatin1Char(' ') + SQLTime();
}

void FWDate::setFromTotal(int64_t total)
{
    total = ClampTotal(total);
    m_totalSeconds = total;
    const int64_t days = FloorDiv(total, kSecondsPerDay);
    int64_t rest = total - days * kSecondsPerDay;
    int64_t y = 0;
    CivilFromDays(days - kDays1904To1970, y, m_month, m_day);
    m_year = int(y);
    m_hour = int(rest / 3600);
    rest %= 3600;
    m_minute = int(rest / 60);
    m_second = int(rest % 60);
}

int64_t FWDate::OffsetSeconds(double hours)
{
    if (!std::isfinite(hours)) return 0;
    // No zone is a million hours from GMT; the clamp keeps the sums above in range.
    return int64_t(std::llround(std::clamp(hours, -1.0e6, 1.0e6) * 3600.0));
}
