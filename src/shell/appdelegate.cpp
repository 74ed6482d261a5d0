#include "shell/appdelegate.h"

#include "documents/builtinstylesheets.h"
#include "documents/exportwindow.h"
#include "documents/printplaintextdefaults.h"
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/markuplanguages.h"
#include "editor/markupmenu.h"
#include "editor/responderchain.h"
#include "library/notebooks/notebookicon.h"
#include "library/notebooks/notebooklistchanges.h"
#include "library/notebooks/notebookrecord.h"
#include "library/quicknotes/quicknotescontroller.h"
#include "library/windows/mainwindow.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "shared/helprequest.h"
#include "shared/window/alerthelper.h"
#include "shared/window/archivedvalues.h"
#include "shared/window/settingsloadreport.h"
#include "shell/globalhotkey.h"
#include "shell/helpwindow.h"
#include "shell/mainmenu.h"
#include "shell/preferencescontroller.h"
#include "shell/traypopover.h"
#include "shell/x11hotkeygrabber.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <unicode/uversion.h>

namespace {
constexpr char USE_STATUSBAR_TOOL[] = "USE_STATUSBAR_TOOL";
constexpr char DocklessWindowMode[] = "DocklessWindowMode";

QString menuText(const char *key)
{
    return StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(key));
}

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

// Sees the application's quit before Qt closes its windows, in an order of its own.
class QuitFilter : public QObject
{
public:
    QuitFilter(std::function<bool()> mayQuit, QObject *parent)
        : QObject(parent), mayQuit_(std::move(mayQuit))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            return !mayQuit_();
        return false;
    }

private:
    std::function<bool()> mayQuit_;
};

// A window Qt's quit would wait for (Qt's own rule): shown, not a pop-up, and not a
// dialog that belongs to another window.
bool keepsTheProgramRunning(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && type != Qt::Desktop && type != Qt::Popup && type != Qt::ToolTip &&
           (type != Qt::Dialog || !widget->parentWidget()) &&
           !widget->testAttribute(Qt::WA_DontShowOnScreen);
}

} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    EditorDefaults::registerStandardEditorDefaults();
    PrintPlainTextDefaults::registerStandardPrintPlainTextDefaults();
    const QVariantMap own = standardApplicationDefaults();
    seedStyleSheetFolder();
    UserDefaults::standard().registerDefaults(own);

    ResponderChain::setApplicationDelegate(this);
    ResponderChain::installMenuValidation();
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this,
                &AppDelegate::applicationWillTerminate);
        // Made before the windows: of the application's filters it is asked last, once
        // the separate note windows (which go first) have closed.
        application->installEventFilter(
            new QuitFilter([this] { return closeWindowsForQuit(); }, this));
    }
}

AppDelegate::~AppDelegate()
{
    delete popover_;
    delete exportWindow_.data();
    delete helpViewer_.data();
    if (ResponderChain::applicationDelegate() == this)
        ResponderChain::setApplicationDelegate(nullptr);
}

QVariantMap AppDelegate::standardApplicationDefaults()
{
    const qint64 utf8StringEncoding = 4;
    return QVariantMap{
        {QStringLiteral("DiarySaveDestinations"), QVariantList()},
        {QStringLiteral("FullscreenBackgroundColor"),
         ArchivedValues::archiveObject(QVariant::fromValue(QColor(Qt::black)))},
        {QStringLiteral("FullscreenUseBackgroundImage"), 0},
        {QStringLiteral("FullscreenTextviewWidth"), 50},
        {QStringLiteral("FullscreenTextviewHeight"), 50},
        {QStringLiteral("EncodingOpeningBehavior"), 0},
        {QStringLiteral("EncodingOpeningManualEncoding"), utf8StringEncoding},
        {QStringLiteral("EncodingSavingBehavior"), 0},
        {QStringLiteral("EncodingSavingManualEncoding"), utf8StringEncoding},
        {QStringLiteral("defaultFileExtensionForEntries"), QStringLiteral("txt")},
        {QStringLiteral("SelectedCSSStyle"), QStringLiteral("Standard_Light.css")},
        {QStringLiteral("FILEBROWSER_DISLAY_NUMBER_ROWS"), 0},
        {QStringLiteral("FILEBROWSER_DISLAY_DATES_ROWS"), 1},
        {QStringLiteral("FILEBROWSER_DISLAY_NUMBER_ROWS_COUNT"), 2},
        {QStringLiteral("FILEBROWSER_DISLAY_TITLE_FONT_SIZE"), 12},
        {QStringLiteral("FILEBROWSER_DISLAY_INFOTEXT_FONT_SIZE"), 11},
        {QStringLiteral("NOTES_DISPLAY_DATE_FONT_SIZE"), 12},
        {QStringLiteral("NOTES_DISPLAY_TEXT_FONT_SIZE"), 11},
        // A window of this desktop always has a title bar, so its title is shown
        // from the start (the menu item then reads "Hide"), with the note count.
        {QStringLiteral("WINDOW_SHOW_TITLEBAR"), true},
        {QStringLiteral("Tabrel_Display_Entry_Count_In_Window_Title"), true},
        {QStringLiteral("Text_Stats_Count_Whitespaces"), true},
        {QStringLiteral("Text_Stats_Count_Newlines"), true},
        {QStringLiteral("Text_Stats_Threat_Chars_As_Words"), false},
        // The standard page of the statistics, as its preferences show it.
        {QStringLiteral("Stats_NormPage_Lines"), 30},
        {QStringLiteral("Stats_NormPage_Chars"), 60},
        {QStringLiteral("DragDropEntryFormat"), QStringLiteral("%@")},
        {QString::fromLatin1(DocklessWindowMode), false},
    };
}

QString AppDelegate::styleSheetFolderPath()
{
    return QStringLiteral("%1/CSSStyles/").arg(AppSupportFilePaths::appSupportFilePath());
}

bool AppDelegate::seedStyleSheetFolder()
{
    const QString folder = QDir::cleanPath(styleSheetFolderPath());
    if (FileManager::fileExists(folder))
        return false;
    QString error;
    if (!FileManager::createDirectory(folder, &error))
        Log::message(QStringLiteral("ERROR: %1").arg(error));
    for (const QString &name : BuiltInStyleSheets::availableStylesNames()) {
        const QString source = BuiltInStyleSheets::bundlePathForStyle(name);
        if (source.isEmpty())
            continue;
        // A failed copy leaves the folder without that sheet; the user can restore
        // the built-in set from the style panel.
        FileManager::copyItem(source, folder + QLatin1Char('/') + QFileInfo(source).fileName());
    }
    return true;
}

void AppDelegate::setWindow(QMainWindow *window)
{
    window_ = window;
    if (auto *main = qobject_cast<MainWindow *>(window))
        connect(this, &AppDelegate::lastStateWanted, main, &MainWindow::saveLastState,
                Qt::UniqueConnection);
    if (window) {
        helpMenu_ = MainMenu::install(window->menuBar());
        window->installEventFilter(this);
    }
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own close handling (saving first, or refusing) runs after this
    // filter, so what it decided is looked at once the event is through.
    if (watched == window_ && event->type() == QEvent::Close)
        QMetaObject::invokeMethod(this, &AppDelegate::mainWindowClosed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void AppDelegate::mainWindowClosed()
{
    // With a tray item the program stays reachable through its menu; without one a
    // closed main window would leave it running with nothing on screen.
    if (!window_ || window_->isVisible() || statusItem_ || quitting_)
        return;
    QApplication::closeAllWindows();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A window that refused to close (it asks the user something) keeps us running.
        if (widget->isVisible() && widget->windowType() != Qt::Popup &&
            widget->windowType() != Qt::ToolTip)
            return;
    }
    if (quit_)
        quit_();
    else
        QCoreApplication::quit();
}

QMainWindow *AppDelegate::window() const
{
    return window_.data();
}

void AppDelegate::selectMarkupLanguage(QObject *sender)
{
    const int index = ResponderChain::tag(sender) - MarkupLanguages::menuTagBase;
    if (index < 1 || index > MarkupLanguages::count)
        return;
    UserDefaults::standard().setInteger(
        index, QString::fromLatin1(EditorSettingKeys::TypographyUseMarkupLanguage));
}

void AppDelegate::setUp()
{
    connect(&HelpRequest::shared(), &HelpRequest::pageAsked, this, &AppDelegate::openHelpPage);

    if (window_)
        helpMenu_ = MainMenu::install(window_->menuBar());

    const UserDefaults &defaults = UserDefaults::standard();
    // Before the window starts: a damaged settings file must not just look like
    // every notebook vanished.
    SettingsLoadReport::showIfNeeded(defaults);
    dockless_ = defaults.boolForKey(QString::fromLatin1(DocklessWindowMode)) &&
                defaults.boolForKey(QString::fromLatin1(USE_STATUSBAR_TOOL));
    // The nearest this desktop has to an application without a Dock icon: the main
    // window stays out of the task bar.
    if (dockless_ && window_)
        window_->setWindowFlag(Qt::Tool, true);
}

void AppDelegate::applicationDidFinishLaunching()
{
    UserDefaults &defaults = UserDefaults::standard();
    const bool trayTool = defaults.boolForKey(QString::fromLatin1(USE_STATUSBAR_TOOL));
    if (trayTool && QSystemTrayIcon::isSystemTrayAvailable() && !statusItem_) {
        statusItem_ = new QSystemTrayIcon(this);
        const QString image = Bundle::pathForResource(
            QStringLiteral("clipTemplate"), QStringLiteral("png"), QStringLiteral("images"));
        statusItem_->setIcon(QIcon(image));
        statusItem_->setToolTip(Bundle::name());
        connect(statusItem_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        showStatusBarPopoverWindow(statusItem_);
                });
        // The menu is the way back to a closed main window, and out of the program.
        statusItemMenu_ = buildStatusItemMenu();
        statusItem_->setContextMenu(statusItemMenu_);
        contentForMenuBarSelection_ =
            defaults.boolForKey(QString::fromLatin1(TrayPopover::StatusBarPaneSelectionPref));
        statusItem_->show();
        // With a tray item the program stays reachable after its last window closed.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // The hot key works without a tray too; where keys cannot be held (Wayland) the
    // desktop runs "lorewick --toggle-popover" instead.
    if (trayTool && !hotKey_) {
        std::unique_ptr<HotKeyGrabber> grabber = X11HotKeyGrabber::forApplication();
        hotKey_ = new GlobalHotKey(defaults, std::move(grabber), this);
        connect(hotKey_, &GlobalHotKey::triggered, this, &AppDelegate::shortCutTriggeredPopover);
        connectHotKeyToPreferences();
    }
    // A second tick: the current language may have changed while the windows were set up.
    if (window_)
        MainMenu::tickCurrentLanguage(MarkupMenu::languageSubmenu(window_->menuBar()));
    // Last, since installing the main menu clears the menu bar the checker adds to.
    if (!updater_)
        updater_ = UpdateChecker::checkForUpdates(this, helpMenu_);
}

QMenu *AppDelegate::buildStatusItemMenu()
{
    auto *menu = new QMenu(QStringLiteral("Menbar Menu"));
    menu->setParent(nullptr);
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->addAction(localized("MENUBAR_ITEM_MAINWINDOW"), this, [this] { showMainWindow(); });
    menu->addAction(
        StringsTable::text(QStringLiteral("StatusBar"), QStringLiteral("TRAY_MENU_POPOVER")), this,
        [this] { showStatusBarPopoverWindow(); });
    menu->addAction(localized("MENUBAR_ITEM_Preferences"), this,
                    [this] { showPreferenceController(); });
    menu->addAction(localized("MENUBAR_ITEM_QUITAPP"), this, [this] { terminate(); });
    return menu;
}

void AppDelegate::applicationWillTerminate()
{
    if (lastStatePosted_)
        return;
    lastStatePosted_ = true;
    Q_EMIT lastStateWanted();
}

void AppDelegate::showMainWindow(QObject *)
{
    if (!window_)
        return;
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::showPreferenceController(QObject *)
{
    if (!preferenceController_) {
        preferenceController_ = new PreferencesController(this);
        connectHotKeyToPreferences();
    }
    preferenceController_->showWindow(this);
}

void AppDelegate::connectHotKeyToPreferences()
{
    if (hotKey_ && preferenceController_)
        hotKey_->followPreferences(preferenceController_);
}

void AppDelegate::showExportController(QObject *)
{
    if (!exportWindow_) {
        // The notebooks as the setting lists them now; one without a folder has
        // nothing to export.
        const auto notebooks = [] {
            QList<BatchExport::Notebook> list;
            const QList<NotebookRecord> records =
                NotebookRecord::listFromVariant(UserDefaults::standard().arrayForKey(
                    QString::fromLatin1(NotebookRecord::DiarySaveDestinations)));
            for (const NotebookRecord &record : records) {
                if (record.documentPath.isEmpty())
                    continue;
                list.append({record.name, record.documentPath, record.bookmark,
                             NotebookIcon::iconPath(record.documentPath)});
            }
            return list;
        };
        exportWindow_ = new ExportWindow(UserDefaults::standard(), notebooks);
        const NotebookListChanges &changes = NotebookListChanges::shared();
        connect(&changes, &NotebookListChanges::updated, exportWindow_,
                &ExportWindow::reloadNotebooks);
        connect(&changes, &NotebookListChanges::orderUpdated, exportWindow_,
                &ExportWindow::reloadNotebooks);
        connect(exportWindow_->controller(), &ExportController::willReadNotes, this, [this] {
            if (auto *main = qobject_cast<MainWindow *>(window_.data()))
                main->writeNotesBeforeExport();
        });
    }
    exportWindow_->show();
    exportWindow_->raise();
    exportWindow_->activateWindow();
}

void AppDelegate::manualCheck(QObject *)
{
    if (updater_)
        updater_->manualCheck();
}

TrayPopover *AppDelegate::ensurePopover()
{
    if (popover_)
        return popover_;
    popover_ = new TrayPopover(UserDefaults::standard(), *this);
    connect(popover_, &TrayPopover::mainWindowWanted, this, [this] { showMainWindow(); });
    return popover_;
}

int AppDelegate::currentNotebookIndex() const
{
    auto *main = qobject_cast<MainWindow *>(window_.data());
    return main ? main->notebookPopup()->currentIndex() : 0;
}

bool AppDelegate::fileNote(const NotebookRecord &notebook, const QuickNoteRecord &record,
                           QString *error)
{
    if (auto *main = qobject_cast<MainWindow *>(window_.data()))
        return main->quickNotes().fileNote(notebook, record, error);
    if (error)
        *error = QStringLiteral("no main window");
    return false;
}

QRect AppDelegate::statusItemGeometry() const
{
    return statusItem_ && statusItem_->isVisible() ? statusItem_->geometry() : QRect();
}

void AppDelegate::showStatusBarPopoverWindow(QObject *)
{
    ensurePopover()->showStatusBarPopoverWindow(statusItemGeometry());
}

void AppDelegate::shortCutTriggeredPopover()
{
    ensurePopover()->showStatusBarPopoverWindow(statusItemGeometry());
}

void AppDelegate::togglePopover()
{
    ensurePopover()->toggle(statusItemGeometry());
}

void AppDelegate::openWebNoteURL(const QString &address)
{
    if (auto *main = qobject_cast<MainWindow *>(window_.data()))
        main->quickNotes().handleWebNoteURL(address);
}

void AppDelegate::showHelp(QObject *)
{
    openHelpPage(QStringLiteral("start"));
}

void AppDelegate::openHelpPage(const QString &page)
{
    if (!helpViewer_) {
        helpViewer_ = new HelpWindow();
        helpViewer_->placeOver(window_);
        helpViewer_->launchHelpViewerWithFile(page);
    } else {
        helpViewer_->openFile(page);
    }
}

HelpWindow *AppDelegate::helpViewer() const
{
    return helpViewer_.data();
}

void AppDelegate::showAboutPanel(QObject *)
{
    auto *box =
        new QMessageBox(QMessageBox::Information, menuText("ABOUT_TITLE").arg(Bundle::name()),
                        menuText("ABOUT_TEXT")
                            .arg(Bundle::name(), Bundle::version(), QString::fromLatin1(qVersion()),
                                 QStringLiteral(U_ICU_VERSION)),
                        QMessageBox::Ok, window_);
    box->setObjectName(QStringLiteral("aboutPanel"));
    box->setTextFormat(Qt::PlainText);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void AppDelegate::performClose(QObject *)
{
    if (QWidget *active = QApplication::activeWindow())
        active->close();
}

void AppDelegate::terminate(QObject *)
{
    QCoreApplication::quit();
}

bool AppDelegate::closeWindowsForQuit()
{
    // The main window first: it writes the note it shows, or stays and says why. Qt
    // would close the windows in an order of no meaning and stop at the first that
    // stays, the main window left open and nothing said.
    if (window_ && window_->isVisible() && !window_->close())
        return false;
    quitting_ = true;
    QApplication::closeAllWindows();
    QStringList staying;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (keepsTheProgramRunning(widget))
            staying.append(widget->windowTitle().isEmpty() ? widget->objectName()
                                                           : widget->windowTitle());
    }
    if (staying.isEmpty())
        return true;
    quitting_ = false;
    // A window that stays without a word of its own: the quit does not just do nothing.
    AlertHelper::warningWithTitle(
        localized("QUIT_REFUSED_TITLE"),
        localized("QUIT_REFUSED_MESSAGE").arg(staying.join(QStringLiteral(", "))));
    return false;
}
