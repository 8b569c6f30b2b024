#include "core/convert/ExtensionDate.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace ExtensionDate {

namespace {

// The locale's long date without the weekday and with the month abbreviated:
// "Dec 14, 2026" in English, "14. Dez. 2026" in German.
QString AbbreviatedDateFormat(const QLocale& locale)
{
    QString f = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.]?\\s*"));
    f.remove(weekday);
    f.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return f.trimmed();
}

// The locale's short time with seconds added after the minutes when it has none.
QString LongTimeFormat(const QLocale& locale)
{
    QString f = locale.timeFormat(QLocale::ShortFormat);
    if (f.contains(QLatin1Char('s'))) return f;
    const qsizetype m = f.indexOf(QStringLiteral("mm"));
    if (m < 1) return f + QStringLiteral(":ss");
    const QChar separator = f.at(m - 1);
    f.insert(m + 2, QString(separator) + QStringLiteral("ss"));
    return f;
}

}  // namespace

QString NiceDateBRX(const FWDate& date, bool shortTime, bool withTime)
{
    const QLocale locale;
    const QDate d(date.Year(), date.Month(), date.Day());
    QString out = locale.toString(d, AbbreviatedDateFormat(locale));
    if (!withTime) return out;
    const QTime t(date.Hour(), date.Minute(), date.Second());
    out += QLatin1Char(' ');
    out += locale.toString(t, shortTime ? locale.timeFormat(QLocale::ShortFormat) : LongTimeFormat(locale));
    return out;
}

}  // namespace ExtensionDate
