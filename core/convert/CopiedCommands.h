#pragma once
#include <QString>

#include "platform/core/values/EncodedText.h"
#include "platform/core/values/Variant.h"

// The names under which the console helper calls the shared helpers. They are the
// same code as UniversalExtension and GlobalMethods::CBool (no second copy); only
// the number text differs: the helper's older formatter without a decimals argument.
namespace CopiedCommands {

bool CBool(const Variant& value);
QString ToEnglishBRX(bool value);
QString HexPadBRX(const QString& hex);
QString EnsureUTF8EncodingBRX(const EncodedText& text);
QString EnsureUTF8EncodingBRX(const QString& text);
// A whole value gives its digits only; any other value up to four decimals,
// grouped ("-###,###,###,###,###,###,##0.####") or not ("-0.####"); a point that
// no decimal follows is dropped.
QString ToStringBRX(double value, bool groupThousands);
// The same digits ungrouped, with "." for the point whatever the user's locale: for
// text that code reads again (UniversalExtension::DataTextBRX).
QString DataTextBRX(double value);

}  // namespace CopiedCommands
