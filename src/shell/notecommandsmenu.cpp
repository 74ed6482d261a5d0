/*
 * Appends the note commands to the File menu, mostly as responder-chain items whose tag tells a
 * label number or an export format apart. The two notebook submenus start empty and are rebuilt on
 * every opening from the DiarySaveDestinations array in UserDefaults, so they follow notebooks
 * added or removed in the meantime. Their items are plain actions that send the command
 * themselves. Each is enabled only when its notebook is usable and validateAction accepts the
 * command at fill time.
 */
#include "shell/notecommandsmenu.h"

#include "editor/responderchain.h"
#include "library/notebooks/notebookrecord.h"
#include "library/notes/colorlabelmenuview.h"
#include "library/notes/notefilecommands.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {

QString menuText(const char *key)
{
    return StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(key));
}

QAction *addCommand(QMenu *menu, const QString &title, const char *action, int tag = 0)
{
    QAction *item = ResponderChain::makeAction(title, action, menu, tag);
    menu->addAction(item);
    return item;
}

// The labels in the order the label pop-up and the context menu show them.
constexpr int labelOrder[] = {0, 6, 7, 5, 2, 4, 3, 1};

} // namespace

void NoteCommandsMenu::fillNotebookSubmenu(QMenu *submenu, const char *action)
{
    // Old items are detached, and those the submenu parents are deleted later through the event
    // loop, as this runs from the submenu's own aboutToShow.
    for (QAction *item : submenu->actions()) {
        submenu->removeAction(item);
        if (item->parent() == submenu)
            item->deleteLater();
    }
    const QList<NotebookRecord> records = NotebookRecord::listFromVariant(
        UserDefaults::standard().arrayForKey(QLatin1String(NotebookRecord::DiarySaveDestinations)));
    // A byte copy of the command name, captured by value in every item's lambda.
    const QByteArray name(action);
    for (int i = 0; i < records.size(); ++i) {
        // Not a responder item: those are enabled whenever someone takes the command,
        // and a notebook without a folder must stay greyed.
        auto *item = new QAction(records.at(i).name, submenu);
        // Tags follow the record's position: the first notebook gets notebookTagBase + 0.
        ResponderChain::setTag(item, NoteFileCommands::notebookTagBase + i);
        // The enabled state is computed once per opening, so it reflects the record and the
        // responder chain as they were when the menu opened.
        item->setEnabled(records.at(i).isUsable() &&
                         ResponderChain::validateAction(name.constData(), item));
        QObject::connect(item, &QAction::triggered, item,
                         [item, name] { ResponderChain::sendAction(name.constData(), item); });
        submenu->addAction(item);
    }
}

void NoteCommandsMenu::addTo(QMenu *file)
{
    QAction *rename = addCommand(file, menuText("MENU_FILE_RENAME"), "renameNote");
    rename->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(file, menuText("MENU_FILE_DUPLICATE"), "duplicateNote");
    QMenu *moveTo = file->addMenu(menuText("MENU_FILE_MOVE_TO"));
    QObject::connect(moveTo, &QMenu::aboutToShow, moveTo,
                     [moveTo] { fillNotebookSubmenu(moveTo, "moveNoteToNotebook"); });
    QMenu *duplicateTo = file->addMenu(menuText("MENU_FILE_DUPLICATE_TO"));
    QObject::connect(duplicateTo, &QMenu::aboutToShow, duplicateTo, [duplicateTo] {
        fillNotebookSubmenu(duplicateTo, "duplicateNoteToNotebook");
    });
    file->addSeparator();

    addCommand(file, menuText("MENU_FILE_REVEAL"), "revealNote");
    addCommand(file, menuText("MENU_FILE_REVEAL_ATTACHMENTS"), "revealAttachments");
    QMenu *label = file->addMenu(menuText("MENU_FILE_LABEL"));
    for (int number : labelOrder)
        addCommand(label, ColorLabelMenuView::colorNameForIndex(number), "setNoteLabel",
                   NoteFileCommands::labelTagBase + number);
    file->addSeparator();

    QMenu *quickExport = file->addMenu(menuText("MENU_FILE_QUICK_EXPORT"));
    static const char *const formatKeys[] = {
        "MENU_QUICK_EXPORT_TXT", "MENU_QUICK_EXPORT_RTF",        "MENU_QUICK_EXPORT_RTFD",
        "MENU_QUICK_EXPORT_DOC", "MENU_QUICK_EXPORT_ODT",        "MENU_QUICK_EXPORT_HTML",
        "MENU_QUICK_EXPORT_PDF", "MENU_QUICK_EXPORT_TEXTBUNDLE", "MENU_QUICK_EXPORT_TEXTPACK"};
    // Tags 1 to 9 index formatKeys at tag - 1: tag 6 is the HTML item.
    for (int tag = 1; tag <= 9; ++tag)
        addCommand(quickExport, menuText(formatKeys[tag - 1]), "quickExportNote", tag);
    QMenu *share = file->addMenu(menuText("MENU_FILE_SHARE"));
    addCommand(share, menuText("MENU_SHARE_COPY_TEXT"), "copyNoteText");
    addCommand(share, menuText("MENU_SHARE_COPY_HTML"), "copyNoteHtml");
    addCommand(share, menuText("MENU_SHARE_EMAIL"), "emailNote");
    addCommand(share, menuText("MENU_SHARE_OPEN_DEFAULT"), "openNoteWithDefaultApplication");
    file->addSeparator();

    QAction *trash = addCommand(file, menuText("MENU_FILE_TRASH"), "moveNoteToTrash");
    // The keys only show here: they delete text in the editor, so the note list alone
    // takes them for the note (NoteActions listens there).
    trash->setShortcut(QKeySequence(Qt::Key_Delete));
    // With a widget context the key fires only in a widget the action is also added to, while the
    // menu still displays the key.
    trash->setShortcutContext(Qt::WidgetShortcut);
    file->addSeparator();
    QAction *print = addCommand(file, menuText("MENU_FILE_PRINT"), "printNote");
    print->setShortcut(QKeySequence::Print);
    file->addSeparator();
}
