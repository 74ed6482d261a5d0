/*
 * Tests the spelling items of the editor's context menu: finding the misspelt word at an offset,
 * the guesses and the Ignore and Learn items that addItems puts above the menu's existing items,
 * and what each item does to the note, the checker and the personal word list. Each test gets its
 * own en_US checker, whose personal list sits under a scratch folder cleared beforehand. It also
 * gets an editor holding one misspelt word and a menu that already has a Cut item, so the position
 * of the spelling items can be seen. Tests are skipped where that dictionary cannot be loaded.
 */
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/noteeditor.h"
#include "editor/spellchecker.h"
#include "editor/spellingcontextmenu.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
class SpellingContextMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A checker of the fixture's own, on a fixed dictionary folder, so words it ignores or
        // learns stay with this test.
        checker = std::make_unique<SpellChecker>("/usr/share/hunspell", "en_US");
        if (!checker->isAvailable())
            GTEST_SKIP() << "hunspell-en-us is not installed";
        listPath = TestSupport::scratchPath() + "/menu-words/Spelling/words.txt";
        // The folder is cleared before the checker is pointed at the list, so no word learnt by an
        // earlier run is already correct. The list file then exists only once a word is learnt,
        // which the Ignore test relies on.
        QDir(TestSupport::scratchPath() + "/menu-words").removeRecursively();
        ASSERT_TRUE(checker->usePersonalWordList(listPath));
        // Settings are reset and the defaults registered before the editor is made, so it is built
        // on defaults rather than on whatever an earlier test left.
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        view = std::make_unique<NoteEditor>();
        view->resize(400, 300);
        view->setUp();
        // "mesage" starts at offset 10 and is 6 long: offsets 12 and 13 fall inside it, while 2
        // and 3 fall inside the correctly spelt "wrote".
        view->setString("I wrote a mesage here.");
        menu = std::make_unique<QMenu>();
        // The spelling items must go above this item, with a separator between them and it.
        menu->addAction("Cut");
    }
    void TearDown() override
    {
        // The menu and editor go before the settings are reset again; the checker, declared first,
        // is destroyed last with the fixture.
        menu.reset();
        view.reset();
        UserDefaults::resetStandardForTesting();
    }
    // The first action in the fixture's menu whose text matches exactly; null when none does.
    QAction *action(const QString &text) const
    {
        for (QAction *item : menu->actions()) {
            if (item->text() == text)
                return item;
        }
        return nullptr;
    }
    // Each separator is written as "--", so a whole menu's order can be compared with one list.
    QStringList texts() const
    {
        QStringList result;
        for (QAction *item : menu->actions())
            result << (item->isSeparator() ? QStringLiteral("--") : item->text());
        return result;
    }

    std::unique_ptr<SpellChecker> checker;
    QString listPath;
    std::unique_ptr<NoteEditor> view;
    std::unique_ptr<QMenu> menu;
};
} // namespace

TEST_F(SpellingContextMenuTest, FindsTheMisspeltWordUnderTheClick)
{
    const QString text = "I wrote a mesage here, see https://exmple.org.";
    // Offsets 10, 13 and 16 give the same range: the first letter, a middle one, and 10 + 6 = 16,
    // the position just past the word.
    EXPECT_EQ(SpellingContextMenu::misspeltWordAt(*checker, text, 10), (EditRange{10, 6}));
    EXPECT_EQ(SpellingContextMenu::misspeltWordAt(*checker, text, 13), (EditRange{10, 6}));
    EXPECT_EQ(SpellingContextMenu::misspeltWordAt(*checker, text, 16), (EditRange{10, 6}))
        << "a click right after the word";
    EXPECT_EQ(SpellingContextMenu::misspeltWordAt(*checker, text, 3).location, -1)
        << "a correct word";
    EXPECT_EQ(SpellingContextMenu::misspeltWordAt(*checker, text, 32).location, -1)
        << "inside an address";
    // An offset past the end gives location -1 rather than failing.
    EXPECT_EQ(SpellingContextMenu::misspeltWordAt(*checker, text, 999).location, -1);

    // On a long line only the neighbourhood is read, and a word there is still whole.
    const QString longLine =
        QString("word ").repeated(20000) + "mesage" + QString(" word").repeated(20000);
    // "word " repeated 20000 times is 100000 characters, so "mesage" starts at 100000. A click at
    // 100003 must still return all six letters, although only a window around the click is read.
    EXPECT_EQ(SpellingContextMenu::misspeltWordAt(*checker, longLine, 100003),
              (EditRange{100000, 6}));
}

TEST_F(SpellingContextMenuTest, OffersGuessesIgnoreAndLearnAboveTheOtherItems)
{
    // addItems returns true and adds items only when the offset lies on a misspelt word; offset 12
    // is inside "mesage".
    ASSERT_TRUE(SpellingContextMenu::addItems(menu.get(), *view, *checker, 12));
    const QStringList items = texts();
    ASSERT_GE(items.size(), 6);
    EXPECT_EQ(items.first(), "message");
    // Guesses come first, so the first separator's index is the number of guesses, which must not
    // exceed mostGuesses.
    EXPECT_LE(items.indexOf("--"), SpellingContextMenu::mostGuesses);
    EXPECT_EQ(items.mid(items.indexOf("--")),
              (QStringList{"--", "Ignore Spelling", "Learn Spelling", "--", "Cut"}));

    auto other = std::make_unique<QMenu>();
    // Offset 3 is inside "wrote": false, and the menu is left without a single item.
    EXPECT_FALSE(SpellingContextMenu::addItems(other.get(), *view, *checker, 3));
    EXPECT_TRUE(other->actions().isEmpty());

    // A word without guesses says so.
    view->setString("xqzjvwk");
    auto none = std::make_unique<QMenu>();
    // The whole text is one unknown word and offset 2 is inside it; the disabled first item tells
    // the user that no guess exists and cannot be chosen.
    ASSERT_TRUE(SpellingContextMenu::addItems(none.get(), *view, *checker, 2));
    EXPECT_EQ(none->actions().first()->text(), "No Guesses Found");
    EXPECT_FALSE(none->actions().first()->isEnabled());
}

TEST_F(SpellingContextMenuTest, AGuessReplacesTheWordUndoably)
{
    ASSERT_TRUE(SpellingContextMenu::addItems(menu.get(), *view, *checker, 12));
    // The correction goes through the editor's undo manager under its own action name, so one undo
    // brings the misspelling back and redo restores the correction.
    action("message")->trigger();
    EXPECT_EQ(view->string(), "I wrote a message here.");
    EXPECT_EQ(view->undoManager().undoActionName(), "Spelling Correction");
    view->undo();
    EXPECT_EQ(view->string(), "I wrote a mesage here.");
    view->redo();
    EXPECT_EQ(view->string(), "I wrote a message here.");
}

TEST_F(SpellingContextMenuTest, AGuessChosenAfterTheTextChangedChangesNothing)
{
    ASSERT_TRUE(SpellingContextMenu::addItems(menu.get(), *view, *checker, 12));
    // While the menu was open the note was reloaded with other text.
    view->setString("Quite another text, longer than before.");
    // The item was built for "mesage" at offset 10; with other text now in the editor, triggering
    // it must leave that text alone.
    action("message")->trigger();
    EXPECT_EQ(view->string(), "Quite another text, longer than before.");

    // A locked note offers the guesses without letting them change it.
    view->setString("I wrote a mesage here.");
    // In a read-only editor the guesses are still listed, but the first one is disabled.
    view->setReadOnly(true);
    auto locked = std::make_unique<QMenu>();
    ASSERT_TRUE(SpellingContextMenu::addItems(locked.get(), *view, *checker, 12));
    EXPECT_FALSE(locked->actions().first()->isEnabled());
}

TEST_F(SpellingContextMenuTest, IgnoreAndLearnTellEveryEditor)
{
    int changes = 0;
    QObject observer;
    // Counts wordsChanged, the signal through which every editor sharing this checker learns that
    // its marks may be stale.
    QObject::connect(checker.get(), &SpellChecker::wordsChanged, &observer,
                     [&changes] { ++changes; });

    ASSERT_TRUE(SpellingContextMenu::addItems(menu.get(), *view, *checker, 12));
    action("Ignore Spelling")->trigger();
    EXPECT_TRUE(checker->isCorrect("mesage"));
    EXPECT_EQ(changes, 1);
    // Ignore makes the word correct in the running checker only; the personal list is not even
    // created.
    EXPECT_FALSE(QFile::exists(listPath)) << "ignoring is for this session only";

    view->setString("Zettelkastn notes");
    auto learn = std::make_unique<QMenu>();
    // "Zettelkastn" starts at 0, so offset 3 is inside it.
    ASSERT_TRUE(SpellingContextMenu::addItems(learn.get(), *view, *checker, 3));
    for (QAction *item : learn->actions()) {
        if (item->text() == "Learn Spelling")
            item->trigger();
    }
    EXPECT_TRUE(checker->isCorrect("Zettelkastn"));
    // Learn appends the word and a newline to the personal list and emits wordsChanged a second
    // time.
    EXPECT_EQ(TestSupport::readFile(listPath), QByteArray("Zettelkastn\n"));
    EXPECT_EQ(changes, 2);
}

TEST_F(SpellingContextMenuTest, AWordListThatCannotBeWrittenIsReported)
{
    // The spelling folder's place is taken by a file.
    TestSupport::writeFile(TestSupport::scratchPath() + "/menu-words/Spelling", "a file");
    // Made before the item is triggered, so requests() holds the alert that Learn raises when the
    // list's folder cannot be made.
    ScriptedAlertPresenter alerts;
    ASSERT_TRUE(SpellingContextMenu::addItems(menu.get(), *view, *checker, 12));
    action("Learn Spelling")->trigger();
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().messageText, "The word could not be learnt");
    // The alert names the list's path, and the word stays unknown because learning failed.
    EXPECT_TRUE(alerts.requests().first().informativeText.contains(listPath));
    EXPECT_FALSE(checker->isCorrect("mesage"));
}

TEST_F(SpellingContextMenuTest, TheEditorsContextMenuCarriesTheSpellingItems)
{
    // Spell checking is switched on in the settings before setupTypography is called again on the
    // editor built in SetUp.
    UserDefaults::standard().setBool(true, EditorSettingKeys::TextViewCheckSpelling);
    view->setupTypography();
    view->setString("Some wrods here.");
    view->show();
    // The window must be exposed before cursorRect gives coordinates that a context-menu event can
    // use; offset 7 is inside "wrods".
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTextCursor cursor(view->document());
    cursor.setPosition(7);
    const QPoint at = view->cursorRect(cursor).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    // The menu is read as the active popup right after sendEvent returns, so the editor must show
    // it without a blocking loop of its own.
    auto *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    QStringList items;
    for (QAction *item : shown->actions())
        items << item->text();
    // Closed before the expectations run, so a failing check leaves no popup open for later tests.
    shown->close();
    EXPECT_TRUE(items.contains("words")) << items.join("|").toStdString();
    EXPECT_TRUE(items.contains("Ignore Spelling"));
    EXPECT_TRUE(items.contains("Learn Spelling"));
}
