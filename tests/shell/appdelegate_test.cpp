/*
 * Drives AppDelegate through what a user sees of start-up and shutdown: registered fall-back
 * defaults, seeding the style-sheet folder, the menu bar built on whatever main window it is
 * given, key routing through ResponderChain, tray mode, quitting and the export window.
 * AppDelegateTest clears the standard defaults and the style folder around each test, while
 * AppDelegateWindowTest uses MainWindowFixture with one notebook holding Plan.txt. Small QObject
 * receivers record which slots the menus and keys reach, and helpers walk the menu bar by title or
 * by shortcut.
 */
#include "documents/builtinstylesheets.h"
#include "documents/exportcontroller.h"
#include "documents/exportwindow.h"
#include "editor/editorsettingkeys.h"
#include "editor/fullscreenmode.h"
#include "editor/fullscreenwindow.h"
#include "editor/markupmenu.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notebooks/notebooklistchanges.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "library/windows/fullscreenhandover.h"
#include "library/windows/mainwindow.h"
#include "library/windows/notewindow.h"
#include "library/windows/notewindows.h"
#include "platform/filemanager.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "shared/window/questionbar.h"
#include "shell/appdelegate.h"
#include "shell/globalhotkey.h"
#include "shell/mainmenu.h"
#include "shell/preferencescontroller.h"
#include "shell/traypopover.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMultiMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// The file names of the built-in sheets, in list order.
QStringList builtInStyleFiles()
{
    // Compared with fileNames(), which sorts by name, so the equality below holds only while the
    // list order is alphabetical.
    QStringList files;
    for (const QString &name : BuiltInStyleSheets::availableStylesNames())
        files << name + QStringLiteral(".css");
    return files;
}

QString styleFolder()
{
    // cleanPath removes a trailing slash and doubled separators, so the result can be joined with
    // '/' and compared.
    return QDir::cleanPath(AppDelegate::styleSheetFolderPath());
}

QStringList fileNames(const QString &folder)
{
    // Hidden files are listed too, so a stray dot-file in the folder would break the count and
    // list comparisons.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both are cleared before and after each test, because constructing an AppDelegate reads
        // the defaults and seeds the style folder.
        UserDefaults::resetStandardForTesting();
        FileManager::removeItem(styleFolder());
    }
    void TearDown() override
    {
        FileManager::removeItem(styleFolder());
        UserDefaults::resetStandardForTesting();
    }
    UserDefaults &defaults() { return UserDefaults::standard(); }
};

TEST_F(AppDelegateTest, RegistersTheShellFallBacksAfterTheEditorsAndStoredValuesWin)
{
    // A value stored before the delegate exists must survive the delegate registering its
    // fall-backs.
    defaults().setString(QStringLiteral("md"), QStringLiteral("defaultFileExtensionForEntries"));
    AppDelegate delegate;

    // The 25 of the start-up plus the standard page its preferences pane shows.
    EXPECT_EQ(AppDelegate::standardApplicationDefaults().size(), 27);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("Stats_NormPage_Lines")), 30);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("Stats_NormPage_Chars")), 60);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("defaultFileExtensionForEntries")),
              QStringLiteral("md"));
    // DiarySaveDestinations is registered as an empty list, so contains() is true while the array
    // is empty.
    EXPECT_TRUE(defaults().contains(QStringLiteral("DiarySaveDestinations")));
    EXPECT_TRUE(defaults().arrayForKey(QStringLiteral("DiarySaveDestinations")).isEmpty());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("SelectedCSSStyle")),
              QStringLiteral("Standard_Light.css"));
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("EncodingSavingManualEncoding")), 4);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("FILEBROWSER_DISLAY_NUMBER_ROWS_COUNT")), 2);
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("WINDOW_SHOW_TITLEBAR")));
    EXPECT_TRUE(
        defaults().boolForKey(QStringLiteral("Tabrel_Display_Entry_Count_In_Window_Title")));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("DragDropEntryFormat")), QStringLiteral("%@"));
    // The editor's and the printing fall-backs are there too.
    EXPECT_EQ(defaults().integerForKey(EditorSettingKeys::TypographyUseMarkupLanguage), 1);
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("Printer_UseCustomSettings")));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Printer_LineHeight")), QStringLiteral(" - "));
    // Nothing but the user's own value is in the store.
    EXPECT_EQ(defaults().persistentDomain().size(), 1);
}

TEST_F(AppDelegateTest, SeedsTheEightStyleSheetsOnlyWhenTheFolderIsAbsent)
{
    ASSERT_FALSE(FileManager::fileExists(styleFolder()));
    AppDelegate delegate;
    // Constructing the delegate alone fills the absent folder with one copy per built-in sheet.
    EXPECT_EQ(fileNames(styleFolder()), builtInStyleFiles());
    for (const QString &name : BuiltInStyleSheets::availableStylesNames()) {
        QFile bundled(BuiltInStyleSheets::bundlePathForStyle(name));
        QFile copy(styleFolder() + QLatin1Char('/') + name + QStringLiteral(".css"));
        ASSERT_TRUE(bundled.open(QIODevice::ReadOnly)) << name.toStdString();
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(bundled.readAll(), copy.readAll()) << name.toStdString();
    }

    // The user removed some sheets: a later start leaves the folder as it is.
    FileManager::removeItem(styleFolder() + QStringLiteral("/Markup_Dark.css"));
    // seedStyleSheetFolder() returns false once the folder exists, even with files missing, and
    // restores nothing.
    EXPECT_FALSE(AppDelegate::seedStyleSheetFolder());
    EXPECT_EQ(fileNames(styleFolder()).size(), 7);
}

TEST_F(AppDelegateTest, AnExistingEmptyStyleFolderIsLeftEmpty)
{
    ASSERT_TRUE(FileManager::createDirectory(styleFolder()));
    AppDelegate delegate;
    // An existing folder counts as the user's choice even when it is empty.
    EXPECT_TRUE(fileNames(styleFolder()).isEmpty());
}

TEST_F(AppDelegateTest, TheMarkupMenuHoldsTheEightLanguagesAndTicksTheCurrentOne)
{
    // A stored 3 must tick the item at index 2, whose tag is 903, so the stored value equals the
    // tag minus 900.
    defaults().setInteger(3, EditorSettingKeys::TypographyUseMarkupLanguage);
    AppDelegate delegate;
    QMainWindow window;
    delegate.setWindow(&window);
    delegate.setUp();

    // A menu the window added itself stays behind ours and before Help, also when
    // the menus are installed again.
    window.menuBar()->addMenu(QStringLiteral("Appearance"));
    // install() runs a second time on the same bar, after the window has added its own menu.
    MainMenu::install(window.menuBar());
    // Menus replaced on the way are deleted later; that must not take ours along.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QMenuBar *menuBar = window.menuBar();
    // File, Edit, Markup, View, Quick Notes, Window, Appearance (the window's own), Help.
    ASSERT_EQ(menuBar->actions().size(), 8);
    EXPECT_EQ(menuBar->actions().at(6)->text(), QStringLiteral("Appearance"));
    EXPECT_EQ(menuBar->actions().last()->text(), QStringLiteral("&Help"));
    EXPECT_EQ(menuBar->actions().at(2)->menu(),
              MarkupMenu::topLevelMenu(menuBar, QStringLiteral("Markup")));
    QMenu *languages = MarkupMenu::languageSubmenu(menuBar);
    ASSERT_NE(languages, nullptr);
    const QList<QAction *> items = languages->actions();
    ASSERT_EQ(items.size(), 8);
    const QStringList names = {"Markdown", "Textile", "Wikitext",      "BBCode",
                               "Zephyl",   "HTML",    "MultiMarkdown", "MarkdownExtra"};
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items.at(i)->text(), names.at(i));
        // Tags run from 901 to 908 in menu order.
        EXPECT_EQ(ResponderChain::tag(items.at(i)), 901 + i);
        EXPECT_EQ(items.at(i)->isChecked(), i == 2) << i;
    }

    // The tick follows the setting; an index the menu never writes ticks nothing.
    defaults().setInteger(6, EditorSettingKeys::TypographyUseMarkupLanguage);
    MainMenu::tickCurrentLanguage(languages);
    for (QAction *item : languages->actions())
        EXPECT_EQ(item->isChecked(), ResponderChain::tag(item) == 906);
    // No item has tag 912, so after this every item must be unticked.
    defaults().setInteger(12, EditorSettingKeys::TypographyUseMarkupLanguage);
    MainMenu::tickCurrentLanguage(languages);
    for (QAction *item : languages->actions())
        EXPECT_FALSE(item->isChecked());

    // A replacement main window gets the same menus.
    QMainWindow replacement;
    // setWindow alone builds the menus on the new window; setUp is not called again.
    delegate.setWindow(&replacement);
    ASSERT_NE(MarkupMenu::languageSubmenu(replacement.menuBar()), nullptr);
    EXPECT_EQ(MarkupMenu::languageSubmenu(replacement.menuBar())->actions().size(), 8);
}

namespace {
// Receives selectMarkupLanguage by name through the responder chain and keeps the tag of the item
// that sent it.
class LanguageReceiver : public QObject
{
    Q_OBJECT
public:
    QList<int> tags;
public Q_SLOTS:
    void selectMarkupLanguage(QObject *sender) { tags << ResponderChain::tag(sender); }
};
} // namespace

TEST_F(AppDelegateTest, ALanguageItemSendsItsActionToTheWindowsController)
{
    AppDelegate delegate;
    QMainWindow window;
    delegate.setWindow(&window);
    delegate.setUp();
    LanguageReceiver controller;
    // Makes controller the window's delegate, so the language action reaches it and not the
    // application delegate.
    ResponderChain::setWindowDelegate(&window, &controller);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);

    QMenu *languages = MarkupMenu::languageSubmenu(window.menuBar());
    ASSERT_NE(languages, nullptr);
    // The item at index 5 carries tag 906, which the controller must receive unchanged.
    languages->actions().at(5)->trigger();
    EXPECT_EQ(controller.tags, QList<int>{906});
    // This controller stored nothing: the tick stays with the setting.
    EXPECT_TRUE(languages->actions().at(0)->isChecked());
    EXPECT_FALSE(languages->actions().at(5)->isChecked());

    // Without a window controller the application delegate stores the choice.
    ResponderChain::setWindowDelegate(&window, nullptr);
    languages->actions().at(7)->trigger();
    // The item at index 7 carries tag 908; the delegate stores 8, the tag minus 900, and moves the
    // tick there.
    EXPECT_EQ(defaults().integerForKey(EditorSettingKeys::TypographyUseMarkupLanguage), 8);
    for (QAction *item : languages->actions())
        EXPECT_EQ(item->isChecked(), ResponderChain::tag(item) == 908);
}

TEST_F(AppDelegateTest, AnEditMenuToggleReachesTheFocusedEditorAndItsTickFollowsTheSetting)
{
    AppDelegate delegate;
    QMainWindow window;
    auto *editor = new NoteEditor(&window);
    window.setCentralWidget(editor);
    delegate.setWindow(&window);
    delegate.setUp();
    editor->setUp();
    window.show();
    QApplication::setActiveWindow(&window);
    editor->setFocus();
    // The spelling toggle acts on the focused editor, so the test stops if focus did not land
    // there.
    ASSERT_EQ(QApplication::focusWidget(), editor);

    QMenu *edit = window.menuBar()->actions().at(1)->menu();
    QMenu *spelling = nullptr;
    for (QAction *item : edit->actions()) {
        // The spelling submenu is recognised by having four items, not by its title.
        if (item->menu() && item->menu()->actions().size() == 4)
            spelling = item->menu();
    }
    ASSERT_NE(spelling, nullptr);
    QAction *whileTyping = spelling->actions().at(1);
    ASSERT_TRUE(whileTyping->isCheckable());
    EXPECT_TRUE(whileTyping->isChecked());
    ASSERT_TRUE(editor->spellCheckingEnabled());

    // One trigger writes the setting, turns spell checking off in the editor and unticks the item.
    whileTyping->trigger();
    EXPECT_FALSE(defaults().boolForKey(EditorSettingKeys::TextViewCheckSpelling));
    EXPECT_FALSE(editor->spellCheckingEnabled());
    EXPECT_FALSE(whileTyping->isChecked());

    defaults().setBool(true, EditorSettingKeys::TextViewCheckSpelling);
    // The tick is refreshed when the menu is about to show, so aboutToShow is emitted by hand
    // after the setting was changed outside the menu.
    Q_EMIT spelling->aboutToShow();
    EXPECT_TRUE(whileTyping->isChecked());
}

TEST_F(AppDelegateTest, DocklessModeNeedsTheStatusBarTool)
{
    // Dockless mode alone is not enough: without the status-bar tool, the delegate neither enters
    // it nor creates a status item.
    defaults().setBool(true, QStringLiteral("DocklessWindowMode"));
    {
        AppDelegate delegate;
        delegate.setUp();
        delegate.applicationDidFinishLaunching();
        EXPECT_FALSE(delegate.docklessMode());
        EXPECT_EQ(delegate.statusItem(), nullptr);
    }
    defaults().setBool(true, QStringLiteral("USE_STATUSBAR_TOOL"));
    AppDelegate delegate;
    delegate.setUp();
    // Here setUp alone, without applicationDidFinishLaunching, already turns dockless mode on.
    EXPECT_TRUE(delegate.docklessMode());
}

// With the tray tool on, the hot key opens the popover (also where
// the desktop has no tray), and the command-line toggle closes and opens it.
TEST_F(AppDelegateTest, TheHotKeyAndTheToggleReachThePopover)
{
    defaults().setBool(true, QStringLiteral("USE_STATUSBAR_TOOL"));
    AppDelegate delegate;
    delegate.setUp();
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.hotKey(), nullptr);
    // No popover exists before the first hot-key press.
    EXPECT_EQ(delegate.popover(), nullptr);
    delegate.hotKey()->shortCutTriggered();
    ASSERT_NE(delegate.popover(), nullptr);
    EXPECT_TRUE(delegate.popover()->isVisible());
    delegate.togglePopover();
    EXPECT_FALSE(delegate.popover()->isVisible());
    delegate.togglePopover();
    EXPECT_TRUE(delegate.popover()->isVisible());
    delegate.popover()->close();
}

TEST_F(AppDelegateTest, QuittingAsksForTheLastStateOnce)
{
    int posts = 0;
    AppDelegate delegate;
    // Counts lastStateWanted signals; the zero-delay timer quits the event loop as soon as exec()
    // starts it.
    QObject::connect(&delegate, &AppDelegate::lastStateWanted, [&] { ++posts; });
    delegate.setUp();
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QApplication::exec();
    // Leaving the event loop made the delegate ask exactly once.
    EXPECT_EQ(posts, 1);
    // A second termination request on the way out does not ask again.
    delegate.applicationWillTerminate();
    EXPECT_EQ(posts, 1);
}

// The delegate hands the main window it is given what only the delegate hears of:
// the program quitting and an export about to read the notes. Each time the window
// writes the last keystrokes first.
class AppDelegateWindowTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE stops here if the fixture's own set-up failed, before anything
        // is written into its notebook.
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        useNotebooks({"Journal"});
        TestSupport::writeFile(journal("Plan.txt"), "plan");
    }
};

TEST_F(AppDelegateWindowTest, QuittingAndAnExportMakeTheWindowWriteItsNoteFirst)
{
    AppDelegate delegate;
    MainWindow &w = open();
    delegate.setWindow(&w);
    selectNote("Plan.txt");

    typeText(" at quit");
    // Waits until the session holds the typed text before terminating, so there is an unsaved edit
    // to write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    delegate.applicationWillTerminate();
    EXPECT_EQ(TestSupport::readFile(journal("Plan.txt")), "plan at quit");
    // Terminating also stores the shown note's name, without its extension, as the last state.
    EXPECT_EQ(UserDefaults::standard().stringForKey("SAVE_LAST_STATE_FILE"), "Plan");

    typeText(" for export");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    delegate.showExportController();
    ASSERT_NE(delegate.exportWindow(), nullptr);
    // The signal is emitted by hand, as the export would emit it before reading; the window must
    // write the newer text first.
    Q_EMIT delegate.exportWindow()->controller()->willReadNotes();
    EXPECT_EQ(TestSupport::readFile(journal("Plan.txt")), "plan at quit for export");
    delegate.exportWindow()->close();
}

namespace {
// Records, in call order, which focus, undo and redo slots the Window menu and the keys reach.
class FocusReceiver : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
public Q_SLOTS:
    void activateSearchbar(QObject *) { calls << QStringLiteral("search"); }
    void activateNotesTable(QObject *) { calls << QStringLiteral("list"); }
    void activateTexteditor(QObject *) { calls << QStringLiteral("editor"); }
    void undo() { calls << QStringLiteral("undo"); }
    void redo() { calls << QStringLiteral("redo"); }
};
} // namespace

TEST_F(AppDelegateTest, TheWindowMenuMovesTheFocusWithItsShortcuts)
{
    AppDelegate delegate;
    QMainWindow window;
    delegate.setWindow(&window);
    delegate.setUp();
    FocusReceiver receiver;
    // Added as a responder of the window, so the menu actions find slots with these names on it.
    ResponderChain::addWindowResponder(&window, &receiver);
    window.show();
    QApplication::setActiveWindow(&window);

    QMenu *windowMenu = nullptr;
    for (QAction *item : window.menuBar()->actions()) {
        if (item->text() == QStringLiteral("&Window"))
            windowMenu = item->menu();
    }
    ASSERT_NE(windowMenu, nullptr);
    QStringList texts;
    QStringList shortcuts;
    for (QAction *item : windowMenu->actions()) {
        if (item->isSeparator())
            continue;
        texts << item->text();
        // PortableText gives fixed names such as Ctrl+Shift+F, whatever the desktop's language.
        shortcuts << item->shortcut().toString(QKeySequence::PortableText);
        // Every item is triggered, but only the three focus items have a slot on the receiver, so
        // the others leave no call.
        item->trigger();
    }
    EXPECT_EQ(texts, (QStringList{"Main Window", "Search Notes", "Go to Note List", "Go to Editor",
                                  "Full Screen Writing Mode", "Open Note in Separate Window"}));
    EXPECT_EQ(shortcuts,
              (QStringList{"", "Ctrl+Shift+F", "Ctrl+Shift+L", "Ctrl+Shift+T", "F11", ""}));
    EXPECT_EQ(receiver.calls, (QStringList{"search", "list", "editor"}));
}

// Outside the editor (the note list, where a deletion is undone) both redo keys of
// the desktop reach the window's redo, as they do in the editor.
TEST_F(AppDelegateTest, BothRedoKeysAndTheUndoKeyReachTheWindowOutsideTheEditor)
{
    AppDelegate delegate;
    QMainWindow window;
    auto *list = new QListView(&window);
    window.setCentralWidget(list);
    delegate.setWindow(&window);
    delegate.setUp();
    FocusReceiver receiver;
    ResponderChain::addWindowResponder(&window, &receiver);
    window.show();
    QApplication::setActiveWindow(&window);
    // Waits until the window system confirms activation, since window shortcuts fire only in the
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();

    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(receiver.calls, (QStringList{"undo", "redo", "redo"}));
}

#include "appdelegate_test.moc"

TEST_F(AppDelegateTest, FileExportOpensTheOneExportWindowFollowingTheNotebookList)
{
    QTemporaryDir root;
    // Creates the notebook's folder on disk and returns its record in the form the stored list
    // holds.
    const auto record = [&](const QString &name) {
        QDir(root.path()).mkpath(name);
        return QVariantMap{{"DiaryName", name}, {"DiaryDocumentPath", root.filePath(name)}};
    };
    defaults().setObject(QVariantList{record("Work"), record("Home")}, "DiarySaveDestinations");
    AppDelegate delegate;
    QMainWindow window;
    delegate.setWindow(&window);
    delegate.setUp();
    window.show();
    QApplication::setActiveWindow(&window);

    QAction *exportItem = nullptr;
    for (QAction *menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction *item : menu->menu()->actions())
                if (item->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E))
                    exportItem = item;
    ASSERT_NE(exportItem, nullptr);
    exportItem->trigger();
    ExportWindow *exporter = delegate.exportWindow();
    ASSERT_NE(exporter, nullptr);
    EXPECT_TRUE(exporter->isVisible());
    EXPECT_EQ(exporter->controller()->notebooks().size(), 2);
    // Selects index 1, Home. After the reorder Home sits at index 0, so the choice must be kept by
    // name, not by position.
    exporter->controller()->selectNotebook(1);

    // Reordered in the preferences: the window follows, and "Home" stays chosen.
    defaults().setObject(QVariantList{record("Home"), record("Trips"), record("Work")},
                         "DiarySaveDestinations");
    // The order announcement is what makes the open export window reload the list from the
    // defaults.
    NotebookListChanges::shared().announceOrderUpdate(nullptr);
    EXPECT_EQ(exporter->controller()->notebooks().size(), 3);
    EXPECT_EQ(exporter->controller()->selectedNotebook()->name, "Home");
    EXPECT_EQ(exporter->outletsForTesting().notebookChoice->currentText(), "Home");

    exporter->close();
    exportItem->trigger();
    // The same window instance comes back on the next trigger rather than a new one.
    EXPECT_EQ(delegate.exportWindow(), exporter);
    EXPECT_TRUE(exporter->isVisible());
}

namespace {
void collectShortcuts(QMenu *menu, QMultiMap<QString, QString> &owners)
{
    for (QAction *item : menu->actions()) {
        if (item->menu())
            collectShortcuts(item->menu(), owners);
        for (const QKeySequence &shortcut : item->shortcuts())
            owners.insert(shortcut.toString(QKeySequence::PortableText), item->text());
    }
}
} // namespace

// A key that two items claim reaches only one of them (or none): every shortcut of
// the menu bar belongs to one item.
// The desktop names no key for the preferences here: Ctrl+, opens them.
TEST_F(AppDelegateTest, CtrlCommaOpensThePreferences)
{
    AppDelegate delegate;
    QMainWindow window;
    auto *list = new QListView(&window);
    window.setCentralWidget(list);
    delegate.setWindow(&window);
    delegate.setUp();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    ASSERT_EQ(delegate.preferenceController(), nullptr);
    // Ctrl+comma reaches the delegate while the list has focus, and creates the preferences
    // controller that did not exist before.
    QTest::keyClick(list, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(delegate.preferenceController(), nullptr);
    EXPECT_TRUE(delegate.preferenceController()->window()->isVisible());
    delegate.preferenceController()->window()->close();
}

TEST_F(AppDelegateTest, NoTwoMenuItemsShareAShortcut)
{
    AppDelegate delegate;
    QMainWindow window;
    delegate.setWindow(&window);
    delegate.setUp();
    QMultiMap<QString, QString> owners;
    for (QAction *menu : window.menuBar()->actions()) {
        if (menu->menu())
            collectShortcuts(menu->menu(), owners);
    }
    // Keeps the loop below from passing with nothing to check.
    ASSERT_FALSE(owners.isEmpty());
    // uniqueKeys lists each key once, and count gives how many items registered it.
    for (const QString &shortcut : owners.uniqueKeys())
        EXPECT_EQ(owners.count(shortcut), 1)
            << shortcut.toStdString() << ": " << owners.values(shortcut).join(", ").toStdString();
}

namespace {
// A window that refuses to close, as one asking about unsaved work does.
class RefusingWindow : public QWidget
{
protected:
    // Ignoring the close event keeps the widget open, which the delegate sees as a refusal when it
    // closes the other windows.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};
// A main window whose close is refused, as when its note could not be saved.
class UnsavableMainWindow : public QMainWindow
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};
} // namespace

TEST_F(AppDelegateTest, ClosingTheMainWindowWithoutATrayItemQuitsClosingTheOthers)
{
    AppDelegate delegate;
    int quits = 0;
    // Quitting calls this counter instead, so the count can be checked.
    delegate.setQuitHandlerForTesting([&] { ++quits; });
    QMainWindow window;
    delegate.setWindow(&window);
    delegate.setUp();
    delegate.applicationDidFinishLaunching();
    // Confirms what the test rests on: there is no status item to keep the program alive.
    ASSERT_EQ(delegate.statusItem(), nullptr);
    window.show();
    QWidget other; // the preferences, say
    other.show();
    QCoreApplication::processEvents();

    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);
    // On the way out, the delegate also closed the other visible window.
    EXPECT_FALSE(other.isVisible());
}

TEST_F(AppDelegateTest, NothingQuitsWhileAWindowRefusesToClose)
{
    AppDelegate delegate;
    int quits = 0;
    delegate.setQuitHandlerForTesting([&] { ++quits; });
    {
        // The main window itself refuses: it stays, nothing quits.
        UnsavableMainWindow window;
        delegate.setWindow(&window);
        window.show();
        QCoreApplication::processEvents();
        window.close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(quits, 0);
    }
    // Another window refuses: it stays on screen and the program with it.
    QMainWindow window;
    // The same delegate is given a new window, replacing the one destroyed at the end of the scope
    // above.
    delegate.setWindow(&window);
    window.show();
    RefusingWindow asking;
    asking.show();
    QCoreApplication::processEvents();
    window.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(asking.isVisible());
    EXPECT_EQ(quits, 0);
    // Hidden by hand, because its closeEvent would refuse a close.
    asking.hide();
}

namespace {
// Matches the title exactly, ampersand included, so callers pass "&View" and not "View".
QMenu *topMenu(QMenuBar *bar, const QString &title)
{
    for (QAction *item : bar->actions())
        if (item->menu() && item->text() == title)
            return item->menu();
    return nullptr;
}
QAction *itemNamed(QMenu *menu, const QString &title)
{
    // A null menu yields an empty list, so a missing menu gives a null item and the ASSERT after
    // the lookup fails without a crash.
    for (QAction *item : menu ? menu->actions() : QList<QAction *>())
        if (item->text() == title)
            return item;
    return nullptr;
}
} // namespace

// The commands a user looks for: each in its menu, with the desktop's keys, reaching
// the part of the main window that carries it out; Help stays the last menu.
TEST_F(AppDelegateTest, TheMainWindowsCommandsHaveMenuItemsAndHelpStaysLast)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Journal"));
    for (const char *name : {"A.txt", "B.txt"}) {
        QFile file(dir.filePath(QStringLiteral("Journal/") + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each note holds "find me, find me", so the second "find" starts at offset 9.
        file.write("find me, find me");
    }
    defaults().setObject(QVariantList{QVariantMap{{"DiaryName", "Journal"},
                                                  {"DiaryDocumentPath", dir.filePath("Journal")}}},
                         "DiarySaveDestinations");
    AppDelegate delegate;
    MainWindow window;
    delegate.setWindow(&window);
    delegate.setUp();
    TestSupport::showMainWindow(window);

    QStringList titles;
    for (QAction *item : window.menuBar()->actions())
        titles << item->text();
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.last(), "&Help");
    // Appearance, the window's own menu, sits just before Help.
    EXPECT_EQ(titles.at(titles.size() - 2), "&Appearance");
    // Handing the window over again keeps that order.
    delegate.setWindow(&window);
    titles.clear();
    for (QAction *item : window.menuBar()->actions())
        titles << item->text();
    EXPECT_EQ(titles.last(), "&Help");

    struct Row
    {
        const char *menu, *item, *keys;
    };
    // Each row gives the top menu, the item text and all its shortcuts joined with ", "; an empty
    // string means the item has no shortcut.
    for (const Row &row :
         {Row{"&Edit", "Find…", "Ctrl+F"}, Row{"&Edit", "Find Next", "F3, Ctrl+G"},
          Row{"&Edit", "Find Previous", "Shift+F3, Ctrl+Shift+G"},
          Row{"&View", "Switch Edit / Preview", "Ctrl+Shift+P"},
          Row{"&View", "Preview Style Sheets…", ""}, Row{"&View", "Next Note", "Alt+Down"},
          Row{"&View", "Previous Note", "Alt+Up"}, Row{"&Help", "About Lorewick", ""}}) {
        SCOPED_TRACE(row.item);
        QAction *item = itemNamed(topMenu(window.menuBar(), row.menu), row.item);
        ASSERT_NE(item, nullptr);
        QStringList keys;
        for (const QKeySequence &key : item->shortcuts())
            keys << key.toString(QKeySequence::PortableText);
        EXPECT_EQ(keys.join(", "), row.keys);
    }

    // Next and previous note walk the list from the menu.
    QMenu *view = topMenu(window.menuBar(), "&View");
    // Focus goes to the note list first, since Next Note and Previous Note walk that list.
    window.noteList().view()->setFocus();
    itemNamed(view, "Next Note")->trigger();
    EXPECT_EQ(window.session().fileName(), "A.txt");
    itemNamed(view, "Next Note")->trigger();
    EXPECT_EQ(window.session().fileName(), "B.txt");
    itemNamed(view, "Previous Note")->trigger();
    EXPECT_EQ(window.session().fileName(), "A.txt");
    // Find, then Find Next, in the editor.
    window.theEditor()->setFocus();
    // Selects "find" at offset 0, length 4. Find takes the selection as the search text, and Find
    // Next moves on to the second match, {9, 4}.
    window.theEditor()->setSelectedRange({0, 4});
    itemNamed(topMenu(window.menuBar(), "&Edit"), "Find…")->trigger();
    itemNamed(topMenu(window.menuBar(), "&Edit"), "Find Next")->trigger();
    EXPECT_EQ(window.theEditor()->selectedRange(), (EditRange{9, 4}));
    // The Edit/Preview switch reaches the preview.
    const bool previewing = window.previewSegment()->isChecked();
    itemNamed(view, "Switch Edit / Preview")->trigger();
    EXPECT_NE(window.previewSegment()->isChecked(), previewing);
    // About opens a box naming the program and its version.
    itemNamed(topMenu(window.menuBar(), "&Help"), "About Lorewick")->trigger();
    auto *about = window.findChild<QMessageBox *>("aboutPanel");
    ASSERT_NE(about, nullptr);
    // The box is looked up by object name; its text starts with the program's name followed by a
    // space.
    EXPECT_TRUE(about->text().startsWith("Lorewick ")) << about->text().toStdString();
    about->close();
}

namespace {

// Ended means exec() returned 0 after a quit; Told means a new alert appeared; Nothing means the
// patience ran out.
enum class QuitOutcome { Ended, Told, Nothing };

// What Ctrl+Q typed in `window` comes to: the program's event loop ended, or it
// goes on and an alert said why, whichever comes first.
QuitOutcome pressQuitIn(QWidget *window, const ScriptedAlertPresenter &alerts)
{
    // Alerts already present are ignored, so only those raised after this Ctrl+Q count.
    const qsizetype alertsBefore = alerts.requests().size();
    // Every timer and connection below uses context, so none of them can fire after this function
    // returns.
    QObject context;
    QTimer::singleShot(0, &context, [window] {
        TestSupport::activate(window);
        // The key goes to the window handle, which delivers it to the window as a typed key press
        // rather than to one chosen widget.
        QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    });
    QTimer told;
    told.setInterval(10);
    // Polls every 10 ms and ends the loop with code 1 as soon as the alert count grows.
    QObject::connect(&told, &QTimer::timeout, &context, [&] {
        if (alerts.requests().size() > alertsBefore)
            QCoreApplication::exit(1);
    });
    told.start();
    // Once the patience runs out the loop ends with 2, which maps to Nothing.
    QTimer::singleShot(TestSupport::patienceMs, &context, [] { QCoreApplication::exit(2); });
    const int code = QApplication::exec();
    return code == 0 ? QuitOutcome::Ended : code == 1 ? QuitOutcome::Told : QuitOutcome::Nothing;
}

} // namespace

// Ctrl+Q ends the program from every window of it: the main window, a note's own
// window, the full-screen mode and the Export window. While a question about the
// note shown is open, it does not end it, and says why and what to do.
TEST_F(AppDelegateWindowTest, CtrlQEndsTheProgramFromEveryWindowOrSaysWhyNot)
{
    enum class Where { Main, OwnWindow, FullScreen, Export, QuestionOpen };
    for (const Where where :
         {Where::Main, Where::OwnWindow, Where::FullScreen, Where::Export, Where::QuestionOpen}) {
        // The numeric value of where names the round in failure output.
        SCOPED_TRACE(int(where));
        // The note is rewritten each round, so the previous round's typing or outside change does
        // not carry over.
        TestSupport::writeFile(journal("Plan.txt"), "plan");
        AppDelegate delegate;
        MainWindow &w = open();
        delegate.setWindow(&w);
        selectNote("Plan.txt");
        QWidget *target = &w;
        switch (where) {
        case Where::Main:
            break;
        case Where::OwnWindow:
            // The note is opened in its own window, and that window receives the key.
            target = w.noteWindows().openAfterSaving(journal("Plan.txt"));
            break;
        case Where::FullScreen:
            w.fullScreen().toggleFullScreenWritingMode();
            // The key goes to the full-screen mode's window rather than the main window.
            target = w.fullScreen().mode()->window();
            break;
        case Where::Export:
            delegate.showExportController();
            target = delegate.exportWindow();
            break;
        case Where::QuestionOpen:
            typeText(" mine");
            // A local edit plus a change on disk makes the question bar start asking; the key then
            // goes to the main window.
            TestSupport::writeFile(journal("Plan.txt"), "theirs");
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.questionBar()->isAsking(); },
                                        TestSupport::patienceMs));
            break;
        }
        ASSERT_NE(target, nullptr);
        const QuitOutcome outcome = pressQuitIn(target, alerts);
        if (where == Where::QuestionOpen) {
            ASSERT_EQ(outcome, QuitOutcome::Told);
            EXPECT_EQ(alerts.requests().last().messageText,
                      StringsTable::text("Localizable", "CLOSE_WAITS_FOR_ANSWER_TITLE"));
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.questionBar()->isAsking());
        } else {
            // A quit from any other place ends the loop with no alert and leaves the main window
            // hidden.
            EXPECT_EQ(outcome, QuitOutcome::Ended);
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(alerts.requests().isEmpty());
        }
        // Releases the fixture's window before the next round opens another one.
        window.reset();
    }
}
