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

namespace {

QString DoubleText(double value, bool groupThousands, bool inCLocale)
{
    const auto format = inCLocale ? NumberFormat::FormatInCLocale : NumberFormat::Format;
    if (value == std::floor(value)) return format(value, QStringLiteral("-#"));
    QString out =
        format(value, groupThousands ? QStringLiteral("-###,###,###,###,###,###,##0.####") : QStringLiteral("-0.####"));
    const QString point = inCLocale ? QStringLiteral(".") : NumberFormat::DecimalPoint();
    if (out.endsWith(point)) out.chop(point.size());
    return out;
}

}  // namespace

QString ToStringBRX(double value, bool groupThousands)
{
    return DoubleText(value, groupThousands, false);
}

QString DataTextBRX(double value)
{
    return DoubleText(value, false, true);
}

}  // namespace CopiedCommands
