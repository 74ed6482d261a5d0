#pragma once

#include "library/notebooks/notebookrecord.h"
#include "platform/backgroundwork.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class UserDefaults;

// The tray popover's search pane: a notebook pop-up, a name filter and the
// notebook's notes; choosing one shows its text read-only. The filter runs 0.3 s
// after the last keystroke; clearing the field lists every note at once. Listing
// and reading run off the GUI thread, the newest request winning.
class TraySearchPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr int searchDelayMs = 300;
    static constexpr int iconSide = 15;

    explicit TraySearchPane(UserDefaults &defaults, QWidget *parent = nullptr);
    ~TraySearchPane() override;

    QComboBox *notebookSelection() const { return notebookSelection_; }
    QLineEdit *searchForField() const { return searchForField_; }
    QListWidget *noteItems() const { return noteItems_; }
    QPlainTextEdit *noteContent() const { return noteContent_; }
    // The listed names, extension included.
    const QStringList &items() const { return items_; }
    // True while a listing, a search or a read is still under way.
    bool isBusy() const { return listings_.isBusy() || reads_.isBusy(); }

    // ---- For tests only: nothing in the program calls these ----
    // How many listings have been started (tests count the debounce).
    int listingsStarted() const { return listingsStarted_; }

public Q_SLOTS:
    // Rebuilds the notebook pop-up and lists the first notebook.
    void reloadEverything();
    void notebookMenuInit();
    void loadFiles();
    // The field's action: an empty field lists at once, else the search waits 0.3 s.
    void performSearch();
    void performStatusBarSearch();
    void selectNotebook();

Q_SIGNALS:
    // A listing or a note's text has arrived.
    void updated();

private:
    NotebookRecord selectedNotebook() const;
    void list(const QString &filterText, bool filtered);
    void showSelectedNote();

    UserDefaults &defaults_;
    QComboBox *notebookSelection_ = nullptr;
    QLineEdit *searchForField_ = nullptr;
    QListWidget *noteItems_ = nullptr;
    QPlainTextEdit *noteContent_ = nullptr;
    QStringList items_;
    QList<NotebookRecord> notebooks_;
    // The newest listing and the newest note read win; older ones are dropped.
    LatestRequest listings_{this};
    LatestRequest reads_{this};
    int listingsStarted_ = 0;
};
