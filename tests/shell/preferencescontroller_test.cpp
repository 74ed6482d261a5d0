/*
 * Exercises the preferences window as a whole: PreferencesController building each pane once,
 * switching panes from the toolbar, titling the window, and reopening on the pane last chosen,
 * along with AppDelegate creating the window on first use. Further tests drive the General pane's
 * file-extension pop-up and field, its hot-key recorder together with GlobalHotKey, the
 * external-application chooser and the help button, as well as the batch-replace rule table, the
 * full-screen background image, wheel scrolling, toolbar overflow and the keys that close the
 * window. Most tests use the PreferencesWindow fixture, which starts from a reset store with
 * editor and application defaults registered. Results are read from UserDefaults, from the widgets
 * and from an AnnouncementLog, and the file and application choosers are replaced through test
 * hooks.
 */
#include "documents/printingpane.h"
#include "documents/stylesheetcontroller.h"
#include "documents/stylesheetpanel.h"
#include "editor/editordefaults.h"
#include "library/notebooks/notebookspane.h"
#include "library/notefile/notefile.h"
#include "markup/criticmarkupstyles.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "shell/announcementlog.h"
#include "shell/appdelegate.h"
#include "shell/batchreplacerulelist.h"
#include "shell/editorpane.h"
#include "shell/fullscreenbackgroundimage.h"
#include "shell/fullscreenpane.h"
#include "shell/generalpreferences.h"
#include "shell/globalhotkey.h"
#include "shell/interpreterpane.h"
#include "shell/multimarkdownpane.h"
#include "shell/preferencepanetable.h"
#include "shell/preferencescontroller.h"

#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Resets the store on both ends and registers both sets of defaults, as the application would
// before the window first opens.
class PreferencesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        // After the editor defaults, so both sets are registered on the fresh store.
        defaults().registerDefaults(AppDelegate::standardApplicationDefaults());
    }
    void TearDown() override
    {
        // The language is process-wide, so a test that switches to German would otherwise leave
        // its titles for the tests after it.
        StringsTable::setLanguage(QStringLiteral("en"));
        UserDefaults::resetStandardForTesting();
    }
    UserDefaults &defaults() { return UserDefaults::standard(); }
    // Finds the named child of the view for a tag; the result is null when no child of that type
    // has the name.
    template <typename T> T *control(PreferencesController &c, int tag, const char *name)
    {
        return c.viewForTag(tag)->findChild<T *>(QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(PreferencesWindow, MakesEveryPaneOnceAndOpensOnTheNotebooks)
{
    // Not present before the controller exists, so the checks below show that building the window
    // wrote these keys.
    EXPECT_FALSE(defaults().contains(QString::fromLatin1(CriticMarkupStyles::addStyleKey)));
    PreferencesController controller;
    // What the CriticMarkup pane writes on being made is there from the first opening.
    for (const QString &key : CriticMarkupStyles::keys())
        EXPECT_TRUE(defaults().persistentDomain().contains(key)) << key.toStdString();

    // A new controller shows tag 12 first, with its toolbar item checked and the window titled
    // after it.
    EXPECT_EQ(controller.currentTag(), 12);
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Notebooks"));
    EXPECT_TRUE(controller.toolbarItem(12)->isChecked());

    // The view each pane object hands out is the one the controller files under that tag, and it
    // lies inside the window.
    const std::pair<int, QWidget *> hosted[] = {
        {9, controller.multiMarkdownPane()->preferenceView()},
        {8, controller.printingPane()->preferenceView()},
        {2, controller.editorPane()->preferenceView()},
        {12, controller.notebooksPane()->preferenceView()},
        {13, controller.interpreterPane()->preferenceView()},
    };
    for (const auto &[tag, view] : hosted) {
        EXPECT_EQ(controller.viewForTag(tag), view) << tag;
        EXPECT_TRUE(controller.window()->isAncestorOf(view)) << tag;
    }
    // One toolbar item per pane, each with its own view.
    QSet<QWidget *> views;
    // Every entry of the pane table gets a toolbar item.
    for (const PreferencePaneTable::Entry &entry : PreferencePaneTable::entries()) {
        ASSERT_NE(controller.toolbarItem(entry.tag), nullptr) << entry.tag;
        views.insert(controller.viewForTag(entry.tag));
    }
    // Twelve distinct views means no two tags share a view.
    EXPECT_EQ(views.size(), 12);
    // The view for tag 15 is the style-sheet panel itself, not a view it hands out.
    EXPECT_EQ(controller.viewForTag(15), static_cast<QWidget *>(controller.styleSheetPanel()));
}

TEST_F(PreferencesWindow, ToolbarSwitchesPanesAndTitlesTheWindow)
{
    PreferencesController controller;
    controller.showWindow();
    ASSERT_TRUE(controller.window()->isVisible());
    struct Row
    {
        int tag;
        const char *title;
    } rows[] = {{1, "General"},        {2, "Editor"},          {3, "Typography"},
                {4, "Look & Feel"},    {5, "Full Screen"},     {8, "Printing"},
                {9, "MultiMarkdown"},  {12, "Notebooks"},      {13, "Conversion Engine"},
                {14, "Batch Replace"}, {15, "Preview Styles"}, {10, "CriticMarkup"}};
    EditorPane *editor = controller.editorPane();
    for (const Row &row : rows) {
        controller.toolbarItem(row.tag)->trigger();
        EXPECT_EQ(controller.currentTag(), row.tag);
        EXPECT_EQ(controller.window()->windowTitle(), QString::fromUtf8(row.title));
        // The toolbar shows the title as written: an "&" is no mnemonic mark.
        EXPECT_EQ(controller.toolbarItem(row.tag)->iconText(), QString::fromUtf8(row.title));
        // Only the chosen pane is visible; every other pane in the rows is hidden.
        EXPECT_TRUE(controller.viewForTag(row.tag)->isVisible()) << row.tag;
        for (const Row &other : rows) {
            if (other.tag != row.tag)
                EXPECT_FALSE(controller.viewForTag(other.tag)->isVisible()) << other.tag;
        }
    }
    // Panes are never made again.
    EXPECT_EQ(controller.editorPane(), editor);

    // Tags that are not in the table are refused: the call returns false and the current pane and
    // title stay those of tag 10.
    for (int tag : {0, 6, 7, 11, 16}) {
        EXPECT_FALSE(controller.selectedPrefPane(tag)) << tag;
        EXPECT_EQ(controller.currentTag(), 10);
        EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("CriticMarkup"));
    }

    // Closing keeps the window; showing it again shows the pane last chosen.
    controller.window()->close();
    controller.showWindow();
    EXPECT_EQ(controller.currentTag(), 10);
    EXPECT_TRUE(controller.viewForTag(10)->isVisible());
}

TEST_F(PreferencesWindow, TitlesComeInGermanToo)
{
    StringsTable::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(PreferencePaneTable::titleForTag(1), QStringLiteral("Allgemein"));
    EXPECT_EQ(PreferencePaneTable::titleForTag(12), QStringLiteral("Notizbücher"));
    EXPECT_EQ(PreferencePaneTable::titleForTag(4), QStringLiteral("Erscheinungsbild"));
    // A tag with no entry has no title: the result is a null string, not a translated one.
    EXPECT_TRUE(PreferencePaneTable::titleForTag(7).isNull());
}

TEST_F(PreferencesWindow, DelegateMakesTheWindowOnceOnFirstUse)
{
    AppDelegate delegate;
    // Nothing is built before the first show.
    EXPECT_EQ(delegate.preferenceController(), nullptr);
    delegate.showPreferenceController();
    PreferencesController *first = delegate.preferenceController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
    // Chosen before closing; the next show reuses the same controller and keeps tag 3.
    first->selectedPrefPane(3);
    first->window()->close();
    delegate.showPreferenceController();
    EXPECT_EQ(delegate.preferenceController(), first);
    EXPECT_EQ(first->currentTag(), 3);
    EXPECT_TRUE(first->window()->isVisible());

    // Edit > Preferences… travels the responder chain to the delegate.
    first->window()->close();
    // The menu item is found by the text StringsTable gives for it; when several actions carry
    // that text, the loop keeps the last one.
    QMainWindow main;
    delegate.setWindow(&main);
    QAction *item = nullptr;
    for (QAction *action : main.menuBar()->findChildren<QAction *>()) {
        if (action->text() ==
            StringsTable::text(QStringLiteral("MainMenu"), QStringLiteral("MENU_EDIT_PREFERENCES")))
            item = action;
    }
    ASSERT_NE(item, nullptr);
    // Triggering the item shows the same window again; no second controller is made.
    item->trigger();
    EXPECT_EQ(delegate.preferenceController(), first);
    EXPECT_TRUE(first->window()->isVisible());
}

TEST_F(PreferencesWindow, FileExtensionPopUpSwitchesBetweenPlainAndTextbundle)
{
    // Stored before the controller exists, so the pop-up reads it when it is built: data 1 for
    // "textbundle", with the field disabled.
    defaults().setString(QStringLiteral("textbundle"),
                         QStringLiteral("defaultFileExtensionForEntries"));
    PreferencesController controller;
    auto *popup = control<QComboBox>(controller, 1, "fileExtensionSelection");
    auto *field = control<QLineEdit>(controller, 1, "fileextension");
    EXPECT_EQ(popup->currentData().toInt(), 1);
    EXPECT_FALSE(field->isEnabled());

    AnnouncementLog log;
    // Data 0 stores "txt", fills and enables the field, and posts one notes-listing notice.
    popup->setCurrentIndex(popup->findData(0));
    Q_EMIT popup->activated(popup->currentIndex());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("defaultFileExtensionForEntries")),
              QStringLiteral("txt"));
    EXPECT_EQ(field->text(), QStringLiteral("txt"));
    EXPECT_TRUE(field->isEnabled());
    ASSERT_EQ(log.posted.size(), 1u);
    EXPECT_EQ(log.posted[0].name, QStringLiteral("LibrarySettings::notesListingChanged"));

    // A hand-typed extension goes to the setting through the field and re-lists.
    field->setText(QStringLiteral("md"));
    Q_EMIT field->editingFinished();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("defaultFileExtensionForEntries")),
              QStringLiteral("md"));
    EXPECT_EQ(log.count("LibrarySettings::notesListingChanged"), 2);

    // Going back to data 1 stores "textbundle" again, shows it in the field and disables the
    // field.
    popup->setCurrentIndex(popup->findData(1));
    Q_EMIT popup->activated(popup->currentIndex());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("defaultFileExtensionForEntries")),
              QStringLiteral("textbundle"));
    EXPECT_EQ(field->text(), QStringLiteral("textbundle"));
    EXPECT_FALSE(field->isEnabled());
}

TEST_F(PreferencesWindow, FileExtensionFieldTakesOnlyAPlainExtension)
{
    PreferencesController controller;
    auto *field = control<QLineEdit>(controller, 1, "fileextension");
    // The field has a validator, which is what filters the keystrokes below.
    ASSERT_NE(field->validator(), nullptr);
    const QString key = QStringLiteral("defaultFileExtensionForEntries");
    AnnouncementLog log;

    // Characters that are no part of an extension cannot be typed.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("m.d/*"));
    EXPECT_EQ(field->text(), QStringLiteral("md"));
    Q_EMIT field->editingFinished();
    EXPECT_EQ(defaults().stringForKey(key), QStringLiteral("md"));

    // An emptied field is not an extension: the stored one comes back, nothing re-lists.
    const int relists = log.count("LibrarySettings::notesListingChanged");
    field->clear();
    Q_EMIT field->editingFinished();
    EXPECT_EQ(defaults().stringForKey(key), QStringLiteral("md"));
    // The field shows the stored extension again.
    EXPECT_EQ(field->text(), QStringLiteral("md"));
    EXPECT_EQ(log.count("LibrarySettings::notesListingChanged"), relists);
}

TEST(NoteExtension, OnlyLettersAndDigitsMakeAnExtension)
{
    // Letters and digits of either case pass, digits included as in "mmd2".
    for (const char *plain : {"txt", "md", "MD", "textbundle", "mmd2"})
        EXPECT_TRUE(NoteFile::isPlainExtension(QString::fromLatin1(plain))) << plain;
    // Empty text, dots, spaces, slashes, wildcards, hyphens and a non-ASCII letter all fail.
    for (const char *other : {"", ".", "..", ".txt", "t xt", "a/b", "*", "tx-t", "\u00e4"})
        EXPECT_FALSE(NoteFile::isPlainExtension(QString::fromUtf8(other))) << other;
    // A stored value that is not one (a settings file from outside) reads as "txt".
    UserDefaults::resetStandardForTesting();
    UserDefaults::standard().setString(QStringLiteral(""),
                                       QStringLiteral("defaultFileExtensionForEntries"));
    // A stored value that isn't plain reads as the fall-back "txt"; a plain one, like "md", is
    // returned as stored.
    EXPECT_EQ(NoteFile::defaultExtension(UserDefaults::standard()), QStringLiteral("txt"));
    UserDefaults::standard().setString(QStringLiteral("md"),
                                       QStringLiteral("defaultFileExtensionForEntries"));
    EXPECT_EQ(NoteFile::defaultExtension(UserDefaults::standard()), QStringLiteral("md"));
    // A plain TEST with no fixture, so it resets the store itself.
    UserDefaults::resetStandardForTesting();
}

TEST_F(PreferencesWindow, HotKeyIsSavedAsFiveSettingsAndClearingRemovesThem)
{
    PreferencesController controller;
    auto *recorder = control<QKeySequenceEdit>(controller, 1, "shortcutRecorder");
    QSignalSpy changed(&controller, &PreferencesController::shortcutChanged);
    // A sequence of two combinations; saving keeps only the first, Ctrl+Shift+N.
    recorder->setKeySequence(QKeySequence(QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                                          QKeyCombination(Qt::Key_X)));
    controller.saveTheShortCut();
    // One combination only.
    EXPECT_EQ(recorder->keySequence().count(), 1);
    // The five settings: the text of the whole combination, the key alone ("N"), the Qt key code,
    // the Qt modifier bits, and a flag value.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("PrefSCCharacters")),
              QStringLiteral("Ctrl+Shift+N"));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("PrefSCIgnoringModifiers")),
              QStringLiteral("N"));
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("PrefSCKeycode")), qint64(Qt::Key_N));
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("PrefSCModflags")),
              qint64((Qt::ControlModifier | Qt::ShiftModifier).toInt()));
    // The flag value is checked against a fixed sum; carbonFlagsForModifiers is tested on its own
    // further down.
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("PrefSCCarbonFlags")), 4096 + 512);
    // Saving emits shortcutChanged exactly once.
    ASSERT_EQ(changed.count(), 1);

    // A second window over the same store shows the saved hot key.
    {
        // A second controller over the same store reads the hot key back from the five settings.
        PreferencesController again;
        EXPECT_EQ(control<QKeySequenceEdit>(again, 1, "shortcutRecorder")->keySequence(),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    }

    // Clearing removes all five keys, and the count of one below shows it emits no further
    // shortcutChanged.
    control<QPushButton>(controller, 1, "button_ClearShortcut")->click();
    for (const char *key : {"PrefSCCharacters", "PrefSCIgnoringModifiers", "PrefSCKeycode",
                            "PrefSCModflags", "PrefSCCarbonFlags"})
        EXPECT_FALSE(defaults().contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(changed.count(), 1);
}

namespace {
// Holds keys as the X server does for the program: while it holds a combination,
// pressing it reaches the holder and not the focused field.
class DesktopKeys : public HotKeyGrabber
{
public:
    // Always succeeds and keeps the combination, so a test can see what is held.
    bool grab(QKeyCombination combination) override
    {
        held = combination;
        return true;
    }
    // Empties held, which is what isHolding reports.
    void release() override { held.reset(); }
    bool isHolding() const override { return held.has_value(); }
    // The user presses `combination` with `field` focused.
    void press(QWidget *field, QKeyCombination combination)
    {
        // The modifiers always go to the field first and are released last, in reverse order, as a
        // real key press would come.
        QTest::keyPress(field, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(field, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        // When the combination is held, the keys never reach the field; the base class's trigger()
        // is called instead.
        if (held == combination) {
            trigger();
        } else {
            QTest::keyPress(field, combination.key(), combination.keyboardModifiers());
            QTest::keyRelease(field, combination.key(), combination.keyboardModifiers());
        }
        QTest::keyRelease(field, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyRelease(field, Qt::Key_Control, Qt::ControlModifier);
    }
    // Empty while nothing is held.
    std::optional<QKeyCombination> held;
};
} // namespace

// Typing the hot key that is in use into its own field records it there: it neither
// opens the popover nor leaves the field, and so the stored hot key, empty.
TEST_F(PreferencesWindow, TheRegisteredHotKeyTypedIntoItsFieldIsRecordedNotTriggered)
{
    const QKeyCombination hotKey(Qt::CTRL | Qt::ALT | Qt::Key_K);
    // Saved before the listener exists, so GlobalHotKey grabs it on construction, as the assertion
    // below checks.
    GeneralPreferences::saveShortcut(defaults(),
                                     GeneralPreferences::recorderValueForCombination(hotKey));
    auto keys = std::make_unique<DesktopKeys>();
    DesktopKeys *desktop = keys.get();
    GlobalHotKey listener(defaults(), std::move(keys));
    ASSERT_EQ(desktop->held, hotKey);

    PreferencesController controller;
    // Ties the listener to this window, so focus on the recorder can release the grab.
    listener.followPreferences(&controller);
    controller.selectedPrefPane(1);
    controller.showWindow();
    QApplication::setActiveWindow(controller.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    auto *recorder = control<QKeySequenceEdit>(controller, 1, "shortcutRecorder");
    auto *extension = control<QLineEdit>(controller, 1, "fileextension");
    ASSERT_NE(extension, nullptr);
    QSignalSpy triggered(&listener, &GlobalHotKey::triggered);
    QSignalSpy finished(recorder, &QKeySequenceEdit::editingFinished);

    recorder->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(recorder->hasFocus());
    // With the recorder focused the grab is released, so the keys pressed next reach the field and
    // trigger nothing.
    EXPECT_FALSE(desktop->isHolding());
    desktop->press(recorder, hotKey);
    EXPECT_EQ(triggered.count(), 0);
    // The field ends its recording a moment after the keys are let go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, TestSupport::patienceMs));
    EXPECT_EQ(recorder->keySequence(), QKeySequence(hotKey));
    // Focus leaves the recorder: the stored hot key is unchanged and the grab is back.
    extension->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(GlobalHotKey::storedCombination(defaults()), hotKey);
    // Out of the field the hot key works again.
    EXPECT_EQ(desktop->held, hotKey);

    // Another combination typed there becomes the hot key at once.
    const QKeyCombination other(Qt::CTRL | Qt::ALT | Qt::Key_J);
    recorder->setFocus(Qt::MouseFocusReason);
    // A new combination recorded in the field is stored and grabbed once focus leaves it.
    desktop->press(recorder, other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 1; }, TestSupport::patienceMs));
    extension->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(GlobalHotKey::storedCombination(defaults()), other);
    EXPECT_EQ(desktop->held, other);
}

TEST(GeneralPreferences, RecorderValueEndsAtTheFirstMissingSetting)
{
    UserDefaults::resetStandardForTesting();
    UserDefaults &d = UserDefaults::standard();
    // An empty store gives an empty value.
    EXPECT_TRUE(GeneralPreferences::recorderValue(d).isEmpty());
    d.setString(QStringLiteral("a"), QStringLiteral("PrefSCCharacters"));
    // The key code is stored, but the missing PrefSCIgnoringModifiers stops the reading before it
    // is reached, so only "characters" is returned.
    d.setInteger(65, QStringLiteral("PrefSCKeycode"));
    // No PrefSCIgnoringModifiers: the key code is not reached.
    EXPECT_EQ(GeneralPreferences::recorderValue(d).keys(),
              QStringList{QStringLiteral("characters")});
    d.setString(QStringLiteral("a"), QStringLiteral("PrefSCIgnoringModifiers"));
    // Once the gap is filled, all three stored settings are read.
    EXPECT_EQ(GeneralPreferences::recorderValue(d).size(), 3);
    UserDefaults::resetStandardForTesting();
}

TEST(GeneralPreferences, CarbonFlagsAndApplicationNames)
{
    // No modifiers give 0.
    EXPECT_EQ(GeneralPreferences::carbonFlagsForModifiers(Qt::NoModifier), 0);
    EXPECT_EQ(GeneralPreferences::carbonFlagsForModifiers(Qt::MetaModifier | Qt::AltModifier),
              256 + 2048);
    // The directory and the ".desktop" ending are dropped, leaving "org.gnome.gedit"; a plain
    // program path leaves its file name.
    EXPECT_EQ(GeneralPreferences::applicationNameForPath(
                  QStringLiteral("/usr/share/applications/org.gnome.gedit.desktop")),
              QStringLiteral("org.gnome.gedit"));
    EXPECT_EQ(GeneralPreferences::applicationNameForPath(QStringLiteral("/usr/bin/kate")),
              QStringLiteral("kate"));
}

TEST_F(PreferencesWindow, ExternalApplicationIsStoredByNameAndAnnounced)
{
    PreferencesController controller;
    AnnouncementLog log;
    // An empty answer from the chooser stores nothing and posts nothing.
    controller.setApplicationChooserForTesting([](QWidget *) { return QString(); });
    controller.previewInCustomAppSelection();
    EXPECT_FALSE(defaults().contains(QStringLiteral("previewInCustomAppName")));
    EXPECT_TRUE(log.posted.empty());

    controller.setApplicationChooserForTesting(
        [](QWidget *) { return QStringLiteral("/usr/share/applications/org.kde.kate.desktop"); });
    // The button runs the same chooser; the path is stored by its application name, shown in the
    // field, and announced once.
    control<QPushButton>(controller, 1, "button_ChooseExternalApp")->click();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("previewInCustomAppName")),
              QStringLiteral("org.kde.kate"));
    EXPECT_EQ(control<QLineEdit>(controller, 1, "previewInCustomAppNameTextfield")->text(),
              QStringLiteral("org.kde.kate"));
    ASSERT_EQ(log.posted.size(), 1u);
    EXPECT_EQ(log.posted[0].name, QStringLiteral("LibrarySettings::editInApplicationChanged"));
}

TEST_F(PreferencesWindow, DragFormatHelpAsksForItsPage)
{
    PreferencesController controller;
    AnnouncementLog log;
    // The button posts one help request that names its page.
    control<QPushButton>(controller, 1, "button_DragFormatHelp")->click();
    ASSERT_EQ(log.posted.size(), 1u);
    EXPECT_EQ(log.posted[0].name, QStringLiteral("HelpRequest::pageAsked"));
    EXPECT_EQ(log.posted[0].page, QStringLiteral("DragDropFormat"));
}

TEST_F(PreferencesWindow, BatchReplaceRulesAreRemovedAndTheLastLeavesAnEmptyList)
{
    // Rules are stored as a list of maps with "search" and "replace" entries; each becomes one
    // table row, search in column 0 and replace in column 1.
    const QVariantList rules{
        QVariantMap{{QStringLiteral("search"), QStringLiteral("teh")},
                    {QStringLiteral("replace"), QStringLiteral("the")}},
        QVariantMap{{QStringLiteral("search"), QStringLiteral("--")},
                    {QStringLiteral("replace"), QStringLiteral("–")}},
    };
    defaults().setObject(rules, QStringLiteral("FastBatchReplaceDictionary"));
    PreferencesController controller;
    auto *table = control<QTableWidget>(controller, 14, "tableview_Dictionary");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("--"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("–"));

    AnnouncementLog log;
    // No clicked row: nothing happens.
    table->setCurrentCell(-1, -1);
    controller.batchReplace_Remove_Single();
    EXPECT_EQ(defaults().arrayForKey(QStringLiteral("FastBatchReplaceDictionary")).size(), 2);
    EXPECT_TRUE(log.posted.empty());

    table->setCurrentCell(0, 0);
    // Removing row 0 moves the "--" rule up to row 0.
    control<QPushButton>(controller, 14, "button_RemoveSingle")->click();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("--"));
    table->setCurrentCell(0, 0);
    controller.batchReplace_Remove_Single();
    EXPECT_EQ(table->rowCount(), 0);
    // Removing the last rule keeps the key in the user's domain, holding an empty list.
    EXPECT_TRUE(
        defaults().persistentDomain().contains(QStringLiteral("FastBatchReplaceDictionary")));
    EXPECT_TRUE(defaults().arrayForKey(QStringLiteral("FastBatchReplaceDictionary")).isEmpty());
    // One notice for each removal.
    EXPECT_EQ(log.count("BatchReplaceRuleChanges::storedByPreferences"), 2);

    // A rule added by the batch-replace panel shows at once.
    defaults().setObject(QVariantList{rules.first()}, QStringLiteral("FastBatchReplaceDictionary"));
    // The panel writes the store and then announces, and the table reloads from the store.
    BatchReplaceRuleChanges::shared().announceFromPanel();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("the"));

    control<QPushButton>(controller, 14, "button_RemoveAll")->click();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(
        defaults().persistentDomain().contains(QStringLiteral("FastBatchReplaceDictionary")));
    // Removing all rules also keeps the key, with an empty list, and posts a third notice.
    EXPECT_EQ(log.count("BatchReplaceRuleChanges::storedByPreferences"), 3);
}

TEST_F(PreferencesWindow, FullScreenBackgroundImageIsCopiedUnderItsFixedName)
{
    QTemporaryDir scratch;
    const QString jpeg = scratch.filePath(QStringLiteral("photo.jpg"));
    const QByteArray bytes("\xFF\xD8\xFF\xE0 not really a picture", 30);
    {
        QFile file(jpeg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // An older image is replaced.
    QDir().mkpath(AppSupportFilePaths::appSupportFilePath());
    {
        QFile old(FullscreenBackgroundImage::destinationPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    FullScreenPane pane;
    AnnouncementLog log;
    // An empty answer from the chooser posts nothing.
    pane.setImageChooserForTesting([](QWidget *, const QString &) { return QString(); });
    pane.selectBackgroundImage();
    EXPECT_TRUE(log.posted.empty());

    pane.setImageChooserForTesting([&](QWidget *, const QString &) { return jpeg; });
    pane.selectBackgroundImage();
    const QString destination = FullscreenBackgroundImage::destinationPath();
    // The copy takes the fixed name whatever the source file is called.
    EXPECT_TRUE(destination.endsWith(QStringLiteral("/FullScBgImage.png")));
    QFile copy(destination);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy matches byte for byte; the file holds no real picture, so the copy is made without
    // reading it as an image.
    EXPECT_EQ(copy.readAll(), bytes);
    // The setting holds the path of the copy, not the path of the file that was chosen.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("FullscreenBackgroundImage")), destination);
    // Nothing listens for a new background image: the mode reads it when it opens.
    EXPECT_TRUE(log.posted.empty());
    // Removed so the copy does not outlast the test.
    QFile::remove(destination);
}

// The wheel over a pane scrolls it, even where the pointer passes over a number
// field or a pop-up; those change under the wheel only once they have the focus.
TEST_F(PreferencesWindow, TheWheelScrollsThePaneAndChangesOnlyAFocusedControl)
{
    PreferencesController controller;
    // Small enough that the General pane needs to scroll, as the assertion on the scroll bar's
    // maximum checks.
    controller.window()->resize(780, 260);
    controller.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    controller.toolbarItem(1)->trigger();
    auto *characters = control<QSpinBox>(controller, 1, "spinbox_NormPageChars");
    auto *extension = control<QComboBox>(controller, 1, "fileExtensionSelection");
    ASSERT_NE(characters, nullptr);
    ASSERT_NE(extension, nullptr);
    QScrollArea *scroller = nullptr;
    // Walks up from the spin box to the scroll area that holds the pane.
    for (QWidget *up = characters; up && !scroller; up = up->parentWidget())
        scroller = qobject_cast<QScrollArea *>(up);
    ASSERT_NE(scroller, nullptr);
    QScrollBar *bar = scroller->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the pane must be taller than the window";

    // A wheel turned over a widget goes to it, then, as long as nothing accepts it,
    // to its parents, as the application hands on a wheel the desktop sends.
    const auto turnWheel = [](QWidget *over, int steps) {
        // The event is made again for each widget, with the position mapped into that widget, and
        // it is handed upward until a widget accepts it or the window is reached.
        const QPoint global = over->mapToGlobal(over->rect().center());
        for (QWidget *widget = over; widget; widget = widget->parentWidget()) {
            const QPointF at = widget->mapFromGlobal(QPointF(global));
            // A delta of 120 times the steps; -1 turns one notch away from the user, which moves
            // the scroll bar down.
            QWheelEvent wheel(at, QPointF(global), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(widget, &wheel);
            if (wheel.isAccepted() || widget->isWindow())
                break;
        }
    };
    ASSERT_FALSE(characters->hasFocus());
    const int characterCount = characters->value();
    const int extensionIndex = extension->currentIndex();
    for (QWidget *control :
         {static_cast<QWidget *>(characters), static_cast<QWidget *>(extension)}) {
        // Set back to 0 for each control, so any rise shows that the wheel scrolled.
        bar->setValue(0);
        turnWheel(control, -1);
        EXPECT_GT(bar->value(), 0) << control->objectName().toStdString();
        EXPECT_FALSE(control->hasFocus()) << control->objectName().toStdString();
    }
    // Neither control changed under the wheel.
    EXPECT_EQ(characters->value(), characterCount);
    EXPECT_EQ(extension->currentIndex(), extensionIndex);

    // Once focused, the spin box takes the wheel: its value drops by one and the pane does not
    // scroll.
    characters->setFocus();
    ASSERT_TRUE(characters->hasFocus());
    bar->setValue(0);
    turnWheel(characters, -1);
    EXPECT_EQ(characters->value(), characterCount - 1);
    EXPECT_EQ(bar->value(), 0);
}

// In a window too narrow for every pane the toolbar's » opens a row over the top of
// the pane; choosing a pane there closes the row again, and the pane's first line
// shows.
TEST_F(PreferencesWindow, APaneChosenFromTheOverflowRowClosesTheRow)
{
    PreferencesController controller;
    QMainWindow *window = controller.preferencesWindow();
    // The minimum size is cleared so the window can be made narrower than the toolbar.
    window->setMinimumSize(0, 0);
    window->resize(360, 400);
    controller.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *toolbar = window->findChild<QToolBar *>(QStringLiteral("thePreferencesToolbar"));
    ASSERT_NE(toolbar, nullptr);
    // The extension button QToolBar shows when its items do not fit.
    auto *overflow = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(overflow, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overflow->isVisible(); }))
        << "the window must be too narrow for the toolbar";
    // Measured before the overflow row opens, so both can be compared after a pane is chosen.
    const int oneRow = toolbar->height();
    const int paneTop = window->centralWidget()->geometry().top();

    QAction *last = controller.toolbarItem(PreferencePaneTable::BatchReplace);
    QWidget *button = toolbar->widgetForAction(last);
    ASSERT_NE(button, nullptr);
    // The last pane starts hidden in the overflow row.
    EXPECT_FALSE(button->isVisible()) << "the last pane must be in the overflow row";
    QTest::mouseClick(overflow, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }));
    // Opening the row makes the toolbar taller.
    ASSERT_GT(toolbar->height(), oneRow);

    // Choosing the pane closes the row again: the toolbar returns to one row, ends above the pane
    // and leaves the extension button unchecked.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(controller.currentTag(), PreferencePaneTable::BatchReplace);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toolbar->height() == oneRow; }))
        << "the overflow row stays open over the pane";
    EXPECT_LE(toolbar->geometry().bottom(), paneTop);
    EXPECT_FALSE(overflow->isChecked());
}

// The window goes away with the keys of any window of the desktop: Ctrl+W, and Escape
// unless the focused control takes it. The hot-key field records both as keys.
TEST_F(PreferencesWindow, EscapeAndCtrlWCloseTheWindowFromEveryPane)
{
    PreferencesController controller;
    struct Case
    {
        int tag;
        const char *control; // focused when the key is pressed
        QKeyCombination key;
    };
    // A line edit and a pop-up, each with Escape and with Ctrl+W.
    const Case cases[] = {
        {1, "fileextension", QKeyCombination(Qt::Key_Escape)},
        {1, "fileextension", QKeyCombination(Qt::CTRL | Qt::Key_W)},
        {8, "popupButton_Printing_FontSize", QKeyCombination(Qt::Key_Escape)},
        {8, "popupButton_Printing_FontSize", QKeyCombination(Qt::CTRL | Qt::Key_W)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + " " + c.control + " " +
                     QKeySequence(c.key).toString().toStdString());
        // Shown on each pass, because the previous case closed the window.
        controller.showWindow();
        ASSERT_TRUE(controller.selectedPrefPane(c.tag));
        QApplication::setActiveWindow(controller.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
        auto *focus = control<QWidget>(controller, c.tag, c.control);
        ASSERT_NE(focus, nullptr);
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focus->hasFocus());
        QTest::keyClick(focus, c.key.key(), c.key.keyboardModifiers());
        // The window hides within the patience; the controller keeps the pane it showed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.window()->isVisible(); },
                                    TestSupport::patienceMs));
        // Shown again, it shows the pane it showed.
        EXPECT_EQ(controller.currentTag(), c.tag);
    }

    controller.showWindow();
    controller.selectedPrefPane(1);
    QApplication::setActiveWindow(controller.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    auto *recorder = control<QKeySequenceEdit>(controller, 1, "shortcutRecorder");
    recorder->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(recorder->hasFocus());
    // Sent to whatever widget has the focus, which is the recorder.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(controller.window()->isVisible());
    // The recorder takes Ctrl+W as its keys: the window stays open and the combination is
    // recorded.
    EXPECT_EQ(recorder->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_W));
    controller.window()->close();
}
