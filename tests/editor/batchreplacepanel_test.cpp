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
#include <QTableWidget>
#include <QTemporaryDir>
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
    void TearDown() override
    {
        panel.reset();
        editor.reset();
    }
    QTableWidget *table() const { return panel->tableview_Results(); }
    QString cell(int row, int column) const
    {
        QTableWidgetItem *item = table()->item(row, column);
        return item ? item->text() : QString();
    }
    QToolButton *rowButton(int row) const
    {
        return qobject_cast<QToolButton *>(table()->cellWidget(row, 3));
    }
};

TEST_F(BatchReplacePanelTest, ShowPanelSearchesAndFillsTheColumns)
{
    panel->showPanel();
    EXPECT_TRUE(panel->isVisible());
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), u"teh"_s);
    EXPECT_EQ(cell(0, 1), u"the"_s);
    EXPECT_EQ(cell(1, 2), u"12"_s);
    EXPECT_EQ(table()->item(0, 3), nullptr);
    ASSERT_NE(rowButton(1), nullptr);

    EXPECT_EQ(BatchReplacePanel::objectValue({u"a"_s, u"b"_s, 12, 1, 0}, u"index"_s), u"12"_s);
    EXPECT_TRUE(BatchReplacePanel::objectValue({u"a"_s, u"b"_s, 12, 1, 0}, u"other"_s).isNull());
}

TEST_F(BatchReplacePanelTest, RowButtonReplacesItsHitAndEditorUndoTakesItBack)
{
    panel->showPanel();
    rowButton(1)->click();
    EXPECT_EQ(editor->string(), u"teh cat and the dog"_s);
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), u"0"_s);
    EXPECT_EQ(editor->undoManager().undoActionName(), u"Batch Replace"_s);

    editor->undoManager().undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->string(), u"teh cat and teh dog"_s);
    EXPECT_EQ(table()->rowCount(), 2);
}

TEST_F(BatchReplacePanelTest, SelectingARowSelectsTheHitInTheEditor)
{
    panel->showPanel();
    table()->selectRow(1);
    EXPECT_EQ(editor->selectedRange(), (EditRange{12, 3}));
}

TEST_F(BatchReplacePanelTest, ReplaceAllButtonAndAddRuleSheet)
{
    panel->showPanel();
    panel->showAddRulePanel();
    QDialog *sheet = panel->panel_AddSearchItem();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(panel->textfield_Search()->text().isEmpty());
    panel->textfield_Search()->setText(u"dog"_s);
    panel->textfield_Replace()->setText(u"bird"_s);
    sheet->findChild<QPushButton *>(u"button_Add"_s)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(defaults->arrayForKey(QString::fromLatin1(FastBatchReplaceDictionary)).size(), 2);
    EXPECT_EQ(table()->rowCount(), 3);

    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    EXPECT_EQ(editor->string(), u"the cat and the bird"_s);
    EXPECT_EQ(table()->rowCount(), 0);
}

TEST_F(BatchReplacePanelTest, CancelledSheetAddsNothingAndTextsComeFromTheTable)
{
    panel->showAddRulePanel();
    panel->textfield_Search()->setText(u"x"_s);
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
    EXPECT_EQ(table()->rowCount(), 0);
    panel->replaceAll();
}
} // namespace

TEST_F(BatchReplacePanelTest, AReadOnlyNoteIsNotChangedOnScreenEither)
{
    // A note whose file cannot take the change: typing is refused, and so is this.
    editor->setReadOnly(true);
    panel->showPanel();
    ASSERT_EQ(table()->rowCount(), 2);
    const int beeps = editor->beeps();
    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    rowButton(1)->click();
    EXPECT_EQ(editor->string(), u"teh cat and teh dog"_s);
    EXPECT_EQ(editor->beeps(), beeps + 2);
    EXPECT_FALSE(editor->undoManager().canUndo());

    editor->setReadOnly(false);
    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    EXPECT_EQ(editor->string(), u"the cat and the dog"_s);
}

TEST_F(BatchReplacePanelTest, TheRulesStayInSightWhenNoHitIsLeft)
{
    panel->showPanel();
    auto *summary = panel->findChild<QLabel *>(u"rulesSummary"_s);
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisibleTo(panel.get()));
    EXPECT_TRUE(summary->text().contains(u"teh"_s));

    panel->findChild<QPushButton *>(u"button_ReplaceAll"_s)->click();
    ASSERT_EQ(table()->rowCount(), 0);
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
