#pragma once

#include "writers/html/HtmlOutput.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// An HTML listing that looks like a file manager: the folder tree on one side, the active folder's
// files in a table on the other. The page is the ExplorerMode folder's Template.html with its
// placeholders filled: head, the folder's scripts and style sheets, a style block generated from the
// HTML options, header, column names, the tree as nested lists, the two icons and, folder by folder,
// the file rows as script arrays keyed "f<folder id>".
class CExplorerHtmlOutput : public CAmHtmlOutput {
public:
    CExplorerHtmlOutput(const ListingOptions& options, FileTime listingTime);

    // Unlike the other writers, a template that cannot be used ends the listing: the exception of
    // GetHeader passes to the caller.
    bool BeginListing(const CAmListingDescription& listing) override;
    QString GetHeader() override;
    QString GetFileRow(const CAmListingRow& row) override;
    QString GetFolderRow(const CAmListingRow& row) override;
    QString GetFooter() override;
    // Cell text for a single-quoted script string whose value is put into the page as HTML.
    QString EscapeText(QString text) const override;
    // The date positions for sorting and whether the first folder is activated.
    QString GetScript() const override;

    // Rows as the row builder's cells stand: a file row (recordId: the file's id, that of the folder
    // for a subdirectory entry, which is kind 0 instead of 1) listed under a folder, and the opening of
    // a folder's array.
    QString ExplorerFileRow(int64_t recordId, int64_t displayFolderId, bool subdirectory);
    QString ExplorerFolderRow(int64_t folderId);

    // Reads Template.html; throws std::runtime_error("Invalid template!") when the file cannot be read
    // or lacks one of the placeholders.
    void LoadExplorerTemplate();
    QString BuildExplorerStyles() const;
    // The last component of a folder path ("/" for the root), with "/" added when asked.
    static QString GetTreeNodeName(const QString& path, bool endWithSeparator);
    QString FormatTreeItem(const CAmFolderNode& folder) const;
    // The folder tree as nested lists, handed to sink in parts of whole lines.
    void EmitTree(const std::function<void(const QString&)>& sink) const;

    const QString& FolderIcon() const { return m_strFolderIcon; }
    const QString& FileIcon() const { return m_strFileIcon; }

    enum Placeholder : int {
        PH_HEAD,
        PH_SCRIPTS,
        PH_STYLES,
        PH_USERSTYLES,
        PH_TABLEHEADERROW,
        PH_HEADER,
        PH_TREE,
        PH_FOLDERICON,
        PH_FILEICON,
        PH_FILES,
        PH_FOOTER,
        PH_COUNT
    };
    // The placeholders as written in the template, by Placeholder.
    static const std::array<QString, PH_COUNT>& PlaceholderNames();

private:
    // A piece of the template: literal text, or a placeholder (text empty).
    struct Piece {
        int placeholder = -1;
        QString text;
    };
    // The pieces from..to with the placeholders' values, handed to sink (the tree in parts); a
    // "<%FILES%>" after the cut stays as it is.
    void EmitPieces(size_t from, size_t to, const std::function<void(const QString&)>& sink) const;
    // The same, as one text.
    QString FillPieces(size_t from, size_t to) const;
    // The text of a piece that is no tree: its literal text or its placeholder's value.
    const QString& PieceText(const Piece& piece) const;
    // The values of the header's placeholders but the tree, and the state of a new page.
    void PrepareHeaderValues();
    // Appends a top folder and the folders below it to tree, calling written after each line.
    void AppendTreeFolder(const CAmFolderNode& top, QString& tree,
                          const std::function<void()>& written) const;
    QString GetFooterText() const;

    QString m_strTemplate;
    bool m_bNoFolderYet = true;
    bool m_bFirstRowInFolder = true;
    QString m_strFolderIcon;
    QString m_strFileIcon;

    std::vector<Piece> m_pieces;
    size_t m_nFilesPiece = 0; // index of the first "<%FILES%>" piece
    std::array<QString, PH_COUNT> m_values;
    int64_t m_nOpenFolderId = 0; // the folder whose array is open, 0 before the first
    // Set while text for HTML (not for a script string) is escaped through the base's helpers.
    mutable bool m_bHtmlText = false;
};
