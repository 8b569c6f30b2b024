#pragma once
#include <QString>

#include <memory>
#include <pugixml.hpp>

// A node of a parsed XML document that keeps its document alive. A reader, or any
// code that takes a node out of a reader, holds one of these instead of a bare
// pugi::xml_node, so a node can never outlive the document it lives in.
// A default-constructed reference is nil.
class XMLNodeRef {
public:
    XMLNodeRef() = default;
    XMLNodeRef(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node);

    // A new, empty document; the reference stands for the document node itself, so
    // elements can be appended to it.
    static XMLNodeRef NewDocument();

    bool IsNil() const { return !m_node; }
    explicit operator bool() const { return !IsNil(); }

    pugi::xml_node node() const { return m_node; }
    const std::shared_ptr<pugi::xml_document>& document() const { return m_document; }

    // The same document, another of its nodes (nil when the node is empty).
    XMLNodeRef InSameDocument(pugi::xml_node other) const;

    friend bool operator==(const XMLNodeRef& a, const XMLNodeRef& b) { return a.m_node == b.m_node; }

private:
    std::shared_ptr<pugi::xml_document> m_document;
    pugi::xml_node m_node;
};
