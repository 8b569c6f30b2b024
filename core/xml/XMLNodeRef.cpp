/*
 * Ties a pugixml node to shared ownership of its document; the constructor leaves both members set
 * or both empty.
 */
#include "core/xml/XMLNodeRef.h"

XMLNodeRef::XMLNodeRef(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node)
    : m_document(std::move(document)), m_node(node)
{
    // A node without its document would dangle; treat it as nil.
    if (!m_document) m_node = pugi::xml_node();
    // A nil reference must not keep a whole document in memory.
    if (!m_node) m_document.reset();
}

XMLNodeRef XMLNodeRef::NewDocument()
{
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_node root = *document;
    return XMLNodeRef(std::move(document), root);
}

XMLNodeRef XMLNodeRef::InSameDocument(pugi::xml_node other) const
{
    return XMLNodeRef(m_document, other);
}
