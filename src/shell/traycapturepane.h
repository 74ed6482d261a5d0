#pragma once

#include "library/notebooks/notebookrecord.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TrayNoteFiler;
class UserDefaults;

// The tray popover's capture pane: the time (which the user may change), the day,
// weekday and month, a notebook pop-up and the text of a quick note, filed into
// that notebook's quick notes by Save.
class TrayCapturePane : public QWidget
{
    Q_OBJECT

public:
    // Save files the note through `filer`.
    TrayCapturePane(UserDefaults &defaults, TrayNoteFiler &filer, QWidget *parent = nullptr);

    // Fills the time and date from `moment` and the notebooks from the settings,
    // choosing `notebookIndex` (the main window's notebook).
    void refresh(const QDateTime &moment, int notebookIndex);

    QLineEdit *statusbarCurrentTime() const { return time_; }
    QLabel *weekday() const { return weekday_; }
    QLabel *month() const { return month_; }
    QComboBox *statusbarNotebookSelector() const { return notebooks_; }
    QPlainTextEdit *statusbarTextview() const { return text_; }

    // ---- For tests only: nothing in the program calls these ----
    QLabel *dayOfMonth() const { return day_; }
    QLabel *problemLine() const { return problem_; }

public Q_SLOTS:
    // Saves the note; on success the text is emptied. A failure is shown in the pane
    // and keeps the text.
    bool addNotesFromStatusBar();
    void cancelAddNotesFromStatusBar();

Q_SIGNALS:
    // A note was saved or the capture cancelled; the text is emptied right after.
    void captureEnded();

private:
    UserDefaults &defaults_;
    TrayNoteFiler &filer_;
    QList<NotebookRecord> records_;
    QDateTime moment_;
    QLineEdit *time_ = nullptr;
    QLabel *day_ = nullptr;
    QLabel *weekday_ = nullptr;
    QLabel *month_ = nullptr;
    QComboBox *notebooks_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    QPushButton *save_ = nullptr;
    QLabel *problem_ = nullptr;
};
