#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <utility>

#include "platform/core/values/Variant.h"

// The framework's dictionary: variant keys and values, kept in insertion order.
// Text keys compare without regard to case ("Name" and "NAME" are one key; the
// first spelling stays), numbers compare by value (5 and 5.0 are one key, the
// text "5" is another), other keys as Variant's equality. Setting an existing key
// replaces its value in place. A plain value (copy-on-write), safe to copy across
// threads.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(std::initializer_list<std::pair<Variant, Variant>> pairs);

    int Count() const { return int(m_keys.size()); }
    bool IsEmpty() const { return m_keys.isEmpty(); }
    bool HasKey(const Variant& key) const;
    // The value under the key; nothing when absent.
    Variant Value(const Variant& key) const;
    // The value, or the default when the key is absent.
    Variant Lookup(const Variant& key, const Variant& defaultValue) const;
    void SetValue(const Variant& key, const Variant& value);
    bool Remove(const Variant& key);
    void Clear();

    // In insertion order; index out of range gives nothing.
    Variant Key(int index) const;
    Variant ValueAt(int index) const;
    const QList<Variant>& Keys() const { return m_keys; }
    const QList<Variant>& Values() const { return m_values; }

    bool operator==(const Dictionary& other) const;

private:
    int indexOf(const Variant& key) const;
    void rebuildIndex();
    static QString hashKey(const Variant& key);

    QList<Variant> m_keys;
    QList<Variant> m_values;
    // Normalised key -> indexes of keys with that normalised form (collisions are
    // resolved with Variant's equality).
    QMultiHash<QString, int> m_index;
};
