#pragma once

#include <QWebEngineView>

class QWebEngineProfile;

// The web view of the preview. It has a profile of its own that keeps nothing on
// disk and refuses every remote request, and it never follows a link itself: web
// and mail links go to the desktop's handlers, jumps within the page stay.
class PreviewView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit PreviewView(QWidget *parent = nullptr);
    ~PreviewView() override;

    // Shows a page made by PreviewPage. Relative references resolve against
    // `baseFolder`; a page too big to hand over inline is written to a file in
    // `supportFolder` and loaded from there.
    void showPage(const QString &page, const QString &baseFolder, const QString &supportFolder);
    // The file the last page went through; empty when it was handed over inline.
    QString pageFile() const { return pageFile_; }

private:
    QWebEngineProfile *profile_ = nullptr;
    QWebEnginePage *page_ = nullptr;
    QString pageFile_;
};
