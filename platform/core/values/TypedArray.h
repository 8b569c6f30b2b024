#pragma once
#include <QList>
#include <QString>
#include <initializer_list>

#include "platform/core/values/Variant.h"

// An array as the framework keeps it in a variant: its elements and the element
// type it was declared with. Appending a value of another type is refused (the
// framework's type mismatch), so code reading an array of a certain kind can tell
// when the array is of another kind. A plain value (copy-on-write elements).
class TypedArray {
public:
    enum class ElementType {
        Boolean,
        Color,
        Date,
        Double,
        Int32,
        Int64,
        Single,
        String,
        Currency,
        Variant,     // any value, nothing included
        Dictionary,  // Dictionary values or nothing
        Object,      // any object or nothing
        ClassObject  // objects of one of the program's classes (see ClassName)
    };

    explicit TypedArray(ElementType type = ElementType::Variant, const QString& className = QString());
    TypedArray(ElementType type, std::initializer_list<Variant> items);  // items that don't fit are left out

    ElementType GetElementType() const { return m_type; }
    QString ClassName() const { return m_className; }
    // The element type the framework reports: Object for arrays of variants,
    // dictionaries and other objects; the value type otherwise.
    Variant::Type ReportedElementType() const;

    int Count() const { return int(m_items.size()); }
    int LastIndex() const { return Count() - 1; }
    bool IsEmpty() const { return m_items.isEmpty(); }
    // Nothing for an index out of range.
    Variant At(int index) const;
    const QList<Variant>& Items() const { return m_items; }

    // Whether a value may be stored in this array.
    bool Accepts(const Variant& value) const;
    // False (and no change) on type mismatch or an index out of range.
    bool Append(const Variant& value);
    bool Set(int index, const Variant& value);
    bool Insert(int index, const Variant& value);
    bool RemoveAt(int index);

    bool operator==(const TypedArray& other) const;

private:
    ElementType m_type;
    QString m_className;
    QList<Variant> m_items;
};
