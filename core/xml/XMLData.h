#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "core/xml/XMLNodeRef.h"
#include "platform/core/values/FWColor.h"
#include "platform/core/values/FWDate.h"

class FolderItem;
class SmartFolderItemBRX;

// A small read-only view of one node of a parsed XML document. Every getter takes
// a default that it answers when the query finds no value, so callers test Exists()
// once after parsing and otherwise never deal with missing elements.
//
// Queries are XPath expressions evaluated with the reader's node as the context
// node; the system only ever asks for plain child-element names ("version"). A
// query that is not valid XPath finds nothing.
//
// The reader holds a shared reference to its document, so a reader (and any node
// taken out of it with GetNode) stays valid for as long as it is held.
class XMLData {
public:
    // The empty reader: Exists() is false and every query finds nothing.
    XMLData() = default;
    // A reader over the node (nil allowed).
    explicit XMLData(XMLNodeRef node);

    // Parses the text; an empty reader when the text is empty or does not parse.
    // A parse failure is shown in the plain message box when showErrors is set,
    // else written to the system log.
    static XMLData CreateFromString(const QString& text, bool showErrors);
    // Parses the file; an empty reader when the file is nil, missing, does not
    // parse or holds no node. Failures are reported as for CreateFromString.
    static XMLData CreateFromFile(const FolderItem& file, bool showErrors);

    bool Exists() const { return !m_node.IsNil(); }

    QString GetRawString(const QString& query, const QString& defaultValue) const;
    int32_t GetInteger(const QString& query, int32_t defaultValue) const;
    double GetDouble(const QString& query, double defaultValue) const;
    bool GetBoolean(const QString& query, bool defaultValue) const;
    // useKitDecoder: plain percent-decoding of UTF-8 bytes; otherwise the decoder
    // that also repairs the result's encoding.
    QString GetURLDecodedString(const QString& query, const QString& defaultValue, bool useKitDecoder) const;
    QString GetHTMLDecodedString(const QString& query, const QString& defaultValue) const;
    // The number in the text as the integer form of a colour (&hAARRGGBB).
    FWColor GetColor(const QString& query, const FWColor& defaultValue) const;
    // A date whose total seconds are the number in the text.
    FWDate GetDate(const QString& query, const FWDate& defaultValue) const;

    // A file reference stored as URL-encoded XML text: the default when the query
    // finds nothing, else the reference made from the text, or nil when none can be.
    std::shared_ptr<SmartFolderItemBRX> GetSmartFile(const QString& query,
                                                     const std::shared_ptr<SmartFolderItemBRX>& defaultValue) const;
    // The same reference resolved to its item (nil when no reference can be made).
    FolderItem GetFile(const QString& query, const FolderItem& defaultValue) const;
    // The reader's own node for an empty query; else the first node found, or nil.
    XMLNodeRef GetNode(const QString& query) const;
    // A reader over the first node found; an empty reader when nothing is found.
    XMLData GetXMLData(const QString& query) const;
    // The query finds at least one node (an empty element counts).
    bool HasValue(const QString& query) const;
    // The values of the direct children of GetNode(query) named elementName
    // (letter case ignored); a child without child nodes adds the empty text.
    QStringList GetArray(const QString& query, const QString& elementName, bool urlDecode, bool useKitDecoder) const;
    // The value of every node found, in document order; elements without child
    // nodes add nothing.
    QStringList GetRawStrings(const QString& query) const;
    // The node's own attribute; the default when it is missing or empty.
    QString GetAttribute(const QString& name, const QString& defaultValue) const;
    QString GetElementName() const;
    // The node serialised as XML text.
    QString ToString() const;

    const XMLNodeRef& node() const { return m_node; }

private:
    // The value of the first node found; found tells whether there was one.
    QString GetVariable(const QString& query, bool& found) const;

    XMLNodeRef m_node;
};
