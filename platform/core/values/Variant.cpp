#include "platform/core/values/Variant.h"

#include <cmath>
#include <limits>

#include "platform/core/values/Dictionary.h"
#include "platform/core/values/TypedArray.h"

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Doubles become whole numbers by truncation toward zero, saturating at the range
// ends; NaN becomes 0 (never converted into some arbitrary integer).
template <class I>
I TruncateSaturate(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (d <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return I(d);
}

// A whole text that reads as a number in the C locale, without surrounding blanks.
std::optional<double> ReadWholeNumber(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

QString DoubleText(double d, int precisionDigits)
{
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // The shortest text that reads back as the same number, in plain notation for
    // ordinary magnitudes.
    QString s = QString::number(d, 'g', precisionDigits);
    return s;
}

}  // namespace

Variant::Currency Variant::Currency::FromDouble(double value)
{
    return Currency{TruncateSaturate<int64_t>(std::round(value * 10000.0))};
}

Variant::Variant(int32_t value) : m_value(value) {}
Variant::Variant(int64_t value) : m_value(value) {}
Variant::Variant(float value) : m_value(value) {}
Variant::Variant(double value) : m_value(value) {}
Variant::Variant(bool value) : m_value(value) {}
Variant::Variant(const QString& text) : m_value(text) {}
Variant::Variant(const char* utf8Text) : m_value(QString::fromUtf8(utf8Text)) {}
Variant::Variant(const FWDate& date) : m_value(date) {}
Variant::Variant(const FWColor& color) : m_value(color) {}
Variant::Variant(const Currency& currency) : m_value(currency) {}
Variant::Variant(const CFObject& object)
{
    if (!object.IsNil()) m_value = object;
}
Variant::Variant(const Dictionary& dictionary) : m_value(std::make_shared<const Dictionary>(dictionary)) {}
Variant::Variant(const TypedArray& array) : m_value(std::make_shared<const TypedArray>(array)) {}

Variant Variant::FromMemoryBlock(const QByteArray& bytes)
{
    Variant v;
    v.m_value = MemoryBlock{bytes};
    return v;
}

Variant Variant::FromFileItemPath(const QString& absolutePath)
{
    Variant v;
    v.m_value = FileItem{absolutePath};
    return v;
}

Variant Variant::FromQObject(QObject* object)
{
    if (!object) return Variant();
    Variant v;
    // The pointer is only an identity here: the QObject's parent owns it.
    v.m_value = CustomObject{std::shared_ptr<void>(static_cast<void*>(object), [](void*) {}),
                             std::type_index(typeid(QObject)), QPointer<QObject>(object)};
    return v;
}

Variant::Type Variant::GetType() const
{
    return std::visit(Overloaded{
                          [](std::monostate) { return Type::Nil; },
                          [](int32_t) { return Type::Int32; },
                          [](int64_t) { return Type::Int64; },
                          [](float) { return Type::Single; },
                          [](double) { return Type::Double; },
                          [](const Currency&) { return Type::Currency; },
                          [](const FWDate&) { return Type::Date; },
                          [](const QString&) { return Type::String; },
                          [](bool) { return Type::Boolean; },
                          [](const FWColor&) { return Type::Color; },
                          [](const std::shared_ptr<const TypedArray>&) { return Type::Array; },
                          [](const auto&) { return Type::Object; },
                      },
                      m_value);
}

Variant::ObjectKind Variant::GetObjectKind() const
{
    return std::visit(Overloaded{
                          [](const CFObject&) { return ObjectKind::PlistObject; },
                          [](const MemoryBlock&) { return ObjectKind::MemoryBlock; },
                          [](const std::shared_ptr<const Dictionary>&) { return ObjectKind::Dictionary; },
                          [](const FileItem&) { return ObjectKind::FileItem; },
                          [](const CustomObject&) { return ObjectKind::Custom; },
                          [](const auto&) { return ObjectKind::None; },
                      },
                      m_value);
}

bool Variant::IsNumeric() const
{
    switch (GetType()) {
        case Type::Int32:
        case Type::Int64:
        case Type::Single:
        case Type::Double:
        case Type::Currency:
            return true;
        default:
            return false;
    }
}

std::optional<QString> Variant::TryStringValue() const
{
    return std::visit(
        Overloaded{
            [](std::monostate) -> std::optional<QString> { return QString(); },
            [](int32_t i) -> std::optional<QString> { return QString::number(i); },
            [](int64_t i) -> std::optional<QString> { return QString::number(i); },
            [](float f) -> std::optional<QString> { return DoubleText(f, 7); },
            [](double d) -> std::optional<QString> { return DoubleText(d, 15); },
            [](const Currency& c) -> std::optional<QString> {
                QString s = QString::number(c.ToDouble(), 'f', 4);
                while (s.endsWith(QLatin1Char('0'))) s.chop(1);
                if (s.endsWith(QLatin1Char('.'))) s.chop(1);
                return s;
            },
            [](const FWDate& d) -> std::optional<QString> { return d.SQLDateTime(); },
            [](const QString& s) -> std::optional<QString> { return s; },
            [](bool b) -> std::optional<QString> { return b ? QStringLiteral("True") : QStringLiteral("False"); },
            [](const FWColor& c) -> std::optional<QString> {
                return QStringLiteral("&h") +
                       QStringLiteral("%1").arg(c.ToInteger(), 8, 16, QLatin1Char('0')).toUpper();
            },
            [](const auto&) -> std::optional<QString> { return std::nullopt; },
        },
        m_value);
}

std::optional<double> Variant::NumericValue() const
{
    return std::visit(Overloaded{
                          [](int32_t i) -> std::optional<double> { return double(i); },
                          [](int64_t i) -> std::optional<double> { return double(i); },
                          [](float f) -> std::optional<double> { return double(f); },
                          [](double d) -> std::optional<double> { return d; },
                          [](const Currency& c) -> std::optional<double> { return c.ToDouble(); },
                          [](const QString& s) -> std::optional<double> { return ReadWholeNumber(s); },
                          [](const auto&) -> std::optional<double> { return std::nullopt; },
                      },
                      m_value);
}

int64_t Variant::Int64Value() const
{
    if (const auto* i = std::get_if<int64_t>(&m_value)) return *i;
    if (const auto* i = std::get_if<int32_t>(&m_value)) return *i;
    if (const auto* b = std::get_if<bool>(&m_value)) return *b ? 1 : 0;
    if (const auto* c = std::get_if<Currency>(&m_value)) return c->TenThousandths / 10000;
    if (auto n = NumericValue()) return TruncateSaturate<int64_t>(*n);
    return 0;
}

int32_t Variant::Int32Value() const
{
    if (const auto* i = std::get_if<int32_t>(&m_value)) return *i;
    const int64_t wide = Int64Value();
    if (wide > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (wide < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(wide);
}

double Variant::DoubleValue() const
{
    if (const auto* b = std::get_if<bool>(&m_value)) return *b ? 1.0 : 0.0;
    return NumericValue().value_or(0.0);
}

bool Variant::BooleanValue() const
{
    if (const auto* b = std::get_if<bool>(&m_value)) return *b;
    if (const auto* s = std::get_if<QString>(&m_value))
        return s->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (IsNumeric()) return DoubleValue() != 0.0;
    return false;
}

FWDate Variant::DateValue() const
{
    if (const auto* d = std::get_if<FWDate>(&m_value)) return *d;
    return FWDate();
}

FWColor Variant::ColorValue() const
{
    if (const auto* c = std::get_if<FWColor>(&m_value)) return *c;
    return FWColor();
}

Variant::Currency Variant::CurrencyValue() const
{
    if (const auto* c = std::get_if<Currency>(&m_value)) return *c;
    if (auto n = NumericValue()) return Currency::FromDouble(*n);
    return Currency();
}

CFObject Variant::PlistObjectValue() const
{
    if (const auto* o = std::get_if<CFObject>(&m_value)) return *o;
    return CFObject();
}

QByteArray Variant::MemoryBlockValue() const
{
    if (const auto* m = std::get_if<MemoryBlock>(&m_value)) return m->bytes;
    return QByteArray();
}

QString Variant::FileItemPath() const
{
    if (const auto* f = std::get_if<FileItem>(&m_value)) return f->path;
    return QString();
}

const Dictionary* Variant::DictionaryPtr() const
{
    if (const auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&m_value)) return d->get();
    return nullptr;
}

Dictionary Variant::DictionaryValue() const
{
    if (const Dictionary* d = DictionaryPtr()) return *d;
    return Dictionary();
}

const TypedArray* Variant::ArrayPtr() const
{
    if (const auto* a = std::get_if<std::shared_ptr<const TypedArray>>(&m_value)) return a->get();
    return nullptr;
}

TypedArray Variant::ArrayValue() const
{
    if (const TypedArray* a = ArrayPtr()) return *a;
    return TypedArray();
}

QObject* Variant::QObjectValue() const
{
    if (const auto* c = std::get_if<CustomObject>(&m_value)) return c->qobject.data();
    return nullptr;
}

const void* Variant::ObjectIdentity() const
{
    if (const auto* c = std::get_if<CustomObject>(&m_value)) return c->object.get();
    if (const auto* o = std::get_if<CFObject>(&m_value)) return o->IdentityPointer();
    return nullptr;
}

bool Variant::operator==(const Variant& other) const
{
    const Type a = GetType();
    const Type b = other.GetType();
    if (a == Type::Nil || b == Type::Nil) return a == b;
    if (IsNumeric() || other.IsNumeric()) {
        const bool bothNumericKinds = IsNumeric() && other.IsNumeric();
        const bool numberAndText = (IsNumeric() && other.IsString()) || (IsString() && other.IsNumeric());
        if (!bothNumericKinds && !numberAndText) return false;
        const auto x = NumericValue();
        const auto y = other.NumericValue();
        return x && y && *x == *y;
    }
    if (a != b) return false;
    switch (a) {
        case Type::String:
            return std::get<QString>(m_value).compare(std::get<QString>(other.m_value), Qt::CaseInsensitive) == 0;
        case Type::Boolean:
            return std::get<bool>(m_value) == std::get<bool>(other.m_value);
        case Type::Date:
            return DateValue().SameInstant(other.DateValue());
        case Type::Color:
            return ColorValue() == other.ColorValue();
        case Type::Array:
            return *ArrayPtr() == *other.ArrayPtr();
        case Type::Object:
            break;
        default:
            return false;
    }
    const ObjectKind k = GetObjectKind();
    if (k != other.GetObjectKind()) return false;
    switch (k) {
        case ObjectKind::MemoryBlock:
            return MemoryBlockValue() == other.MemoryBlockValue();
        case ObjectKind::FileItem:
            return FileItemPath() == other.FileItemPath();
        case ObjectKind::Dictionary:
            return *DictionaryPtr() == *other.DictionaryPtr();
        default:
            return ObjectIdentity() == other.ObjectIdentity();
    }
}
