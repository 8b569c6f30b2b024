/*
 * Parses XML text or files with pugixml and answers values found from one node by XPath. The two
 * factories hand the root element and shared ownership of its document to a reader, or report a
 * failed parse and return an empty one. The getters that take a query and a default go through
 * GetVariable, which reads the first hit, and then convert its text. The default stands in for a
 * missing value only, not for text that converts badly. GetNode and GetXMLData pass the document's
 * ownership along, so their results outlive the reader they came from.
 */
#include "core/xml/XMLData.h"

#include <QByteArray>

#include <sys/stat.h>
#include <cmath>
#include <limits>
#include <sstream>

#include "core/xml/XMLTextValues.h"
#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"

namespace {

QString FromPugi(const pugi::char_t* text)
{
    return QString::fromUtf8(text);
}

// Runs the query from the node; an empty set when the query does not compile.
pugi::xpath_node_set Select(pugi::xml_node context, const QString& query)
{
    // A null context or an empty query finds nothing and never reaches the XPath compiler.
    if (!context || query.isEmpty()) return {};
    try {
        const QByteArray utf8 = query.toUtf8();
        pugi::xpath_node_set found = context.select_nodes(utf8.constData());
        found.sort();  // document order, whatever the expression's axes
        return found;
    } catch (const pugi::xpath_exception&) {
        // An expression that yields no node set, such as "count(a)", also throws in select_nodes
        // and ends here.
        return {};
    }
}

// The value a found node stands for: an attribute's value, or the value of an
// element's first child node. Elements without child nodes (and every other kind
// of node) stand for nothing.
bool ValueOf(const pugi::xpath_node& hit, QString& value)
{
    if (hit.attribute()) {
        value = FromPugi(hit.attribute().value());
        return true;
    }
    const pugi::xml_node node = hit.node();
    // Only the first child is read: <a>x<b/>y</a> gives "x". <a><b>x</b></a> counts as found but
    // gives the empty text, because an element node has no value of its own.
    if (node.type() == pugi::node_element && node.first_child()) {
        value = FromPugi(node.first_child().value());
        return true;
    }
    return false;
}

pugi::xml_node FirstNode(const pugi::xpath_node_set& found)
{
    // The loop leaves on its first pass, so an attribute as first hit gives the null node even
    // when elements follow it.
    for (const pugi::xpath_node& hit : found) {
        // An attribute hit has no node of its own to hand out.
        if (hit.node()) return hit.node();
        return {};
    }
    return {};
}

void Report(const QString& message, bool showErrors)
{
    if (showErrors)
        PlatformHooks::ShowPlainMessageBox(message);
    else
        SystemLog::WriteSystemLog(message);
}

}  // namespace

XMLData::XMLData(XMLNodeRef node) : m_node(std::move(node)) {}

XMLData XMLData::CreateFromString(const QString& text, bool showErrors)
{
    // Empty text counts as "no document" rather than as a failure, so nothing is reported.
    if (text.isEmpty()) return XMLData();
    auto document = std::make_shared<pugi::xml_document>();
    // The text is already decoded; an encoding named in the declaration no
    // longer applies to these bytes.
    const QByteArray utf8 = text.toUtf8();
    // load_buffer copies the bytes, so the document does not depend on utf8 afterwards. With
    // parse_default, text made of blanks only leaves no node: <a> </a> reads like <a/>, and the
    // getters answer their default.
    const pugi::xml_parse_result result = document->load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()),
                                                                pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        Report(QStringLiteral("The string could not be parsed as XML.\n\nDefaults will be used if applicable.\n\n"
                              "Error Code: ") +
                   QString::number(static_cast<int>(result.status)),
               showErrors);
        return XMLData();
    }
    // Taken before the move below, which empties the pointer.
    const pugi::xml_node root = document->document_element();
    return XMLData(XMLNodeRef(std::move(document), root));
}

XMLData XMLData::CreateFromFile(const FolderItem& file, bool showErrors)
{
    // A nil or missing file is silent too; reports are kept for files that exist but cannot be
    // used.
    if (file.isNull() || !file.exists()) return XMLData();
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result result;
    // Only a regular file is read: a pipe or a device would never end.
    struct stat st {};
    // stat follows links, so a link to a regular file is still read. When stat itself fails,
    // load_file runs anyway and its status supplies the error code. The status set for other kinds
    // of file makes result test false, which leads to the same report.
    if (::stat(file.nativePath().constData(), &st) == 0 && !S_ISREG(st.st_mode))
        result.status = pugi::status_io_error;
    else
        result = document->load_file(file.nativePath().constData());
    if (!result) {
        Report(QStringLiteral("The file \"") + file.name() +
                   QStringLiteral("\" could not be read.\n\nThe current user may not have permissions to read this "
                                  "file, or the XML syntax could be invalid. Defaults will be used if "
                                  "applicable.\n\nError Code:") +
                   QString::number(static_cast<int>(result.status)),
               showErrors);
        return XMLData();
    }
    const pugi::xml_node root = document->document_element();
    if (!root) return XMLData();
    return XMLData(XMLNodeRef(std::move(document), root));
}

QString XMLData::GetVariable(const QString& query, bool& found) const
{
    // Set first, so that the early returns leave the caller's flag defined.
    found = false;
    if (m_node.IsNil()) return QString();
    const pugi::xpath_node_set hits = Select(m_node.node(), query);
    if (hits.empty()) return QString();
    QString value;
    // Only the first hit counts, even when it stands for nothing.
    found = ValueOf(hits.first(), value);
    return found ? value : QString();
}

QString XMLData::GetRawString(const QString& query, const QString& defaultValue) const
{
    bool found = false;
    const QString value = GetVariable(query, found);
    return found ? value : defaultValue;
}

int32_t XMLData::GetInteger(const QString& query, int32_t defaultValue) const
{
    bool found = false;
    const QString value = GetVariable(query, found);
    if (!found) return defaultValue;
    // Text without a number gives 0, not the default: "abc" gives 0, "12.9" gives 12, and
    // "3000000000" is held at 2147483647.
    return XMLTextValues::ToInt32(XMLTextValues::LeadingNumber(value));
}

double XMLData::GetDouble(const QString& query, double defaultValue) const
{
    bool found = false;
    const QString value = GetVariable(query, found);
    return found ? XMLTextValues::LeadingNumber(value) : defaultValue;
}

bool XMLData::GetBoolean(const QString& query, bool defaultValue) const
{
    bool found = false;
    const QString value = GetVariable(query, found);
    return found ? XMLTextValues::TruthOf(value) : defaultValue;
}

QString XMLData::GetURLDecodedString(const QString& query, const QString& defaultValue, bool useKitDecoder) const
{
    bool found = false;
    const QString value = GetVariable(query, found);
    if (!found) return defaultValue;
    return XMLTextValues::URLDecode(value, useKitDecoder);
}

QString XMLData::GetHTMLDecodedString(const QString& query, const QString& defaultValue) const
{
    bool found = false;
    const QString value = GetVariable(query, found);
    return found ? XMLTextValues::HTMLDecode(value) : defaultValue;
}

FWColor XMLData::GetColor(const QString& query, const FWColor& defaultValue) const
{
    bool found = false;
    const QString value = GetVariable(query, found);
    if (!found) return defaultValue;
    // The text has to be decimal, since LeadingNumber reads "&hFF" as 0. Signed and unsigned
    // spellings of a colour agree: "-1" and "4294967295" both become 0xFFFFFFFF.
    return FWColor::FromInteger(XMLTextValues::ToUInt32(XMLTextValues::LeadingNumber(value)));
}

FWDate XMLData::GetDate(const QString& query, const FWDate& defaultValue) const
{
    bool found = false;
    const QString value = GetVariable(query, found);
    if (!found) return defaultValue;
    FWDate date = FWDate::Now();
    // Text without a number is still a value and sets 0 seconds; a fraction is dropped.
    date.SetTotalSeconds(XMLTextValues::ToInt64(XMLTextValues::LeadingNumber(value)));
    return date;
}

XMLNodeRef XMLData::GetNode(const QString& query) const
{
    if (m_node.IsNil()) return XMLNodeRef();
    if (query.isEmpty()) return m_node;
    return m_node.InSameDocument(FirstNode(Select(m_node.node(), query)));
}

XMLData XMLData::GetXMLData(const QString& query) const
{
    // A nil node gives an empty reader, so lookups can be chained without checks and a missing
    // step ends in the last getter's default.
    return XMLData(GetNode(query));
}

bool XMLData::HasValue(const QString& query) const
{
    if (m_node.IsNil()) return false;
    // Counts hits, not values: for <v/> this is true while GetRawString still answers its default.
    return !Select(m_node.node(), query).empty();
}

QStringList XMLData::GetArray(const QString& query, const QString& elementName, bool urlDecode,
                              bool useKitDecoder) const
{
    QStringList values;
    const XMLNodeRef parent = GetNode(query);
    if (parent.IsNil()) return values;
    for (pugi::xml_node child : parent.node().children()) {
        // Unlike the XPath queries, which match names exactly, this ignores letter case. Text
        // nodes have an empty name, so a non-empty elementName passes over them.
        if (FromPugi(child.name()).compare(elementName, Qt::CaseInsensitive) != 0) continue;
        // An empty element keeps its place in the list: <i>a</i><i/><i>b</i> gives three entries
        // here, whereas GetRawStrings would give two.
        QString value = child.first_child() ? FromPugi(child.first_child().value()) : QString();
        if (urlDecode) value = XMLTextValues::URLDecode(value, useKitDecoder);
        values.append(value);
    }
    return values;
}

QStringList XMLData::GetRawStrings(const QString& query) const
{
    QStringList values;
    if (m_node.IsNil()) return values;
    for (const pugi::xpath_node& hit : Select(m_node.node(), query)) {
        QString value;
        if (ValueOf(hit, value)) values.append(value);
    }
    return values;
}

QString XMLData::GetAttribute(const QString& name, const QString& defaultValue) const
{
    if (m_node.IsNil()) return defaultValue;
    const QByteArray utf8 = name.toUtf8();
    // pugixml answers a null attribute for an unknown name, and its value is the empty text, so
    // missing and empty attributes cannot be told apart. The name is matched as written and is not
    // an XPath query.
    const QString value = FromPugi(m_node.node().attribute(utf8.constData()).value());
    return value.isEmpty() ? defaultValue : value;
}

QString XMLData::GetElementName() const
{
    if (m_node.IsNil()) return QString();
    return FromPugi(m_node.node().name());
}

QString XMLData::ToString() const
{
    if (m_node.IsNil()) return QString();
    std::ostringstream out;
    // format_raw adds no indentation or line breaks, and the node's whole subtree is written. The
    // bytes are UTF-8, which is what fromStdString expects.
    m_node.node().print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}
