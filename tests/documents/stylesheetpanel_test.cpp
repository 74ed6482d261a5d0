/*
 * Tests for the style-sheet panel. Each test starts from reset user defaults, a scratch CSSStyles
 * folder holding three sheets, and "b.css" stored as the chosen sheet. Each test builds a panel
 * over that folder and reaches its list and buttons through outletsForTesting. It then drives them
 * and checks the stored choice and how many times StyleSheetChoice announced a change. TearDown
 * puts the language back to English and resets the defaults, so no test sees another's language or
 * choice.
 */
#include "documents/builtinstylesheets.h"
#include "documents/stylesheetchoice.h"
#include "documents/stylesheetcontroller.h"
#include "documents/stylesheetpanel.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Gathers every row's text in list order, so a test can compare the whole sorted list in one
// check.
QStringList rows(const QListWidget *table)
{
    QStringList result;
    for (int row = 0; row < table->count(); ++row)
        result << table->item(row)->text();
    return result;
}

// Returns an empty string unless exactly one item is selected, so no selection and several
// selections both fail a comparison against a sheet name.
QString selectedText(const QListWidget *table)
{
    const QList<QListWidgetItem *> items = table->selectedItems();
    return items.size() == 1 ? items.first()->text() : QString();
}

} // namespace

class StyleSheetPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset first, so a choice stored by an earlier test cannot leak into this one before the
        // key is written below.
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(scratch_.isValid());
        folder_ = scratch_.path() + QStringLiteral("/CSSStyles");
        // The names are written out of order and with mixed case. The expected order a.css, b.css,
        // C.css shows that the panel sorts without regard to case.
        for (const char *name : {"b.css", "a.css", "C.css"})
            TestSupport::writeFile(folder_ + QLatin1Char('/') + QString::fromLatin1(name),
                                   "p {}\n");
        UserDefaults::standard().setString(QStringLiteral("b.css"),
                                           QString::fromLatin1(SelectedCSSStyle));
        // observer_ is the connection's context object, so the connection ends with the fixture
        // and the lambda never touches a destroyed `this`.
        QObject::connect(&StyleSheetChoice::shared(), &StyleSheetChoice::changed, &observer_,
                         [this] { ++posts_; });
    }
    void TearDown() override
    {
        StringsTable::setLanguage(QStringLiteral("en"));
        UserDefaults::resetStandardForTesting();
    }
    // Reads back the key the panel writes when the user picks a sheet.
    QString chosen() const
    {
        return UserDefaults::standard().stringForKey(QString::fromLatin1(SelectedCSSStyle));
    }

    QTemporaryDir scratch_;
    QString folder_;
    QObject observer_;
    int posts_ = 0;
};

TEST_F(StyleSheetPanelTest, ShowsTheSheetsWithTheChosenOneSelected)
{
    StyleSheetPanel panel(folder_);
    panel.show();
    const QListWidget *table = panel.outletsForTesting().cssStyleTable;
    EXPECT_EQ(rows(table), (QStringList{QStringLiteral("a.css"), QStringLiteral("b.css"),
                                        QStringLiteral("C.css")}));
    EXPECT_EQ(selectedText(table), QStringLiteral("b.css"));
    EXPECT_EQ(panel.outletsForTesting().button_addNewCSSStyle->text(), QStringLiteral("Add…"));
    // The selection keeps its colour when the list loses the focus.
    EXPECT_EQ(table->palette().color(QPalette::Inactive, QPalette::Highlight),
              table->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(StyleSheetPanelTest, ClickingARowChoosesItAndButtonsReachTheController)
{
    StyleSheetPanel panel(folder_);
    panel.show();
    QListWidget *table = panel.outletsForTesting().cssStyleTable;
    // Zeroed after building and showing the panel, so only the clicks below are counted.
    posts_ = 0;

    // Row 2 is C.css in the sorted list. Choosing it stores the name and posts exactly one change.
    table->setCurrentRow(2);
    EXPECT_EQ(chosen(), QStringLiteral("C.css"));
    EXPECT_EQ(posts_, 1);

    // The user clears the selection: row 0 becomes the choice and shows so.
    table->clearSelection();
    EXPECT_EQ(chosen(), QStringLiteral("a.css"));
    EXPECT_EQ(selectedText(table), QStringLiteral("a.css"));

    // Removing the chosen a.css deletes its file. The new first row, b.css, then becomes both the
    // selection and the stored choice.
    panel.outletsForTesting().button_removeCSSStyle->click();
    EXPECT_FALSE(QFileInfo::exists(folder_ + QStringLiteral("/a.css")));
    EXPECT_EQ(rows(table), (QStringList{QStringLiteral("b.css"), QStringLiteral("C.css")}));
    EXPECT_EQ(selectedText(table), QStringLiteral("b.css"));
    EXPECT_EQ(chosen(), QStringLiteral("b.css"));

    const QString added = scratch_.path() + QStringLiteral("/in/A0.css");
    TestSupport::writeFile(added, "h1 {}\n");
    // The chooser is replaced so no dialog opens; it hands back the one prepared file. A0.css
    // sorts first, and the selection stays on b.css.
    panel.controller()->setFileChooser(
        [&](const QString &, const QString &) { return QStringList{added}; });
    panel.outletsForTesting().button_addNewCSSStyle->click();
    EXPECT_EQ(rows(table).first(), QStringLiteral("A0.css"));
    EXPECT_EQ(selectedText(table), QStringLiteral("b.css"));

    // The scripted presenter answers the reset confirmation with its first button. The list then
    // becomes the built-in sheets, each with ".css" added, and Delicious_Dark.css is selected and
    // stored.
    ScriptedAlertPresenter alerts;
    alerts.queueResponse(AlertFirstButtonReturn);
    panel.outletsForTesting().button_resetCSSStyles->click();
    QStringList builtInFiles;
    for (const QString &name : BuiltInStyleSheets::availableStylesNames())
        builtInFiles << name + QStringLiteral(".css");
    EXPECT_EQ(rows(table), builtInFiles);
    EXPECT_EQ(selectedText(table), QStringLiteral("Delicious_Dark.css"));
    EXPECT_EQ(chosen(), QStringLiteral("Delicious_Dark.css"));

    // Everything removed: nothing left to select or remove.
    for (int n = 0; n < 8; ++n)
        panel.outletsForTesting().button_removeCSSStyle->click();
    EXPECT_EQ(table->count(), 0);
    EXPECT_FALSE(panel.outletsForTesting().button_removeCSSStyle->isEnabled());
}

TEST_F(StyleSheetPanelTest, GermanTexts)
{
    // The language is set before the panel is built, because the panel takes its texts when it is
    // constructed.
    StringsTable::setLanguage(QStringLiteral("de"));
    StyleSheetPanel panel(folder_);
    EXPECT_EQ(panel.outletsForTesting().button_removeCSSStyle->text(), QStringLiteral("Entfernen"));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Vorschau-Stil"));
}

TEST_F(StyleSheetPanelTest, AddAsksWithAWindowModalOpenDialogOfCssFiles)
{
    StyleSheetPanel panel(folder_);
    panel.show();
    QFileDialog *seen = nullptr;
    QString message, filter;
    bool modal = false;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // Clicking Add runs the modal dialog's own event loop, so the dialog can only be inspected
    // from a timer that fires inside that loop. Polling every 10 ms records the dialog's settings
    // and then rejects it, which lets click() return.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = dialog;
        modal = dialog->windowModality() == Qt::WindowModal;
        mode = dialog->fileMode();
        filter = dialog->nameFilters().join(QLatin1Char(';'));
        // The message is taken from whichever label wraps its words.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->wordWrap())
                message = label->text();
        dialog->reject();
    });
    poll.start();
    panel.outletsForTesting().button_addNewCSSStyle->click();
    poll.stop();

    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(modal);
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_TRUE(filter.contains(QStringLiteral("*.css")));
    EXPECT_EQ(message, StringsTable::text(QStringLiteral("Localizable"),
                                          QStringLiteral("CSSSTYLE_COPY_MESSAGE")));
    // A rejected dialog copies nothing, so the folder still holds its three sheets.
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files).size(), 3);
}
