#pragma once

#include "library/preview/previewview.h"

// The help window's web view: the preview's closed view, served under the help
// scheme from the bundle's help book and nothing else. The frame page stays in the
// main frame; the pages move through its frame, by our script or by the book's own
// links. A web or mail link leaves the view only after the user's own click.
class HelpView : public PreviewView
{
    Q_OBJECT

public:
    explicit HelpView(QWidget *parent = nullptr);

    // Serves the folder `helpbookRoot` and loads `indexUrl` (a URL of the help scheme
    // inside it).
    void showBook(const QString &helpbookRoot, const QUrl &indexUrl);

    bool acceptsNavigation(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame,
                           const QUrl &current) const override;

private:
    QUrl indexUrl_;
};
