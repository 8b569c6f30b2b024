#include "platform/core/values/Dictionary.h"

Dictionary::Dictionary(std::initializer_list<std::pair<Variant, Variant>> pairs)
{
    for (const auto& [k, v] : pairs) SetValue(k, v);
}

QString Dictionary::hashKey(const Variant& key)
{
    // Keys that Variant's equality may call equal must land in one bucket; the
    // bucket is then searched with that equality. Text that reads as a number may
    // equal a number key, so both go by their numeric value.
    if (auto n = key.NumericValue()) return QStringLiteral("n:") + QString::number(*n, 'g', 17);
    switch (key.GetType()) {
        case Variant::Type::String:
            return QStringLiteral("s:") + key.StringValue().toCaseFolded();
        case Variant::Type::Date:
            return QStringLiteral("d:") + QString::number(key.DateValue().UnixTime());
        case Variant::Type::Object:
            return QStringLiteral("o:") + QString::number(quintptr(key.ObjectIdentity()));
        default:
            return QStringLiteral("t:") + QString::number(int(key.GetType())) + key.StringValue();
    }
}

int Dictionary::indexOf(const Variant& key) const
{
    const QString h = hashKey(key);
    int found = -1;
    for (auto it = m_index.constFind(h); it != m_index.cend() && it.key() == h; ++it) {
        const int i = it.value();
        // A number key and a text key are different keys in a dictionary, even
        // where Variant's equality compares them as numbers.
        if (m_keys.at(i).IsString() != key.IsString()) continue;
        if (m_keys.at(i) == key && (found < 0 || i < found)) found = i;
    }
    return found;
}

bool Dictionary::HasKey(const Variant& key) const
{
    return indexOf(key) >= 0;
}

Variant Dictionary::Value(const Variant& key) const
{
    const int i = indexOf(key);
    return i >= 0 ? m_values.at(i) : Variant();
}

Variant Dictionary::Lookup(const Variant& key, const Variant& defaultValue) const
{
    const int i = indexOf(key);
    return i >= 0 ? m_values.at(i) : defaultValue;
}

void Dictionary::SetValue(const Variant& key, const Variant& value)
{
    const int i = indexOf(key);
    if (i >= 0) {
        m_values[i] = value;
        return;
    }
    m_keys.append(key);
    m_values.append(value);
    m_index.insert(hashKey(key), int(m_keys.size()) - 1);
}

bool Dictionary::Remove(const Variant& key)
{
    const int i = indexOf(key);
    if (i < 0) return false;
    m_keys.removeAt(i);
    m_values.removeAt(i);
    rebuildIndex();
    return true;
}

void Dictionary::Clear()
{
    m_keys.clear();
    m_values.clear();
    m_index.clear();
}

Variant Dictionary::Key(int index) const
{
    return index >= 0 && index < Count() ? m_keys.at(index) : Variant();
}

Variant Dictionary::ValueAt(int index) const
{
    return index >= 0 && index < Count() ? m_values.at(index) : Variant();
}

void Dictionary::rebuildIndex()
{
    m_index.clear();
    for (int i = 0; i < m_keys.size(); ++i) m_index.insert(hashKey(m_keys.at(i)), i);
}

bool Dictionary::operator==(const Dictionary& other) const
{
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        const int j = other.indexOf(m_keys.at(i));
        if (j < 0 || !(other.m_values.at(j) == m_values.at(i))) return false;
    }
    return true;
}
