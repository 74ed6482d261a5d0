#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What the MultiMarkdown pane does, without its widgets: finds a MultiMarkdown
// program, stores its path in MMD_EXE_PATH, shows which MultiMarkdown is in use and
// clears the setting again. This pane treats an absent MMD_EXE_PATH like "".
class MultiMarkdownPaneModel : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *stringsTable = "Preferences_MultiMarkdownExe-Add";
    static constexpr const char *programName = "multimarkdown";

    explicit MultiMarkdownPaneModel(QObject *parent = nullptr);

    QString messageText() const { return message_; }
    QString buttonTitle() const { return buttonTitle_; }

    // Shows the state of the setting.
    void set_MMD_Interface_Labels();
    // Clears a stored path, or searches for the program and stores what it finds.
    void button_MMD_Check();

    // Test seams: where the check looks for the program (the defaults otherwise).
    void setSearchFoldersForTesting(const QStringList &folders) { searchFolders_ = folders; }
    void setSearchesProgramPathForTesting(bool search) { searchProgramPath_ = search; }
    static QStringList defaultSearchFolders();

    // Depth first: a non-folder named exactly `file` directly in `folder` comes
    // before anything in its subfolders; only subfolders without a dot in their
    // name are entered (no hidden folders, no application bundles). Links are
    // followed, each real folder entered once, so a link cycle ends. The empty text
    // when nothing is found or the folder cannot be listed.
    static QString searchInPath(const QString &folder, const QString &file);

Q_SIGNALS:
    void changed();

private:
    QString findProgram() const;

    QString message_;
    QString buttonTitle_;
    QStringList searchFolders_;
    bool searchProgramPath_ = true;
};
