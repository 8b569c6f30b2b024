#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <typeindex>
#include <variant>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/FWColor.h"
#include "platform/core/values/FWDate.h"

class Dictionary;
class TypedArray;

// The framework's dynamic value. A plain C++ value: copying is cheap (arrays and
// dictionaries are shared immutably inside and copied when taken out), and copies
// may cross threads. Nothing here raises: a conversion that does not apply gives
// the empty value of the target type.
//
// Objects a Variant can hold: a property-list object (CFObject, shared: the same
// object comes back), a memory block (bytes), a Dictionary (a value), a file item
// (its absolute POSIX path) and any object of the program's own classes held by
// shared_ptr (FromObject/ObjectAs) or a QObject (weakly, FromQObject).
class Variant {
public:
    // The kinds the framework tells apart (its VarType numbers are not needed).
    enum class Type { Nil, Int32, Int64, Single, Double, Currency, Date, String, Boolean, Color, Object, Array };
    enum class ObjectKind { None, PlistObject, MemoryBlock, Dictionary, FileItem, Custom };

    // The framework's currency: a fixed-point number with four decimals.
    struct Currency {
        int64_t TenThousandths = 0;
        double ToDouble() const { return double(TenThousandths) / 10000.0; }
        static Currency FromDouble(double value);
        bool operator==(const Currency&) const = default;
    };

    Variant() = default;  // nothing
    Variant(int32_t value);
    Variant(int64_t value);
    Variant(long long value)  // qint64, which is not int64_t on this platform
        : Variant(int64_t(value))
    {
    }
    Variant(float value);
    Variant(double value);
    Variant(bool value);
    Variant(const QString& text);
    Variant(const char* utf8Text);  // convenience for literals
    Variant(const FWDate& date);
    Variant(const FWColor& color);
    Variant(const Currency& currency);
    Variant(const CFObject& object);  // a nil CFObject gives nothing
    Variant(const Dictionary& dictionary);
    Variant(const TypedArray& array);

    static Variant FromMemoryBlock(const QByteArray& bytes);
    static Variant FromFileItemPath(const QString& absolutePath);
    static Variant FromQObject(QObject* object);  // nullptr gives nothing
    template <class T>
    static Variant FromObject(std::shared_ptr<T> object)
    {
        if (!object) return Variant();
        Variant v;
        v.m_value = CustomObject{std::shared_ptr<void>(object), std::type_index(typeid(T)), {}};
        return v;
    }

    // --- what it holds --------------------------------------------------------
    Type GetType() const;
    ObjectKind GetObjectKind() const;  // None unless GetType() == Object
    bool IsNil() const { return GetType() == Type::Nil; }
    bool IsArray() const { return GetType() == Type::Array; }
    // Int32, Int64, Single, Double or Currency.
    bool IsNumeric() const;
    bool IsString() const { return GetType() == Type::String; }
    bool IsObject() const { return GetType() == Type::Object; }

    // --- the framework's plain conversions --------------------------------------
    // Text: numbers in plain decimal (C locale), Boolean "True"/"False", a date as
    // its SQL date-time, a colour as "&hAARRGGBB", nothing as "". Objects and arrays
    // have no text: nullopt from TryStringValue, "" from StringValue.
    std::optional<QString> TryStringValue() const;
    QString StringValue() const { return TryStringValue().value_or(QString()); }
    // Numbers: Doubles truncate toward zero and saturate; NaN gives 0; text that
    // reads as a number (C locale) gives that number; Boolean gives 1/0.
    int32_t Int32Value() const;
    int64_t Int64Value() const;
    double DoubleValue() const;
    // True for true, non-zero numbers and the text "True" (any case); false otherwise.
    bool BooleanValue() const;
    // The held number, or the number that the whole text reads as (C locale; no
    // surrounding blanks). nullopt when the value is no number.
    std::optional<double> NumericValue() const;

    // --- typed access (empty value when the kind differs) ---------------------
    FWDate DateValue() const;
    FWColor ColorValue() const;
    Currency CurrencyValue() const;
    CFObject PlistObjectValue() const;
    QByteArray MemoryBlockValue() const;
    QString FileItemPath() const;
    const Dictionary* DictionaryPtr() const;  // nullptr unless a Dictionary
    Dictionary DictionaryValue() const;       // a copy; empty when none
    const TypedArray* ArrayPtr() const;       // nullptr unless an array
    TypedArray ArrayValue() const;            // a copy; an empty Variant array when none
    QObject* QObjectValue() const;            // nullptr unless a live QObject
    template <class T>
    std::shared_ptr<T> ObjectAs() const
    {
        const auto* c = std::get_if<CustomObject>(&m_value);
        if (!c || c->type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(c->object);
    }
    // Identity of a held object (for "the same object"); nullptr for non-objects and
    // for value-like objects (memory blocks, dictionaries, file items).
    const void* ObjectIdentity() const;

    // The framework's equality: numbers compare as numbers (also against text that
    // reads wholly as a number), texts without regard to case, dates by instant,
    // objects by identity, memory blocks, dictionaries, file items and arrays by value.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    struct MemoryBlock {
        QByteArray bytes;
    };
    struct FileItem {
        QString path;
    };
    struct CustomObject {
        std::shared_ptr<void> object;
        std::type_index type;
        QPointer<QObject> qobject;  // set only for FromQObject
    };
    using Storage = std::variant<std::monostate, int32_t, int64_t, float, double, Currency, FWDate, QString, bool,
                                 FWColor, CFObject, MemoryBlock, std::shared_ptr<const Dictionary>, FileItem,
                                 CustomObject, std::shared_ptr<const TypedArray>>;
    Storage m_value;
};
