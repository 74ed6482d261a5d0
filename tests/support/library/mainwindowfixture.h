#pragma once

#include "library/windows/mainwindow.h"
#include "platform/window/alertpresenter.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The main window as its tests drive it: shown in front, a note chosen in the list
// as a click chooses it, and keys typed into the editor.
namespace TestSupport {
// Sets the window up and shows it as the active window, as the user finds it after
// start-up. Only the given folders are searched for "Edit In" applications, never
// the desktop's own, so that what a test sees does not depend on the machine.
void showMainWindow(MainWindow &window, const QStringList &applicationFolders = {});
// Brings a window in front and waits until it is; a failure fails the running test.
void activate(QWidget *window);
// Selects a row of the note list, as a click does, and lets the window show it.
void selectRow(MainWindow &window, int row);
// Selects the note named `fileName`; a note not listed fails the running test.
void selectNote(MainWindow &window, const QString &fileName);
// Types at the end of the main editor's text; the edit is not saved yet.
void typeText(MainWindow &window, const QString &text);
// Waits until the notebook's listing on its way (it is read on the pool) is shown;
// one that does not come fails the running test.
void waitForListing(MainWindow &window);
} // namespace TestSupport

// Fresh settings holding the editor's fall-backs, a fresh folder for the notebooks,
// alerts answered by script, and the window opened on demand (after the test has
// put its notes and settings in place).
class MainWindowFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a folder in `dir` for each notebook and stores them as the notebooks.
    void useNotebooks(const QStringList &names);
    QString journal(const QString &name) const { return dir.filePath("Journal/" + name); }

    // Makes, shows and activates the window; its "Edit In" applications are those
    // in `dir`/apps.
    MainWindow &open();
    void selectRow(int row) { TestSupport::selectRow(*window, row); }
    void selectNote(const QString &fileName) { TestSupport::selectNote(*window, fileName); }
    void typeText(const QString &text) { TestSupport::typeText(*window, text); }
    void waitForListing() { TestSupport::waitForListing(*window); }
    // The notes the list shows, in its order.
    QStringList listed() const;

    QTemporaryDir dir;
    ScriptedAlertPresenter alerts;
    std::unique_ptr<MainWindow> window;
};
