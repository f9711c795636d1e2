#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The fixture tree of the writer tests (MakeFixtureTree) with names that break pages and scripts
// added: quotes, backslashes, CR, the line and paragraph separators, markup, placeholders, bytes that
// are not UTF-8, and a third level with a subfolder (sub/deeper/deepest).
void MakeHostileExplorerTree(const QString& root);

// Reads an Explorer-mode page: Python's html.parser takes the markup, node runs the page's own script
// elements (those the writer generates: date positions, icons and file arrays; not the libraries) in a
// fresh context. The result:
//   "tree": [{"id", "title", "parent"}] for every <li> of the folder tree, in page order (parent: the id
//       of the enclosing <li>, "" at the top; title: the item's text);
//   "left": placeholders of the template still in the page;
//   "head": the texts of the column-names row;
//   "divs": {"header", "footer"}: the text of those elements when present; "title": the page title;
//   "files": {"f<id>": [[kind, cell texts...]]}, every cell's HTML read back to its text (entities
//       decoded, non-breaking spaces as blanks), a notice row as ["notice", text];
//   "html": the same arrays with the cells as written (HTML);
//   "vars": yearPosition, monthPosition, dayPosition, shouldActivateKey, folderIcon, fileIcon;
//   "pwned": whether the scripts set globalThis.pwned; "error": node's error, if any.
QJsonObject ReadExplorerPage(const QString& path);

// Runs a script text with node in a fresh context and returns its globals as JSON (functions left out);
// "error" holds the exception text when it threw.
QJsonObject RunScriptInNode(const QString& script);
