#pragma once
#include <QString>

#include "core/xml/XMLNodeRef.h"

// The writing side of the XML reader: what the system adds to a document of its own.
namespace XMLExtension {

// Appends an element named `name` holding one text node with the value (first
// percent-encoded when urlEncode is set) as the node's last child. An empty value
// still gives the element with its empty text node. Nothing happens for a nil node.
void SetString(const XMLNodeRef& node, const QString& name, const QString& value, bool urlEncode);

}  // namespace XMLExtension
