#pragma once

#include "app/window/preview/OutputView.h"

#include <QUrl>
#include <QWebEngineView>

// The preview of HTML listings in a web engine, for listings that need scripts (Explorer mode): the view
// stays on the listing file; clicked links open in the desktop's program, new windows are refused and
// the listing cannot reach remote addresses or other local files. Printing and the print preview wait
// until the page has loaded.
class CAmbrelonView : public QWebEngineView, public CAmOutputView {
public:
    explicit CAmbrelonView(CAmListingPrinter& printer, QWidget* parent = nullptr);
    ~CAmbrelonView() override;

    Kind ViewKind() const override { return Kind::Web; }
    QWidget* Widget() override { return this; }
    void CopyListing() override;
    void PageSetup() override;
    QString Text() const override { return m_strText; }
    // True once the last listing has loaded.
    bool IsLoaded() const { return m_bLoaded; }

protected:
    void Load(const QString& path) override;
    bool Print(bool preview) override;

private:
    class Page;
    void OnLoadFinished(bool ok);
    void PrintLoaded(bool preview);

    Page* m_pPage;
    QUrl m_listing;
    bool m_bLoaded = false;
    QString m_strText;
};
