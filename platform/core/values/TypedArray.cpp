#include "platform/core/values/TypedArray.h"

TypedArray::TypedArray(ElementType type, const QString& className) : m_type(type), m_className(className) {}

TypedArray::TypedArray(ElementType type, std::initializer_list<Variant> items) : m_type(type)
{
    for (const Variant& v : items) Append(v);
}

Variant::Type TypedArray::ReportedElementType() const
{
    switch (m_type) {
        case ElementType::Boolean:
            return Variant::Type::Boolean;
        case ElementType::Color:
            return Variant::Type::Color;
        case ElementType::Date:
            return Variant::Type::Date;
        case ElementType::Double:
            return Variant::Type::Double;
        case ElementType::Int32:
            return Variant::Type::Int32;
        case ElementType::Int64:
            return Variant::Type::Int64;
        case ElementType::Single:
            return Variant::Type::Single;
        case ElementType::String:
            return Variant::Type::String;
        case ElementType::Currency:
            return Variant::Type::Currency;
        case ElementType::Variant:
        case ElementType::Dictionary:
        case ElementType::Object:
        case ElementType::ClassObject:
            break;
    }
    return Variant::Type::Object;
}

Variant TypedArray::At(int index) const
{
    if (index < 0 || index >= Count()) return Variant();
    return m_items.at(index);
}

bool TypedArray::Accepts(const Variant& value) const
{
    switch (m_type) {
        case ElementType::Variant:
            return true;
        case ElementType::Dictionary:
            return value.IsNil() || value.GetObjectKind() == Variant::ObjectKind::Dictionary;
        case ElementType::Object:
            return value.IsNil() || value.IsObject();
        case ElementType::ClassObject:
            return value.IsNil() || value.GetObjectKind() == Variant::ObjectKind::Custom;
        default:
            return value.GetType() == ReportedElementType();
    }
}

bool TypedArray::Append(const Variant& value)
{
    if (!Accepts(value)) return false;
    m_items.append(value);
    return true;
}

bool TypedArray::Set(int index, const Variant& value)
{
    if (index < 0 || index >= Count() || !Accepts(value)) return false;
    m_items[index] = value;
    return true;
}

bool TypedArray::Insert(int index, const Variant& value)
{
    if (index < 0 || index > Count() || !Accepts(value)) return false;
    m_items.insert(index, value);
    return true;
}

bool TypedArray::RemoveAt(int index)
{
    if (index < 0 || index >= Count()) return false;
    m_items.removeAt(index);
    return true;
}

bool TypedArray::operator==(const TypedArray& other) const
{
    return m_type == other.m_type && m_className == other.m_className && m_items == other.m_items;
}
