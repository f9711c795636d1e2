#pragma once

#include "engine/state/SelectionMap.h"
#include "options/tree/TreeReader.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class CAmbrelonDoc;
class CAmDirsTree;
class QCheckBox;

// The folder pane: the box "Select with subdirectories" (1208) above the folder tree (1207). It fills the
// tree, hands the tree's selection to the engine when the document collects the options, loads and saves
// selection files, and restores the remembered selection after its first fill.
class CAmTreeView : public QWidget {
public:
    // commandLineRun: a command-line save takes its selection from its file; the tree is never filled.
    CAmTreeView(CAmbrelonDoc& doc, bool commandLineRun, QWidget* parent = nullptr);
    ~CAmTreeView() override;

    CAmDirsTree* Tree() const { return m_pTree; }
    QCheckBox* WithSubdirsBox() const { return m_pWithSubdirs; }
    const SelectionMap& Selection() const;
    // The behaviour options the tree reads a folder with: archives and directory links as folders, numbers
    // recognised while sorting.
    CAmTreeReader::FolderOptions FolderOptions() const;

    // A hint of the document: the collect hint copies the selection into the engine; others are ignored.
    void OnUpdate(int hint);
    // Shows the state of 1208 that the document's options hold (after a configuration was loaded).
    void LoadOptions();

    // The commands "Load directories selection" and "Save directories selection": a file dialog, then
    // LoadSelection or SaveSelection with the chosen file.
    void OnLoadSelection();
    void OnSaveSelection();
    // The load command once a file is chosen: the tree is read afresh (which empties the selection), then
    // the file is applied. A path that is neither a folder nor a readable file is reported; false then.
    bool LoadSelection(const QString& path);
    // The save command once a file is chosen; a file that cannot be written is reported; false then.
    bool SaveSelection(const QString& path);

    // Reads a selection file, or takes a folder, and applies it to the tree (in a command-line run the
    // entries are taken as they stand). False, with errorText set to why when given, when the path is
    // neither a folder nor a readable file.
    bool LoadSelectionFile(const QString& path, QString* errorText = nullptr);
    // Writes the tree's selection; false with errorText set when nothing was written.
    bool SaveSelectionFile(const QString& path, QString* errorText = nullptr);

    // The remembered selection: the default selection file (empty when there is no per-user data folder).
    QString DefaultSelectionFile() const;
    // At close: with "Remember directories selection" on, and never in a command-line run, the selection is
    // written to the default selection file; a failure is reported.
    void SaveRememberedSelection();
    // True once the first fill, and the remembered selection after it, have reached the tree.
    bool IsFirstFillDone() const { return m_bFirstFillDone; }

private:
    struct Liveness;

    void StartFirstFill();
    void OnFirstFill(const QList<CAmTreeReader::TopLevel>& entries, int generation);
    void OnRememberedSelection(int generation, const SelectionMap& selection);
    void Refill();
    bool RememberSelection() const;

    CAmbrelonDoc& m_doc;
    bool m_bCommandLineRun;
    CAmDirsTree* m_pTree = nullptr;
    QCheckBox* m_pWithSubdirs = nullptr;
    bool m_bFirstFillDone = false;
    // Raised by every refill: a remembered selection read for an older tree is not applied.
    int m_nGeneration = 0;
    std::shared_ptr<Liveness> m_pLiveness;
};
