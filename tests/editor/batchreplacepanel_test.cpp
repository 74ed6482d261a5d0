/*
 * Tests BatchReplacePanel on a real NoteEditor. The fixture stores the rule "teh"→"the", loads a
 * text with two hits and attaches the panel. Helpers read the results table through its model and
 * click a row's replace action where the table draws it, so the tests take the user's mouse path.
 * Cases cover the columns, single and full replacement with undo, selection, the add-rule sheet, a
 * destroyed editor, a read-only note, the rules summary and very long hit lists.
 */
#include "editor/batchreplacepanel.h"
#include "editor/editorsettingkeys.h"
#include "editor/noteeditor.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using EditorSettingKeys::FastBatchReplaceDictionary;

namespace {
class BatchReplacePanelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<NoteEditor> editor;
    std::unique_ptr<BatchReplacePanel> panel;

    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(u"defaults.json"_s));
        defaults->setObject(QVariantList{QVariantMap{{"search", "teh"}, {"replace", "the"}}},
                            QString::fromLatin1(FastBatchReplaceDictionary));
        editor = std::make_unique<NoteEditor>();
        editor->setString(u"teh cat and teh dog"_s);
        panel = std::make_unique<BatchReplacePanel>(*defaults);
        panel->setTextView(editor.get());
    }
    // The panel goes first, then the editor it was attached to.
    void TearDown() override
    {
        panel.reset();
        editor.reset();
    }
    QTableView *table() const { return panel->tableview_Results(); }
    int rows() const { return table()->model()->rowCount(); }
    QString cell(int row, int column) const
    {
        return table()->model()->index(row, column).data().toString();
    }
    // A click on the row's replace action, where it is drawn.
    void clickReplace(int row) const
    {
        // Column 3 is the action. Scrolling first matters for rows off screen, such as the last of
        // a long list, and an empty rect would mean nothing is drawn there to click.
        const QModelIndex action = table()->model()->index(row, 3);
        table()->scrollTo(action);
        const QRect rect = table()->visualRect(action);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

// The columns are search, replacement, location and action label; the second "teh" in "teh cat and
// teh dog" starts at 12.
TEST_F(BatchReplacePanelTest, ShowPanelSearchesAndFillsTheColumns)
{
    panel->showPanel();
    EXPECT_TRUE(panel->isVisible());
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, 0), u"teh"_s);
    EXPECT_EQ(cell(0, 1), u"the"_s);
    EXPECT_EQ(cell(1, 2), u"12"_s);
    EXPECT_EQ(cell(1, 3), StringsTable::text(u"FastBatchReplace"_s, u"button_replace"_s));
}

// Replacing row 1 leaves one row, the hit at 0; after undo the event loop must run so that the
// search finds both hits again.
TEST_F(BatchReplacePanelTest, RowButtonReplacesItsHitAndEditorUndoTakesItBack)
{
    panel->showPanel();
    clickReplace(1);
    EXPECT_EQ(editor->string(), u"teh cat and the dog"_s);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 2), u"0"_s);
    EXPECT_EQ(editor->undoManager().undoActionName(), u"Batch Replace"_s);

    editor->undoManager().undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->string(), u"teh cat and teh dog"_s);
    EXPECT_EQ(rows(), 2);
}

// Row 1 is the hit at 12 with length 3, and it becomes the editor's selection.
TEST_F(BatchReplacePanelTest, SelectingARowSelectsTheHitInTheEditor)
{
    panel->showPanel();
    table()->selectRow(1);
    EXPECT_EQ(editor->selectedRange(), (EditRange{12, 3}));
}

// Add stores a second rule and closes the sheet, and the "dog" hit makes three rows. Replace All
// then applies both rules and leaves no hits.
TEST_F(BatchReplacePanelTest, ReplaceAllButtonAndAddRuleSheet)
{
    panel->showPanel();
    panel->showAddRulePanel();
    QDialog *sheet = panel->panel_AddSearchItem();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(panel->searchField()->text().isEmpty());
    panel->searchField()->setText(u"dog"_s);
    panel->replaceField()->setText(u"bird"_s);
    sheet->findChild<QPushButton *>(u"button_Add"_s)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(defaults->arrayForKey(QString::fromLatin1(FastBatchReplaceDictionary)).size(), 2);
    EXPECT_EQ(rows(), 3);

    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    EXPECT_EQ(editor->string(), u"the cat and the bird"_s);
    EXPECT_EQ(rows(), 0);
}

// Dismiss stores nothing, so the list keeps its one entry; the title is the strings table's text,
// not its raw key.
TEST_F(BatchReplacePanelTest, CancelledSheetAddsNothingAndTextsComeFromTheTable)
{
    panel->showAddRulePanel();
    panel->searchField()->setText(u"x"_s);
    panel->findChild<QPushButton *>(u"button_Dismiss"_s, Qt::FindChildrenRecursively)->click();
    EXPECT_FALSE(panel->panel_AddSearchItem()->isVisible());
    EXPECT_EQ(defaults->arrayForKey(QString::fromLatin1(FastBatchReplaceDictionary)).size(), 1);
    EXPECT_EQ(panel->windowTitle(), StringsTable::text(u"FastBatchReplace"_s, u"window_title"_s));
    EXPECT_NE(panel->windowTitle(), u"window_title"_s);
}

TEST_F(BatchReplacePanelTest, EditorGoneLeavesAnEmptyList)
{
    panel->showPanel();
    editor.reset();
    panel->findMatches();
    EXPECT_EQ(rows(), 0);
    panel->replaceAll();
}
} // namespace

// On the read-only note both buttons beep instead of changing the text or leaving an undo step;
// once it is writable, Replace All works.
TEST_F(BatchReplacePanelTest, AReadOnlyNoteIsNotChangedOnScreenEither)
{
    // A note whose file cannot take the change: typing is refused, and so is this.
    editor->setReadOnly(true);
    panel->showPanel();
    ASSERT_EQ(rows(), 2);
    const int beeps = editor->beeps();
    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    clickReplace(1);
    EXPECT_EQ(editor->string(), u"teh cat and teh dog"_s);
    EXPECT_EQ(editor->beeps(), beeps + 2);
    EXPECT_FALSE(editor->undoManager().canUndo());

    editor->setReadOnly(false);
    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    EXPECT_EQ(editor->string(), u"the cat and the dog"_s);
}

// The summary keeps listing each rule after its hits are gone, and shows the table's "no rules"
// text once the list is empty.
TEST_F(BatchReplacePanelTest, TheRulesStayInSightWhenNoHitIsLeft)
{
    panel->showPanel();
    auto *summary = panel->findChild<QLabel *>(u"rulesSummary"_s);
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisibleTo(panel.get()));
    EXPECT_TRUE(summary->text().contains(u"teh"_s));

    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    ASSERT_EQ(rows(), 0);
    // The rule is still there, said to have nothing left to find.
    EXPECT_TRUE(summary->text().contains(u"\u201Cteh\u201D \u2192 \u201Cthe\u201D"_s))
        << summary->text().toStdString();
    EXPECT_EQ(defaults->arrayForKey(QString::fromLatin1(FastBatchReplaceDictionary)).size(), 1);
    // Rule texts are shown as written, never read as markup.
    EXPECT_EQ(summary->textFormat(), Qt::PlainText);

    defaults->setObject(QVariantList{}, QString::fromLatin1(FastBatchReplaceDictionary));
    panel->replacer().updateDictionaryAndReload();
    EXPECT_EQ(summary->text(), StringsTable::text(u"FastBatchReplace"_s, u"rules_none"_s));
}

// 60000 copies of the eight-character "the cat " give more hits than are listed, so the rows stop
// at listedHitsLimit and row 1 is at 8. An unchanged widget count, before and after scrolling,
// shows that the rows are not widgets.
TEST_F(BatchReplacePanelTest, TensOfThousandsOfHitsAreListedWithoutAWidgetPerRow)
{
    defaults->setObject(QVariantList{QVariantMap{{"search", "the"}, {"replace", "a"}}},
                        QString::fromLatin1(FastBatchReplaceDictionary));
    panel->replacer().loadRulesFromDefaults();
    QString text;
    for (int i = 0; i < 60000; ++i)
        text += u"the cat "_s;
    editor->setString(text);
    panel->showPanel();
    const qsizetype widgets = panel->findChildren<QWidget *>().size();
    // A text this long is searched away from the window's thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->replacer().isSearching(); }, 60000));
    ASSERT_EQ(rows(), BatchReplaceController::listedHitsLimit);
    EXPECT_EQ(cell(1, 2), u"8"_s);
    // However many rows: the panel holds the widgets it held without any.
    EXPECT_EQ(panel->findChildren<QWidget *>().size(), widgets);
    table()->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->findChildren<QWidget *>().size(), widgets);

    // A listed hit far down is replaced like any other; Replace All takes them all.
    clickReplace(rows() - 1);
    // The last listed hit starts at 8×(listedHitsLimit−1). After it is replaced, that slice reads
    // "a cat " and then the first two letters of the next "the".
    EXPECT_EQ(editor->string().mid(8 * (BatchReplaceController::listedHitsLimit - 1), 8),
              u"a cat "_s + u"th"_s);
    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    EXPECT_FALSE(editor->string().contains(u"the"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->replacer().isSearching(); }, 60000));
    EXPECT_EQ(rows(), 0);
}
