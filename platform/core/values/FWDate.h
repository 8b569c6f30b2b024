#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>

// The framework's date: calendar fields plus a GMT offset in hours. Its total
// seconds count the wall-clock seconds since 1 January 1904 00:00:00 *in its own
// time zone* (so the same instant has different totals at different offsets).
//
// A plain value: copy it freely, also across threads. Fields are always kept
// normalised (month 13 becomes January of the next year, and so on).
class FWDate {
public:
    // 1 January 1904 00:00:00 at GMT offset 0.
    FWDate() = default;
    // The given wall clock at the given offset; out-of-range fields roll over.
    FWDate(int year, int month, int day, int hour, int minute, int second, double gmtOffsetHours);
    // The given wall clock in the local time zone (the offset local time has then).
    FWDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    // The current moment in the local time zone.
    static FWDate Now();
    // Wall-clock total seconds since 1904 at the given offset.
    static FWDate FromTotalSeconds(int64_t totalSeconds, double gmtOffsetHours);
    // The instant of a QDateTime, shown at that QDateTime's own offset from UTC.
    static FWDate FromQDateTime(const QDateTime& dateTime);
    // Seconds since 1970-01-01 UTC, shown at the given offset.
    static FWDate FromUnixTime(int64_t unixSeconds, double gmtOffsetHours);
    // Seconds since 1970-01-01 UTC, shown in the local time zone.
    static FWDate FromUnixTimeLocal(int64_t unixSeconds);

    // The local zone's offset from GMT in hours at the given instant (DST included).
    static double LocalGMTOffsetHoursAt(int64_t unixSeconds);
    // The offset local time has at the given local wall clock.
    static double LocalGMTOffsetHoursForWallClock(int year, int month, int day, int hour, int minute, int second);

    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    int Hour() const { return m_hour; }
    int Minute() const { return m_minute; }
    int Second() const { return m_second; }
    // 1 = Sunday … 7 = Saturday, as the framework counts.
    int DayOfWeek() const;
    int DayOfYear() const;
    double GMTOffset() const { return m_gmtOffset; }

    int64_t TotalSeconds() const { return m_totalSeconds; }
    void SetTotalSeconds(int64_t totalSeconds);
    // Moves to another zone keeping the instant: the fields change, TotalSeconds too.
    void SetGMTOffset(double gmtOffsetHours);

    // Seconds since 1970-01-01 UTC of the instant this date stands for.
    int64_t UnixTime() const;
    QDateTime ToQDateTime() const;  // with Qt::OffsetFromUTC

    // "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD", "HH:MM:SS" of the fields as they are.
    QString SQLDateTime() const;
    QString SQLDate() const;
    QString SQLTime() const;

    // The same instant (to the second).
    bool SameInstant(const FWDate& other) const { return UnixTime() == other.UnixTime(); }
    bool operator==(const FWDate& other) const = default;

private:
    void setFromTotal(int64_t total);
    static int64_t OffsetSeconds(double hours);

    int m_year = 1904;
    int m_month = 1;
    int m_day = 1;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    double m_gmtOffset = 0.0;
    int64_t m_totalSeconds = 0;
};
