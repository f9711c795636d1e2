#pragma once

#include <tinyxml2.h>

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

class XmlDocument;

// A node a path selects: an element, or an attribute of one.
struct XmlNode {
    const tinyxml2::XMLElement* element = nullptr;
    const tinyxml2::XMLAttribute* attribute = nullptr; // set for an attribute node

    explicit operator bool() const { return element != nullptr; }
};

// Paths of child steps separated by "/": a leading "/" starts at the document, a leading "//" lets the
// first step match at any depth, and a final step "@name" selects an attribute. Names are compared
// with the name as written, prefix included; namespace declarations play no part. Any other form
// (empty inner steps, predicates, axes) selects nothing. Matches come in document order.
std::vector<XmlNode> SelectNodes(const XmlDocument& document, std::string_view path);
// The first match, or a null node.
XmlNode SelectSingleNode(const XmlDocument& document, std::string_view path);

// The text of a node's first child when that child is a text node (not CDATA); an attribute's first
// child is its value. None otherwise.
std::optional<QString> FirstChildText(const tinyxml2::XMLNode* node);
std::optional<QString> FirstChildText(const XmlNode& node);
