/*
 * Builds display strings from the nodes that SelectNodes and SelectSingleNode return for a path.
 * Node texts are joined by ", " and child texts by ";", and both results pass through
 * TidyNodeText.
 */
#include "documents/xml/XmlQueries.h"

#include "documents/xml/XmlPath.h"

QString TidyNodeText(QString text) {
    qsizetype end = text.size();
    // isSpace covers Unicode white space, not only ASCII blanks.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    // CR LF is replaced first, so the pair becomes one blank rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString SelectNodesText(const XmlDocument& document, std::string_view path) {
    QString text;
    bool first = true;
    for (const XmlNode& node : SelectNodes(document, path)) {
        // The separator comes before every node after the first, even one without text; three
        // nodes whose middle one is empty give "a, , c".
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        if (const auto value = FirstChildText(node))
            text += *value;
    }
    return TidyNodeText(text);
}

QString SelectNodeItems(const XmlDocument& document, std::string_view path) {
    QString text;
    const XmlNode node = SelectSingleNode(document, path);
    // A selection that lands on an attribute gives empty text; only an element's children are
    // listed.
    if (node && node.attribute == nullptr) {
        for (const tinyxml2::XMLNode* child = node.element->FirstChild(); child != nullptr;
             child = child->NextSibling()) {
            // Children without a text child are skipped and leave no empty item.
            if (const auto value = FirstChildText(child)) {
                if (!text.isEmpty())
                    text += u';';
                text += *value;
            }
        }
    }
    return TidyNodeText(text);
}
