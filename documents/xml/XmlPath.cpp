#include "documents/xml/XmlPath.h"

#include "documents/xml/XmlDocument.h"

#include <cstring>

namespace {

struct ParsedPath {
    bool valid = false;
    bool anyDepth = false;
    std::vector<std::string_view> steps; // element names, outermost first
    std::string_view attribute;          // empty when the path ends at an element
};

ParsedPath ParsePath(std::string_view path) {
    ParsedPath parsed;
    if (path.substr(0, 2) == "//") {
        parsed.anyDepth = true;
        path.remove_prefix(2);
    } else if (path.substr(0, 1) == "/") {
        path.remove_prefix(1);
    }
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        if (step.empty())
            return {};
        if (step.front() == '@') {
            if (slash != std::string_view::npos || step.size() == 1)
                return {};
            parsed.attribute = step.substr(1);
        } else {
            if (step.find_first_of("@[]()*") != std::string_view::npos)
                return {};
            parsed.steps.push_back(step);
        }
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    if (parsed.steps.empty())
        return {};
    parsed.valid = true;
    return parsed;
}

bool NameIs(const tinyxml2::XMLElement* element, std::string_view name) {
    const char* own = element->Name();
    return own != nullptr && std::string_view(own) == name;
}

// True when the element and its ancestors spell the steps from the last one backwards.
bool MatchesSteps(const tinyxml2::XMLElement* element, const ParsedPath& path) {
    const tinyxml2::XMLNode* node = element;
    for (size_t i = path.steps.size(); i-- > 0;) {
        const tinyxml2::XMLElement* current = node ? node->ToElement() : nullptr;
        if (current == nullptr || !NameIs(current, path.steps[i]))
            return false;
        node = current->Parent();
    }
    // An absolute path's first step is the document element.
    return path.anyDepth || (node != nullptr && node->ToDocument() != nullptr);
}

} // namespace

std::vector<XmlNode> SelectNodes(const XmlDocument& document, std::string_view path) {
    std::vector<XmlNode> matches;
    const ParsedPath parsed = ParsePath(path);
    if (!parsed.valid)
        return matches;
    const size_t depthNeeded = parsed.steps.size();
    // Walks the elements in document order without recursion; an absolute path is not searched below
    // the depth of its last step.
    const tinyxml2::XMLElement* element = document.Document().FirstChildElement();
    size_t depth = 1;
    while (element != nullptr) {
        if (depth >= depthNeeded && NameIs(element, parsed.steps.back()) && MatchesSteps(element, parsed)) {
            if (parsed.attribute.empty()) {
                matches.push_back({element, nullptr});
            } else {
                for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr;
                     a = a->Next()) {
                    if (std::string_view(a->Name()) == parsed.attribute) {
                        matches.push_back({element, a});
                        break;
                    }
                }
            }
        }
        const bool descend = parsed.anyDepth || depth < depthNeeded;
        const tinyxml2::XMLElement* child = descend ? element->FirstChildElement() : nullptr;
        if (child != nullptr) {
            element = child;
            ++depth;
            continue;
        }
        while (element != nullptr) {
            if (const tinyxml2::XMLElement* next = element->NextSiblingElement()) {
                element = next;
                break;
            }
            const tinyxml2::XMLNode* parent = element->Parent();
            element = parent ? parent->ToElement() : nullptr;
            --depth;
        }
    }
    return matches;
}

XmlNode SelectSingleNode(const XmlDocument& document, std::string_view path) {
    const std::vector<XmlNode> matches = SelectNodes(document, path);
    return matches.empty() ? XmlNode{} : matches.front();
}

std::optional<QString> FirstChildText(const tinyxml2::XMLNode* node) {
    if (node == nullptr)
        return std::nullopt;
    const tinyxml2::XMLNode* child = node->FirstChild();
    const tinyxml2::XMLText* text = child ? child->ToText() : nullptr;
    if (text == nullptr || text->CData())
        return std::nullopt;
    return QString::fromUtf8(text->Value());
}

std::optional<QString> FirstChildText(const XmlNode& node) {
    if (node.attribute != nullptr) {
        const char* value = node.attribute->Value();
        if (value == nullptr || *value == '\0')
            return std::nullopt;
        return QString::fromUtf8(value);
    }
    return FirstChildText(node.element);
}
