#pragma once

#include <QString>

class CAmListingPrinter;
class CAmPageLoop;
class QTextDocument;
class QWidget;

// A view of the preview pane: it loads the temporary listing file when a listing hint arrives and then
// shows, prints or previews it, and it answers the commands Print, Print preview, Page setup and Copy
// listing. The main frame holds one at a time.
class CAmOutputView {
public:
    // The views the pane can hold.
    enum class Kind { RichOutput, Html, Web };

    explicit CAmOutputView(CAmListingPrinter& printer) : m_printer(printer) {}
    virtual ~CAmOutputView() = default;
    CAmOutputView(const CAmOutputView&) = delete;
    CAmOutputView& operator=(const CAmOutputView&) = delete;

    virtual Kind ViewKind() const = 0;
    virtual QWidget* Widget() = 0;

    // A document hint with the temporary listing file: the three listing hints set the pending action and
    // load the file, then print or preview it; every other hint, and an empty file name, does nothing.
    // False when the file was loaded but could not be printed (reported).
    bool OnUpdate(int hint, const QString& listingFile);

    // Copy listing: the selection, or everything when nothing is selected (leaving nothing selected).
    virtual void CopyListing() = 0;
    virtual void PageSetup() = 0;
    // The text the view shows.
    virtual QString Text() const = 0;
    // The run mode the last listing hint asked for: 101 show, 103 print, 104 print preview.
    int PendingAction() const { return m_nPendingAction; }
    const QString& ListingFile() const { return m_strListingFile; }

protected:
    virtual void Load(const QString& path) = 0;
    // Prints (preview false) or previews the loaded listing; false when printing failed.
    virtual bool Print(bool preview) = 0;
    void SetPendingAction(int action) { m_nPendingAction = action; }
    // Prints or previews a document laid out by the page loop, with the view as the dialogs' parent; the
    // pending action returns to showing. A failure is reported; false then.
    bool PrintDocument(const QTextDocument& document, const CAmPageLoop& loop, bool preview);

    CAmListingPrinter& m_printer;

private:
    int m_nPendingAction = 101;
    QString m_strListingFile;
};
