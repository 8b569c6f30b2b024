#pragma once
#include <plist/plist.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/values/PlistGuard.h"

// A property-list object: the Core Foundation object of the framework's kit, stood
// in for by a libplist node, plus two kinds libplist has no node for, Null and URL.
//
// Ownership: a CFObject owns its node tree (RAII; freed when the last copy goes).
// Copying a CFObject shares the object: both copies are the same object (IsSameObject),
// as a framework object reference would be. Reading an item of an array or a value of
// a dictionary gives an independent deep copy of that item, so no handle can ever point
// into a tree that another handle changes or frees. Every access locks the object, so
// copies may be read and changed from several threads.
//
// A nil CFObject (default-constructed) stands for the framework's nil.
class CFObject {
public:
    enum class Kind {
        Nil,         // no object
        String,      // CFString
        Number,      // CFNumber (integer or floating-point)
        Boolean,     // CFBoolean
        Date,        // CFDate: seconds since 2001-01-01 00:00:00 GMT
        Data,        // CFData
        Array,       // CFArray / CFMutableArray
        Dictionary,  // CFDictionary / CFMutableDictionary (string keys)
        URL,         // CFURL: our own kind, never inside an array or dictionary
        Null,        // CFNull: our own kind, never inside an array or dictionary
        UID,         // keyed-archiver UID (only ever read from binary plists)
    };

    CFObject() = default;

    // --- making objects -------------------------------------------------------
    static CFObject NewString(const QString& text);
    // A string of raw bytes as they are (libplist keeps bytes; no check).
    static CFObject NewStringFromBytes(const QByteArray& bytes);
    static CFObject NewInteger(int64_t value);
    static CFObject NewReal(double value);
    static CFObject NewBoolean(bool value);
    // Seconds since 2001-01-01 00:00:00 GMT; libplist keeps whole seconds reliably,
    // fractions only through usec.
    static CFObject NewDate(double absoluteTime);
    static CFObject NewData(const QByteArray& bytes);
    static CFObject NewMutableArray();
    static CFObject NewMutableDictionary();
    static CFObject NewNull();
    // A file URL made from an absolute POSIX path, or any URL text ("file:///…").
    static CFObject NewURL(const QString& urlOrPath);

    // Takes ownership of a libplist root node (nullptr gives nil). Only for trees
    // built in our own code: outside bytes go through FromData.
    static CFObject AdoptNode(plist_t root);
    // Deep copy of any libplist node; the caller keeps its own.
    static CFObject CopyOfNode(plist_t node);
    // Walks a libplist dictionary node's pairs once, in its order; f(key, value)
    // returns false to stop. The key is never null.
    template <class F>
    static void ForEachNodePair(plist_t dict, F f)
    {
        PlistGuard::ForEachNodePair(dict, std::move(f));
    }

    // Reads an XML or binary property list; nil when the bytes are no property list
    // or are one of the documents PlistGuard::Parse refuses because libplist 2.2 would
    // crash or abort on them. A dictionary holding a key twice keeps the last copy.
    // Use these, never plist_from_* directly, for any bytes from outside.
    static CFObject FromData(const QByteArray& bytes);
    // The same, telling in notes what the reading left out (PlistGuard::ReadNotes): a
    // value the file holds that no object can, which a reader that only reads may
    // pass over, but a writer must not take for the file's whole content.
    static CFObject FromData(const QByteArray& bytes, PlistGuard::ReadNotes* notes);
    static CFObject FromXML(const QByteArray& xml);

    // Deepest nesting of arrays and dictionaries that we read or build.
    static constexpr int MaxDepth = PlistGuard::MaxDepth;
    // Most nodes that shared containers may add to a binary property list's tree
    // beyond one for each reference the list holds: MaxExpandedNodes, and one for
    // every ListBytesPerExpandedNode bytes of the list (PlistGuard::MostExpandedNodes).
    static constexpr uint64_t MaxExpandedNodes = PlistGuard::MaxExpandedNodes;
    static constexpr uint64_t ListBytesPerExpandedNode = PlistGuard::ListBytesPerExpandedNode;
    // Most bytes of strings and data a binary property list may expand to beyond its
    // own size: MaxExpansionBytes, and ExpansionBytesPerListByte for every byte of the
    // list (PlistGuard::MostExpansionBytes).
    static constexpr uint64_t MaxExpansionBytes = PlistGuard::MaxExpansionBytes;
    static constexpr uint64_t ExpansionBytesPerListByte = PlistGuard::ExpansionBytesPerListByte;

    // --- common -------------------------------------------------------------
    bool IsNil() const { return !m_obj; }
    explicit operator bool() const { return !IsNil(); }
    Kind GetKind() const;
    // The kit's type description ("CFString", "CFDictionary", "CFNull", …), "" for nil.
    QString TypeDescription() const;
    // Numeric type identifier of the kind (stable numbers of our own), 0 for nil.
    int TypeID() const;
    // The object as an XML property list (UTF-8). Empty for nil, Null and URL. Every
    // value is written as it reads back, but for dates: the form has whole seconds
    // and four-digit years, so a date outside the years 0 to 9999 is written as the
    // nearest date of those years (see PlistXmlWriter).
    QByteArray XML() const;
    // The same; exact tells whether the text reads back as exactly this object (false
    // where the form cannot carry a value as it is: a date's fraction of a second, a
    // year outside 0 to 9999).
    QByteArray XML(bool* exact) const;
    // The object as a binary property list, for a file other programs read: every
    // value as it is, or nothing. Empty for nil, Null and URL, and for an object
    // holding a string or key whose bytes are not UTF-8 (lone surrogates aside, which
    // are written as the UTF-16 units they were read from): no form that other
    // readers take keeps them (see PlistWriter::Mode::File).
    QByteArray Binary() const;
    bool IsSameObject(const CFObject& other) const { return m_obj && m_obj == other.m_obj; }
    const void* IdentityPointer() const { return m_obj.get(); }
    // Deep equality of kind and value.
    bool Equals(const CFObject& other) const;
    // A deep copy that shares nothing with this one.
    CFObject Copy() const;

    // --- typed reads (each gives the empty value for another kind) --------------
    QString StringValue() const;     // the bytes read as UTF-8 (DecodeUtf8Name)
    QByteArray StringBytes() const;  // the bytes as stored (may be invalid UTF-8)
    bool IsFloat() const;            // a Number holding a floating-point type
    double DoubleValue() const;      // Numbers of either type
    int32_t IntegerValue() const;    // saturated to the Int32 range; doubles truncated
    int64_t Int64Value() const;      // integers as stored (signed); doubles truncated
    bool BooleanValue() const;
    double AbsoluteTime() const;  // Date
    QByteArray DataValue() const;
    QString URLString() const;  // URL: the URL text ("file:///…")
    QString URLPath() const;    // URL: the local path, "" for a non-file URL

    // --- arrays ---------------------------------------------------------------
    int Count() const;                 // items of an array, pairs of a dictionary, else 0
    CFObject ItemAt(int index) const;  // deep copy; nil out of range
    // Appends a deep copy of the item. False (nothing appended) when this is not an
    // array, the item is nil or of a kind libplist cannot store (Null, URL), or the
    // result would nest deeper than MaxDepth.
    bool Append(const CFObject& item);

    // --- dictionaries ---------------------------------------------------------
    // Every pair in the dictionary's order, each value a deep copy, read in one
    // walk: loops over KeyAt/ValueAt walk the dictionary again for every index.
    // Keys are read as UTF-8 (DecodeUtf8Name: a byte-order mark at the start is
    // kept); a key whose bytes are not UTF-8 reads with U+FFFD in
    // place of them, so two such keys can read the same.
    std::vector<std::pair<QString, CFObject>> Entries() const;
    // Every key's bytes as stored, in the dictionary's order; no value is copied.
    std::vector<QByteArray> KeyBytes() const;
    // The same with every key's bytes as stored.
    std::vector<std::pair<QByteArray, CFObject>> EntriesWithKeyBytes() const;
    // A dictionary of the pairs in their order, keys as bytes (copies of the values).
    // A key that stands twice keeps its first value; a pair whose value no
    // dictionary can hold (nil, Null, URL, too deep) or whose key holds a NUL is
    // left out. Linear in the pairs' size whatever the keys.
    static CFObject NewDictionary(const std::vector<std::pair<QByteArray, CFObject>>& entries);
    QString KeyAt(int index) const;     // in the dictionary's order
    CFObject ValueAt(int index) const;  // deep copy
    QStringList Keys() const;
    // The methods below name a key by its bytes as EncodeKeyName gives them
    // (platform/core/values/Utf8Name.h): the text's UTF-8, and for a key read by
    // DecodeKeyName the bytes it was read from.
    bool HasKey(const QString& key) const;     // exact (case-sensitive) key
    CFObject Value(const QString& key) const;  // deep copy; nil when absent
    // The kit's Add: a key that is already present keeps its value. False when nothing
    // was added (not a dictionary, key present, value nil/Null/URL, too deep).
    bool Add(const QString& key, const CFObject& value);
    // Sets or replaces the value of a key. False as for Add (except "key present"),
    // and for a key that holds a NUL (keys are stored as C strings). Past
    // PlistGuard::kUnhashedDictionary keys the dictionary is made anew, so a Set
    // costs its whole size there: make a large dictionary with NewDictionary.
    bool Set(const QString& key, const CFObject& value);
    bool Remove(const QString& key);

    // --- low level --------------------------------------------------------------
    // A deep copy of the node for libplist calls; the caller frees it (plist_free).
    // nullptr for nil, Null and URL.
    plist_t CopyNode() const;

private:
    static CFObject Parse(const QByteArray& bytes, bool binaryAllowed, PlistGuard::ReadNotes* notes = nullptr);
    struct Object;
    explicit CFObject(std::shared_ptr<Object> obj) : m_obj(std::move(obj)) {}
    std::shared_ptr<Object> m_obj;
};
