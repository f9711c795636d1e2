/*
 * Compiles a small path language into element-name steps and an optional final attribute, then
 * tests it against the stack of open element names as a streaming reader meets each element. Any
 * rejected form leaves m_steps empty; IsValid reports that, and Matches then matches nothing.
 */
#include "documents/xml/XmlPath.h"

XmlPath::XmlPath(std::string_view path) {
    if (path.substr(0, 2) == "//") {
        m_anyDepth = true;
        path.remove_prefix(2);
    } else if (path.substr(0, 1) == "/") {
        path.remove_prefix(1);
    }
    std::vector<std::string> steps;
    std::string attribute;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        // An empty step, as in "a//b", a trailing "/" or an empty path, returns here and leaves
        // the path invalid.
        if (step.empty())
            return;
        if (step.front() == '@') {
            // "@name" must be the last step and cannot be a bare "@".
            if (slash != std::string_view::npos || step.size() == 1)
                return;
            attribute = step.substr(1);
        } else {
            if (step.find_first_of("@[]()*") != std::string_view::npos)
                return;
            steps.emplace_back(step);
        }
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    // A path of only "@id" has no element step, so it stays invalid.
    if (steps.empty())
        return;
    m_steps = std::move(steps);
    m_attribute = std::move(attribute);
}

bool XmlPath::Matches(const std::vector<std::string>& open, size_t depth) const {
    const size_t count = m_steps.size();
    // An absolute path's first step is the document element.
    if (count == 0 || depth < count || (!m_anyDepth && depth != count))
        return false;
    // Compares from the innermost name outwards. For example, "//b/c" with open a, b, c at depth 3
    // checks open[2] against "c" and open[1] against "b"; "/a/b" would need a depth of exactly 2.
    for (size_t i = count; i-- > 0;) {
        if (open[depth - count + i] != m_steps[i])
            return false;
    }
    return true;
}
