/*
 * Appends an element with a single text child to a node, the shape XMLData reads back, since it
 * takes an element's value from its first child.
 */
#include "core/xml/XMLExtension.h"

#include <QByteArray>

#include "core/xml/XMLTextValues.h"

namespace XMLExtension {

void SetString(const XMLNodeRef& node, const QString& name, const QString& value, bool urlEncode)
{
    if (node.IsNil()) return;
    const QByteArray elementName = name.toUtf8();
    const QByteArray text = (urlEncode ? XMLTextValues::URLEncode(value) : value).toUtf8();
    pugi::xml_node element = node.node().append_child(elementName.constData());
    if (!element) return;  // nodes that cannot hold elements (text, attributes) take none
    element.append_child(pugi::node_pcdata).set_value(text.constData());
}

}  // namespace XMLExtension
