#pragma once

#include "shell/batchreplacerulelist.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace Ui {
class Preferences_General;
class Preferences_BatchReplace;
} // namespace Ui
class AppearancePane;
class StyleSheetPanel;
class EditorPane;
class NotebooksPane;
class FullScreenPane;
class InterpreterPane;
class CriticMarkupPane;
class MultiMarkdownPane;
class PrintingPane;
class QAction;
class QActionGroup;
class QMainWindow;
class QStackedWidget;
class QToolBar;
class TypographyPane;
class UserDefaults;

// The preferences window: a toolbar of panes over a content area that shows one
// pane at a time. Made once, on first use, together with every pane it hosts (what
// a pane writes when it is made is written then); closing the window keeps it all,
// and showing it again shows the pane last chosen. Besides hosting, it runs the
// general pane (note file extension, global hot key, external application) and the
// batch-replace list.
class PreferencesController : public QObject
{
    Q_OBJECT

public:
    explicit PreferencesController(QObject *parent = nullptr);
    PreferencesController(UserDefaults &defaults, QObject *parent = nullptr);
    ~PreferencesController() override;

    QWidget *window() const;
    QToolBar *thePreferencesToolbar() const { return toolbar_; }

    // Orders the window front (made at construction, so nothing is made here).
    void showWindow(QObject *sender = nullptr);
    // The view shown for `tag`; null for a tag without a pane.
    QWidget *viewForTag(int tag) const;

    // Asks for the external application (a desktop entry or a program); an empty
    // path when cancelled. Tests answer in place of the open panel.
    using ApplicationChooser = std::function<QString(QWidget *parent)>;
    void setApplicationChooserForTesting(ApplicationChooser chooser)
    {
        appChooser_ = std::move(chooser);
    }

    // ---- For tests only: nothing in the program calls these ----
    // The tag of the pane shown; 0 before any.
    int currentTag() const { return currentTag_; }
    QMainWindow *preferencesWindow() const;
    // The toolbar item of `tag`; null when there is none.
    QAction *toolbarItem(int tag) const;
    TypographyPane *typographyPane() const { return typographyPane_; }
    AppearancePane *appearancePane() const { return appearancePane_; }
    StyleSheetPanel *styleSheetPanel() const { return styleSheetPanel_; }
    EditorPane *editorPane() const { return editorPane_; }
    NotebooksPane *notebooksPane() const { return notebooksPane_; }
    FullScreenPane *fullScreenPane() const { return fullScreenPane_; }
    InterpreterPane *interpreterPane() const { return interpreterPane_; }
    MultiMarkdownPane *multiMarkdownPane() const { return multiMarkdownPane_; }
    PrintingPane *printingPane() const { return printingPane_; }

public Q_SLOTS:
    // Shows the pane of `tag` and titles the window after it; any other tag changes
    // nothing. Answers whether it did.
    bool selectedPrefPane(int tag);
    void changeFileExtensionTextbundlePlain();
    void enteredANewFileExtensionByHandActionTrigger();
    void saveTheShortCut();
    void previewInCustomAppSelection();
    void showDragFormatHelp();
    void removeAllBatchReplaceRules();
    void batchReplace_Remove_Single();
    void loadBatchReplaceTable();
    void load_BatchReplaceDicFromDefaults();

Q_SIGNALS:
    // A new hot key was saved (clearing it says nothing: the listener sees the
    // settings go).
    void shortcutChanged();
    // The hot-key field took the keyboard focus (true) or gave it up (false).
    void recordingHotKeyChanged(bool recording);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRecordingHotKey(bool recording);
    void setUp();
    void windowDidLoad();
    void addPane(int tag, QWidget *view);
    void setUpGeneralPane();
    void setUpBatchReplacePane();

    UserDefaults &defaults_;
    QPointer<QMainWindow> window_;
    QToolBar *toolbar_ = nullptr;
    QActionGroup *toolbarItems_ = nullptr;
    QStackedWidget *contentBox_ = nullptr;
    // Keeps the panes' controls from changing under a wheel meant for the pane.
    QObject *wheelGuard_ = nullptr;
    std::map<int, QWidget *> views_;
    std::map<int, QAction *> items_;
    int currentTag_ = 0;

    std::unique_ptr<Ui::Preferences_General> general_;
    std::unique_ptr<Ui::Preferences_BatchReplace> batchForm_;
    QWidget *generalPrevView_ = nullptr;
    QWidget *view_BatchReplacePrefs_ = nullptr;
    BatchReplaceRuleList batchReplace_;
    ApplicationChooser appChooser_;

    // The last saved hot key.
    QString characters_;
    QString ignoringModifiers_;
    qint64 keycode_ = 0;
    qint64 modflags_ = 0;
    // The hot-key field has the focus, and the listener was told to let go.
    bool recordingHotKey_ = false;

    MultiMarkdownPane *multiMarkdownPane_ = nullptr;
    CriticMarkupPane *criticMarkupPane_ = nullptr;
    PrintingPane *printingPane_ = nullptr;
    AppearancePane *appearancePane_ = nullptr;
    FullScreenPane *fullScreenPane_ = nullptr;
    EditorPane *editorPane_ = nullptr;
    TypographyPane *typographyPane_ = nullptr;
    NotebooksPane *notebooksPane_ = nullptr;
    InterpreterPane *interpreterPane_ = nullptr;
    StyleSheetPanel *styleSheetPanel_ = nullptr;
};
