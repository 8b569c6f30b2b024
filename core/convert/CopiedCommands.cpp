#include "core/convert/CopiedCommands.h"

#include <cmath>

#include "core/convert/GlobalMethodsCBool.h"
#include "core/convert/NumberFormat.h"
#include "core/convert/UniversalExtension.h"

namespace CopiedCommands {

bool CBool(const Variant& value)
{
    return GlobalMethods::CBool(value);
}

QString ToEnglishBRX(bool value)
{
    return UniversalExtension::ToEnglishBRX(value);
}

QString HexPadBRX(const QString& hex)
{
    return UniversalExtension::HexPadBRX(hex);
}

QString EnsureUTF8EncodingBRX(const EncodedText& text)
{
    return UniversalExtension::EnsureUTF8EncodingBRX(text);
}

QString EnsureUTF8EncodingBRX(const QString& text)
{
    return UniversalExtension::EnsureUTF8EncodingBRX(text);
}

QString ToStringBRX(double value, bool groupThousands)
{
    if (value == std::floor(value)) return NumberFormat::Format(value, QStringLiteral("-#"));
    QString out = NumberFormat::Format(
        value, groupThousands ? QStringLiteral("-###,###,###,###,###,###,##0.####") : QStringLiteral("-0.####"));
    const QString point = NumberFormat::DecimalPoint();
    if (out.endsWith(point)) out.chop(point.size());
    return out;
}

}  // namespace CopiedCommands
