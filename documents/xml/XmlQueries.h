#pragma once

#include <QString>

#include <string_view>

class XmlDocument;

// The texts of every node the path selects, joined by ", " (a node without a text child still adds its
// separator), trimmed of white space at the end, each line break (CR LF, CR or LF) made one blank.
QString SelectNodesText(const XmlDocument& document, std::string_view path);

// The texts of the children of the first node the path selects, each child that has a text child
// adding its text with ";" before it when the result is not empty; trimmed as SelectNodesText does.
QString SelectNodeItems(const XmlDocument& document, std::string_view path);

// Trims white space at the end and makes each line break one blank.
QString TidyNodeText(QString text);
