#pragma once

#include <QObject>
#include <QString>

#include <functional>

class NoteEditor;
class PreviewView;
class QLabel;
class QStackedWidget;
class QToolButton;
class QWidget;
class TextStatisticsPopover;
class UserDefaults;

// The main window's preview side: the Edit/Preview switch, the page rendered from
// the editor's text, the web view that shows it, the word and character counter
// with its statistics popover, the markup-language choice and the style-sheet
// panel. The window hands over its widgets and tells it when a note was shown; it
// answers the menu commands of the preview itself, as a responder of the window.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    // Where the shown note lives: its notebook folder and title (empty when the
    // editor shows no note).
    struct NoteContext
    {
        QString notebookFolder;
        QString title;
    };

    struct Widgets
    {
        QWidget *window = nullptr;
        NoteEditor *editor = nullptr;
        QToolButton *editSegment = nullptr;
        QToolButton *previewSegment = nullptr;
        QStackedWidget *contentStack = nullptr;
        QWidget *webViewContainer = nullptr;
        QLabel *counter = nullptr;
    };

    PreviewController(UserDefaults &defaults, const Widgets &widgets,
                      std::function<NoteContext()> noteContext, QObject *parent = nullptr);
    ~PreviewController() override;

    // Whether the preview rather than the editor is shown.
    bool previewIsShown() const;
    // The web view, made when first needed.
    PreviewView *webView();
    // The page last rendered (kept even while no web view exists).
    const QString &lastPreviewPage() const { return lastPreviewPage_; }
    TextStatisticsPopover *statisticsPopover() const { return statisticsPopover_; }
    QWidget *styleSheetPanel() const { return styleSheetPanel_; }
    QString styleSheetText() const;

    // A note (or nothing) was put into the editor: the counter follows, and the
    // preview shows it when it is up.
    void noteShown();
    // The editor's text changed.
    void textChanged() { updateWordAndCharCounter(); }

public Q_SLOTS:
    void updateWordAndCharCounter();
    void popover_ShowTextStatistics(QObject *sender = nullptr);
    void toggleContentViews(QObject *sender = nullptr);
    void reloadPreviewWithNewCSSStyle();
    void selectMarkupLanguage(QObject *sender);
    // The style-sheet panel as a tool window in front; made on first use.
    void showCSSStyleSelectorHudPanel(QObject *sender = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString currentLanguage() const;

    UserDefaults &defaults_;
    Widgets widgets_;
    std::function<NoteContext()> noteContext_;
    PreviewView *webView_ = nullptr;
    QString lastPreviewPage_;
    TextStatisticsPopover *statisticsPopover_ = nullptr;
    QWidget *styleSheetPanel_ = nullptr;
};
