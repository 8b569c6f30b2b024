/*
 * Judges a value by its text first and by its number second.
 */
#include "core/convert/GlobalMethodsCBool.h"

namespace GlobalMethods {

bool CBool(const Variant& value)
{
    const QString text = value.StringValue();
    if (text.isEmpty()) return false;
    for (const char* word : {"false", "no", "off"})
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return false;
    // Catches zeros whose text is not empty, such as "0.00".
    const std::optional<double> number = value.NumericValue();
    if (number && *number == 0.0) return false;
    return true;
}

}  // namespace GlobalMethods
