#pragma once

#include "library/notebooks/notebookrecord.h"

#include <QObject>
#include <QString>

class UserDefaults;

// What the first-run panel decides, without its widgets: when its OK button may be
// pressed, which hint it shows, and the first notebook it stores. The panel feeds
// it the name as it is typed and the folder once the user chose one.
class FirstRunSetup : public QObject
{
    Q_OBJECT

public:
    explicit FirstRunSetup(UserDefaults &defaults, QObject *parent = nullptr);

    // Folders that are often synchronised or shared with other programs: the user
    // may pick one, but is told it is not a good home for a notebook.
    static bool isNotSuggestedFolder(const QString &path);

    QString notebookName() const { return notebookName_; }
    // Every edit of the name field comes through here and re-checks the button.
    void setFirstRunNotebookName(const QString &name);

    // The folder the user confirmed in the folder chooser; a cancelled chooser never
    // calls this.
    void folderWasChosen(const QString &path);
    QString chosenFolder() const { return chosenFolder_; }
    void setPathSelected(bool selected) { pathSelected_ = selected; }

    void updateOkButton();
    bool okButtonEnabled() const { return okEnabled_; }

    // The record OK writes: the name, the folder without a trailing "/", and the
    // folder's bookmark (no bookmark key when none could be made).
    NotebookRecord firstRecord() const;
    // Stores `DiarySaveDestinations` holding the first record alone. False when the
    // button is not enabled (nothing is written then).
    bool createNotebook();

    // Set by createNotebook(): the notebook's folder with a trailing "/".
    QString notebookFolder() const { return notebookFolder_; }

    // ---- For tests only: nothing in the program calls these ----
    // The hint under the folder: empty, or why the chosen folder is not suggested.
    QString helpMessage() const { return helpMessage_; }

Q_SIGNALS:
    void okButtonEnabledChanged(bool enabled);
    void helpMessageChanged(const QString &message);

private:
    UserDefaults &defaults_;
    QString notebookName_ = QStringLiteral("");
    QString chosenFolder_;
    bool pathSelected_ = false;
    bool okEnabled_ = false;
    QString helpMessage_;
    QString notebookFolder_ = QStringLiteral("");
};
