#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class MarkupInterpreter;
class Preferences_MultiMarkdownExe;
class QListWidget;
class QStackedWidget;

// The preferences window, as far as the conversion panes need it: a list of panes
// beside the shown pane. The panes are made once, when the window is set up, and
// live as long as the window.
class PreferencesController : public QObject
{
    Q_OBJECT

public:
    enum Pane { MarkupInterpreterPane = 0, MultiMarkdownExePane = 1 };

    explicit PreferencesController(QObject *parent = nullptr);
    ~PreferencesController() override;

    QWidget *window() const { return window_; }
    MarkupInterpreter *markupInterpreter() const { return markupInterpreter_; }
    Preferences_MultiMarkdownExe *multiMarkdownExe() const { return multiMarkdownExe_; }

    // Embeds the pane's preferenceView in the content area and shows the window.
    void showPane(Pane pane);
    Pane currentPane() const;

private:
    void awakeFromNib();

    QPointer<QWidget> window_;
    QListWidget *paneList_ = nullptr;
    QStackedWidget *content_ = nullptr;
    MarkupInterpreter *markupInterpreter_ = nullptr;
    Preferences_MultiMarkdownExe *multiMarkdownExe_ = nullptr;
};
