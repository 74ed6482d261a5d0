#include "editor/editordefaults.h"
#include "editor/editorview.h"
#include "editor/spellchecker.h"
#include "editor/spellinghighlighter.h"
#include "platform/delayedperform.h"
#include "platform/userdefaults.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

bool underlined(const QTextBlock &block)
{
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            return true;
    }
    return false;
}

class SpellingHighlighterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        if (!SpellChecker::shared().isAvailable())
            GTEST_SKIP() << "no dictionary installed";
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

} // namespace

TEST_F(SpellingHighlighterTest, ANoteIsCheckedWhereItIsShown)
{
    EditorView view;
    view.resize(400, 300);
    view.setUp();
    view.show();
    ASSERT_TRUE(view.spellCheckingEnabled());
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("line %1 has a mistaek in it\n").arg(i);
    view.setString(text);
    QTextDocument *document = view.document();
    const QTextBlock first = document->firstBlock();
    const QTextBlock last = document->lastBlock().previous();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SpellingHighlighter::isChecked(first); },
                                TestSupport::patienceMs));
    EXPECT_TRUE(underlined(first));
    // Thousands of lines below the window are left alone...
    EXPECT_FALSE(SpellingHighlighter::isChecked(last));
    EXPECT_FALSE(underlined(last));

    // ... until they come into view.
    view.moveCursor(QTextCursor::End);
    view.ensureCursorVisible();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SpellingHighlighter::isChecked(last); },
                                TestSupport::patienceMs));
    EXPECT_TRUE(underlined(last));
    EXPECT_FALSE(SpellingHighlighter::isChecked(document->findBlockByNumber(10000)));

    // Typing in a line checks it again; the marks are never part of the text.
    const qsizetype at = last.position() + last.text().indexOf(QStringLiteral("mistaek"));
    view.performUserEdit({at, 7}, QStringLiteral("mistake"), true);
    EXPECT_FALSE(underlined(last));
    text.replace(at, 7, QStringLiteral("mistake"));
    EXPECT_EQ(view.string(), text);
}

TEST_F(SpellingHighlighterTest, SwitchedOffLeavesNoMarks)
{
    EditorView view;
    view.resize(400, 300);
    view.setUp();
    view.show();
    view.setString(QStringLiteral("a mistaek\nand anothr"));
    const QTextBlock first = view.document()->firstBlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return underlined(first); }, TestSupport::patienceMs));
    view.toggleContinuousSpellChecking();
    EXPECT_FALSE(underlined(first));
    EXPECT_FALSE(underlined(first.next()));
    view.toggleContinuousSpellChecking();
    EXPECT_TRUE(underlined(first));
}

// The editor's "no note" message is the program's own text, in the interface
// language, which need not be the dictionary's: it is never marked.
TEST_F(SpellingHighlighterTest, TheProgramsPlaceholderIsNeverMarkedANoteIs)
{
    EditorView view;
    view.resize(400, 300);
    view.setUp();
    view.show();
    ASSERT_TRUE(view.spellCheckingEnabled());
    const QString message = QStringLiteral("Keine Notiz ausgewählt");
    // As a note's text the words are marked (the dictionary is English)...
    view.setString(message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return underlined(view.document()->firstBlock()); },
                                TestSupport::patienceMs));

    // ... as the placeholder they are not, and they stay unmarked: not after what the
    // editor does a while later, nor after what waits in the event queue.
    {
        DelayedPerform::ManualClock clock;
        view.showPlaceholder(message);
        EXPECT_TRUE(view.isReadOnly());
        EXPECT_EQ(view.string(), message);
        EXPECT_FALSE(underlined(view.document()->firstBlock()));
        clock.advance(5000);
        QCoreApplication::processEvents();
        EXPECT_FALSE(underlined(view.document()->firstBlock()));
        EXPECT_TRUE(view.spellCheckingEnabled());
    }

    // The next note is checked again.
    view.setString(message + QStringLiteral(" mistaek"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return underlined(view.document()->firstBlock()); },
                                TestSupport::patienceMs));
}
