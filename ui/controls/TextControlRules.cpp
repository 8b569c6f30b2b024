#include "ui/controls/TextControlRules.h"

#include <cmath>

#include "core/convert/NumberFormat.h"
#include "core/convert/UniversalExtension.h"
#include "core/xml/XMLTextValues.h"
#include "ui/controls/FrameworkTicks.h"

namespace TextControlRules {

namespace {

// The framework's numeric test of a single key: a digit.
bool numericKey(const QString& key)
{
    return key.size() == 1 && key.at(0) >= QLatin1Char('0') && key.at(0) <= QLatin1Char('9');
}

// "0.00": at least one digit before the point, exactly two after it.
QString currencyText(double value)
{
    if (!std::isfinite(value)) value = 0;
    QString text = QString::number(value, 'f', 2);
    if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
    return text;
}

}  // namespace

bool RefusesKey(const QString& key, const NumberEntry& entry, const QString& text, int selStart)
{
    if (!entry.currency && !entry.number) return false;
    const int first = key.isEmpty() ? -1 : key.at(0).unicode();
    const bool controlKey = first >= 0 && first <= 31;
    const bool hasPoint = text.contains(QLatin1Char('.'));
    if (numericKey(key) || key.isEmpty() || controlKey) return false;
    if (key == QLatin1String(".")) return hasPoint || (!entry.currency && !entry.allowDecimal);
    if (entry.currency) return true;
    if (key == QLatin1String("-")) return !(entry.allowNegative && selStart == 0);
    if (key == QLatin1String("+")) return !(entry.allowFirstPlus && selStart == 0);
    return true;
}

std::optional<QString> NormalisedText(const QString& text, const NumberEntry& entry)
{
    if (entry.currency) return currencyText(XMLTextValues::LeadingNumber(text));
    if (!entry.number) return std::nullopt;
    double v = XMLTextValues::LeadingNumber(text);
    if (!std::isfinite(v)) v = 0;
    if (entry.allowEmpty && v == 0 && text.isEmpty()) return QString();
    if (!entry.allowNegative) v = std::fabs(v);
    if (!entry.allowDecimal) v = std::floor(v);
    if (v == 0) v = 0;  // no "-0"
    // With the decimal point the field's keys and its reading take, in every locale:
    // the user's "," (3,75) would read back as the end of the number, 3, the next
    // time the field is left.
    QString out = UniversalExtension::ToStringBRX(v, false, -1);
    const QString point = NumberFormat::DecimalPoint();
    if (point != QLatin1String(".")) out.replace(point, QLatin1String("."));
    return out;
}

int TrailingLineEnd(const QString& text)
{
    if (text.endsWith(QLatin1String("\r\n"))) return 2;
    if (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n'))) return 1;
    return 0;
}

bool Press(double& lastPressTicks, int x, int y, const std::function<bool(int, int)>& ownerMouseDown,
           const std::function<void(int, int)>& doubleClick)
{
    const double previous = lastPressTicks;
    lastPressTicks = FrameworkTicks::Ticks();
    if (ownerMouseDown && ownerMouseDown(x, y)) return true;
    if (lastPressTicks - previous <= 60) {
        if (doubleClick) doubleClick(x, y);
        lastPressTicks = -1;
    }
    return false;
}

void Replace(const QString& find, const QString& replacement, bool all, const std::function<QString()>& text,
             const std::function<void(qsizetype at, qsizetype length)>& replaceAt)
{
    // An empty search text would match everywhere and never end.
    if (find.isEmpty()) return;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text().indexOf(find, start, Qt::CaseInsensitive);
        if (at < 0) return;
        replaceAt(at, find.size());
        if (!all) return;
        start = at + replacement.size();
    }
}

}  // namespace TextControlRules
