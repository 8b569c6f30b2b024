// The variant and array half of UniversalExtension: arrays held in variants, the
// display text of any variant and dictionary look-ups.
#include <cmath>

#include "core/convert/CoreFoundationExtension.h"
#include "core/convert/ExtensionDate.h"
#include "core/convert/UniversalExtension.h"
#include "platform/core/values/SystemLog.h"

namespace UniversalExtension {

CFObject ToCFArrayBRX(const QByteArray& bytes)
{
    const CFObject object = CFObject::FromData(bytes);
    if (object.GetKind() != CFObject::Kind::Array) return CFObject();
    return object;
}

CFObject ToCFArrayBRX(const QString& text)
{
    return ToCFArrayBRX(text.toUtf8());
}

namespace {

TypedArray ArrayValue(const Variant& value, int depth)
{
    TypedArray out(TypedArray::ElementType::Variant);
    const TypedArray* source = value.ArrayPtr();
    if (!source) return out;
    using E = TypedArray::ElementType;
    switch (source->GetElementType()) {
        case E::Boolean:
        case E::Color:
        case E::Date:
        case E::Double:
        case E::Int32:
        case E::Int64:
        case E::Single:
        case E::String:
        case E::Dictionary:
            for (const Variant& v : source->Items()) out.Append(v);
            return out;
        case E::Currency:
            return out;  // not an element type the framework reads back
        case E::Variant:
        case E::Object:
            for (const Variant& v : source->Items()) {
                if (!v.IsArray()) {
                    out.Append(v);
                } else if (depth < CFObject::MaxDepth) {
                    out.Append(Variant(ArrayValue(v, depth + 1)));
                } else {
                    out.Append(Variant());  // nested beyond any sensible document
                }
            }
            return out;
        case E::ClassObject:
            break;
    }
    SystemLog::WriteSystemLog(QStringLiteral("Failed to convert variant to correct type."));
    return out;
}

QString HexBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

}  // namespace

TypedArray ArrayValueBRX(const Variant& value)
{
    return ArrayValue(value, 0);
}

QStringList ArrayValueAsStringBRX(const Variant& value)
{
    QStringList out;
    if (!value.IsArray()) return out;
    const TypedArray items = ArrayValueBRX(value);
    for (const Variant& v : items.Items())
        if (const std::optional<QString> text = v.TryStringValue()) out << *text;
    return out;
}

namespace {

QString TextOfValue(const Variant& value, bool trim, bool asData)
{
    switch (value.GetType()) {
        case Variant::Type::Nil:
            return QString();
        case Variant::Type::Boolean:
            return ToEnglishBRX(value.BooleanValue());
        case Variant::Type::Date:
            return ExtensionDate::NiceDateBRX(value.DateValue(), false, true);
        case Variant::Type::Double:
            return asData ? DataTextBRX(value.DoubleValue()) : ToStringBRX(value.DoubleValue(), false, -1);
        case Variant::Type::Int32:
        case Variant::Type::Int64:
            return asData ? QString::number(value.Int32Value()) : ToStringBRX(value.Int32Value(), false);
        case Variant::Type::Single:
        case Variant::Type::String:
            return value.StringValue();
        case Variant::Type::Array:
            return ArrayValueAsStringBRX(value).join(QLatin1Char('\n'));
        case Variant::Type::Object:
            break;
        default:
            return QString();  // currency, colour
    }
    switch (value.GetObjectKind()) {
        case Variant::ObjectKind::MemoryBlock: {
            const QString text = QLatin1Char('<') + HexBytes(value.MemoryBlockValue()) + QLatin1Char('>');
            return trim ? text.trimmed() : text;
        }
        case Variant::ObjectKind::PlistObject:
            return TextOfValue(CoreFoundationExtension::ValueAsFWBRX(value.PlistObjectValue()), true, asData);
        default:
            return QString();  // dictionaries, file items and other objects
    }
}

}  // namespace

QString StringValueBRX(const Variant& value, bool trim)
{
    return TextOfValue(value, trim, false);
}

QString DataStringValueBRX(const Variant& value, bool trim)
{
    return TextOfValue(value, trim, true);
}

Variant LookupVariantBRX(const Dictionary* dictionary, const QString& key)
{
    if (!dictionary) return Variant();
    return dictionary->Value(Variant(key));
}

Variant LookupVariantBRX(const Dictionary& dictionary, const QString& key)
{
    return LookupVariantBRX(&dictionary, key);
}

}  // namespace UniversalExtension
