#pragma once

#include <string>
#include <string_view>
#include <vector>

// Paths of child steps separated by "/": a leading "/" starts at the document, a leading "//" lets the
// first step match at any depth, and a final step "@name" selects an attribute. Names are compared
// with the name as written, prefix included; namespace declarations play no part. Any other form
// (empty inner steps, predicates, axes) selects nothing.
class XmlPath {
public:
    explicit XmlPath(std::string_view path);

    bool IsValid() const { return !m_steps.empty(); }
    // The attribute selected, or empty when the path selects elements.
    const std::string& Attribute() const { return m_attribute; }
    // True when the element just opened is selected (or holds the attribute selected): open holds the
    // names of the open elements, outermost first and that element last; only the first depth count.
    bool Matches(const std::vector<std::string>& open, size_t depth) const;

private:
    bool m_anyDepth = false;
    std::vector<std::string> m_steps; // element names, outermost first
    std::string m_attribute;
};
