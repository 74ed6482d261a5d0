/*
 * Connects the attachment pane, its folder model and an optional counter beside the toolbar
 * button, and runs the commands that the pane sends for a row. The model follows the note title,
 * and its signals drive the counter, the preview panel and the automatic opening and closing of
 * the pane. Whether the pane is open is stored in the user defaults and mirrored in the checkable
 * toggle button. Row commands check the row against the model's attachment list and beep when it
 * is out of range. The preview panel is created on first use and always shows the model's selected
 * row.
 */
#include "library/attachments/attachmentcontroller.h"

#include "editor/responderchain.h"
#include "library/attachments/attachmentfoldermodel.h"
#include "library/attachments/attachmentpane.h"
#include "library/attachments/attachmentpreviewpanel.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/workspace.h"
#include "shared/appsupportfilepaths.h"
#include "shared/window/alerthelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QSplitter>
#include <QToolButton>

namespace {

// Whether the pane was open when the window was last left: it opens so again.
const QString paneOpenKey = QStringLiteral("AttachmentPaneIsOpen");

// Looks the key up in the "Localizable" strings table.
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// Gives the chosen paths, or an empty list when the dialog is cancelled.
QStringList chooseFilesWithDialog(QWidget *parent)
{
    QFileDialog dialog(parent, localized("SELECT_FILE_FOLDER_SHEET_TITLE"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

// beep_ and chooser_ are function members. beep() and addNewAttachments() call through them and do
// nothing when they are empty.
AttachmentController::AttachmentController(UserDefaults &defaults, const Widgets &widgets,
                                           const ShownNotebook &notebook, QObject *parent)
    : QObject(parent), defaults_(defaults), widgets_(widgets), beep_([] { QApplication::beep(); }),
      chooser_(&chooseFilesWithDialog)
{
    model_ = new AttachmentFolderModel(defaults_, notebook, this);
    pane_ = new AttachmentPane(*model_, defaults_);
    pane_->setFixedWidth(AttachmentPane::paneWidth);
    pane_->hide();
    // In a splitter the pane becomes one more section. Without a splitter it is only parented to
    // the window.
    if (widgets_.splitter)
        widgets_.splitter->addWidget(pane_);
    else
        pane_->setParent(widgets_.window);

    if (QAbstractButton *button = widgets_.toggleButton) {
        button->setCheckable(true);
        button->setChecked(false);
        // toggleAdditionalViews takes an optional sender, so the lambda calls it with no
        // arguments.
        connect(button, &QAbstractButton::clicked, this, [this] { toggleAdditionalViews(); });
        // The count of attachments beside the button; a click on it opens the pane too.
        if (auto *bar = qobject_cast<QBoxLayout *>(
                button->parentWidget() ? button->parentWidget()->layout() : nullptr)) {
            counter_ = new QToolButton(button->parentWidget());
            counter_->setObjectName(QStringLiteral("attachmentCounter"));
            counter_->setAutoRaise(true);
            counter_->setToolTip(StringsTable::text(QStringLiteral("Attachments"),
                                                    QStringLiteral("ATTACHMENT_COUNTER_TOOLTIP")));
            // Its place is kept while it is hidden, wide enough for three digits: the
            // toolbar does not move from note to note.
            QSizePolicy keepPlace = counter_->sizePolicy();
            keepPlace.setRetainSizeWhenHidden(true);
            counter_->setSizePolicy(keepPlace);
            // The width of "999" in the button's font plus 12 pixels of margin.
            counter_->setMinimumWidth(
                counter_->fontMetrics().horizontalAdvance(QStringLiteral("999")) + 12);
            counter_->hide();
            // Inserted right after the toggle button in the same box layout, so the two stay
            // together.
            bar->insertWidget(bar->indexOf(button) + 1, counter_);
            connect(counter_, &QToolButton::clicked, this, [this] { toggleAdditionalViews(); });
        }
    }

    connect(pane_, &AttachmentPane::addRequested, this, [this] { addNewAttachments(); });
    connect(pane_, &AttachmentPane::removeRequested, this,
            [this](int row) { removeAttachmentAtIndex(row); });
    connect(pane_, &AttachmentPane::previewRequested, this,
            [this](int row) { quicklookAttachmentAtIndex(row); });
    connect(pane_, &AttachmentPane::revealRequested, this,
            [this](int row) { showInFileManagerAttachmentWithIndex(row); });
    connect(pane_, &AttachmentPane::openRequested, this,
            [this](int row) { openWithDefaultApplicationAttachmentWithIndex(row); });
    // Each listing of the model refreshes the count. A change of the selected row refreshes an
    // open preview panel.
    connect(model_, &AttachmentFolderModel::listed, this, [this] { updateCounter(); });
    connect(model_, &AttachmentFolderModel::selectedRowChanged, this,
            [this] { pseudoquicklookItemDidChange(); });
    connect(model_, &AttachmentFolderModel::attachmentsModified, this,
            [this] { Q_EMIT attachmentsChanged(); });

    connect(model_, &AttachmentFolderModel::autoOpenWanted, this,
            &AttachmentController::autoOpenAttachmentView);
    connect(model_, &AttachmentFolderModel::autoCloseWanted, this,
            &AttachmentController::autoCloseAttachmentView);
    connect(pane_, &AttachmentPane::quickLookRequested, this,
            [this] { showAndDisplayPseudoQuicklook(); });

    // Registers the controller in the window's responder chain, so the window's commands can reach
    // it.
    if (widgets_.window)
        ResponderChain::addWindowResponder(widgets_.window, this);
    updateCounter();
    // Reopens the pane when it was open last time. setPaneOpen writes the same value back.
    if (defaults_.boolForKey(paneOpenKey))
        setPaneOpen(true);
}

AttachmentController::~AttachmentController()
{
    // The panel is made only on demand, so panel_ may still be null here, which delete allows.
    delete panel_;
}

AttachmentPreviewPanel *AttachmentController::previewPanel() const
{
    return panel_;
}

bool AttachmentController::paneIsOpen() const
{
    // Uses isHidden rather than isVisible, so an open pane counts as open even while its window is
    // not shown.
    return !pane_->isHidden();
}

void AttachmentController::beep()
{
    if (beep_)
        beep_();
}

// ---------------------------------------------------------------- the pane

void AttachmentController::setPaneOpen(bool open)
{
    pane_->setVisible(open);
    // The state is saved on every change, so the next window opens the pane the same way.
    defaults_.setBool(open, paneOpenKey);
    if (widgets_.toggleButton)
        widgets_.toggleButton->setChecked(open);
}

void AttachmentController::attachmentViewPerform(const QString &mode)
{
    const bool open = paneIsOpen();
    // Traced: closed with "toggle" or "autoOpen" opens the pane; open with "toggle" or "autoClose"
    // closes it. Any other pair changes nothing but resets the button, for example closed with
    // "autoClose" unchecks it again.
    if (!open && (mode == QLatin1String("toggle") || mode == QLatin1String("autoOpen")))
        setPaneOpen(true);
    else if (open && (mode == QLatin1String("toggle") || mode == QLatin1String("autoClose")))
        setPaneOpen(false);
    else if (widgets_.toggleButton)
        // A click on the checkable button flipped it; it shows the pane's state.
        widgets_.toggleButton->setChecked(open);
}

void AttachmentController::toggleAdditionalViews(QObject *)
{
    attachmentViewPerform(QStringLiteral("toggle"));
}

void AttachmentController::autoOpenAttachmentView()
{
    attachmentViewPerform(QStringLiteral("autoOpen"));
}

void AttachmentController::autoCloseAttachmentView()
{
    attachmentViewPerform(QStringLiteral("autoClose"));
}

void AttachmentController::updateCounter()
{
    if (!counter_)
        return;
    // At zero the counter is hidden, but its size policy keeps the space it takes.
    const qsizetype count = model_->attachments().size();
    counter_->setText(QString::number(count));
    counter_->setVisible(count > 0);
}

// ---------------------------------------------------------------- following the note

void AttachmentController::setNoteTitle(const QString &title)
{
    model_->setNoteTitle(title);
}

void AttachmentController::reloadTheAttachments()
{
    model_->reload();
}

// ---------------------------------------------------------------- commands

void AttachmentController::addNewAttachments(QObject *)
{
    // Without a folder, that is without a current note, an alert is shown instead of the file
    // dialog.
    if (!model_->hasFolder()) {
        model_->showNoNoteAlert();
        return;
    }
    const QStringList files = chooser_ ? chooser_(widgets_.window) : QStringList();
    if (!files.isEmpty())
        model_->addFiles(files, false);
}

void AttachmentController::removeAttachmentAtIndex(int row)
{
    // A row that is negative or past the end, as from an empty selection, only beeps.
    if (row < 0 || row >= model_->attachments().size()) {
        beep();
        return;
    }
    // A removal that the model refuses also beeps.
    if (!model_->removeAttachment(row))
        beep();
}

void AttachmentController::quicklookAttachmentAtIndex(int row)
{
    if (row < 0 || row >= model_->attachments().size()) {
        beep();
        return;
    }
    // Once the panel is visible, the selectedRowChanged connection updates it. Calling
    // showAndDisplayPseudoQuicklook then would hide it, since that method toggles the panel.
    model_->setSelectedRow(row);
    // The panel always shows the selected row: it opens on it, or shows it already.
    if (!panel_ || !panel_->isVisible())
        showAndDisplayPseudoQuicklook();
}

void AttachmentController::showInFileManagerAttachmentWithIndex(int row)
{
    // An invalid row reveals the folder of the current note instead of one file.
    if (row < 0 || row >= model_->attachments().size()) {
        // No row: the folder itself, when there is one.
        const QString folder = model_->folderPath();
        // Opens the folder path without its final character. It beeps when there is no folder, or
        // when it is not a directory on disk.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            Workspace::shared().openFile(folder.chopped(1));
        else
            beep();
        return;
    }
    Workspace::shared().revealFile(model_->filePath(row));
}

void AttachmentController::openWithDefaultApplicationAttachmentWithIndex(int row)
{
    if (row < 0 || row >= model_->attachments().size()) {
        beep();
        return;
    }
    openWithDefaultApplication(model_->filePath(row));
}

void AttachmentController::openWithDefaultApplication(const QString &path)
{
    // Without a program for the file nothing would happen at all: say so, whether that
    // is known at once or only when the desktop's opener gives up.
    const auto sayNothingOpened = [name = QFileInfo(path).fileName()] {
        AlertHelper::warningWithTitle(
            StringsTable::text(QStringLiteral("Attachments"),
                               QStringLiteral("ATTACHMENT_OPEN_FAILED_TITLE")),
            StringsTable::text(QStringLiteral("Attachments"),
                               QStringLiteral("ATTACHMENT_OPEN_FAILED_MESSAGE"))
                .arg(name));
    };
    // A false return means nothing could be opened at once. The same lambda is given to the call
    // for a failure that shows up later.
    if (!Workspace::shared().openFileWithDefaultApplication(path, sayNothingOpened))
        sayNothingOpened();
}

// ---------------------------------------------------------------- the preview panel

AttachmentPreviewPanel *AttachmentController::ensurePanel()
{
    // Connections are made once, when the panel is created, so repeated calls never duplicate
    // them.
    if (!panel_) {
        panel_ = new AttachmentPreviewPanel(widgets_.window);
        connect(panel_, &AttachmentPreviewPanel::goingDown, this, [this] { goItemDown(); });
        connect(panel_, &AttachmentPreviewPanel::goingUp, this, [this] { goItemUp(); });
        // Closing by key gives the keys back to the list.
        connect(panel_, &AttachmentPreviewPanel::closedByKey, this, [this] {
            if (pane_->isVisible()) {
                // The pane's window is activated before focus is set, because focus set in an
                // inactive window would not give the list the keys.
                pane_->window()->activateWindow();
                pane_->listView()->setFocus();
            }
        });
        connect(panel_, &AttachmentPreviewPanel::openWithDefaultApplicationRequested, this,
                [this](const QString &path) {
                    // An empty path is ignored rather than reported as a failed opening.
                    if (!path.isEmpty())
                        openWithDefaultApplication(path);
                });
    }
    return panel_;
}

void AttachmentController::showAndDisplayPseudoQuicklook()
{
    // Acts as a toggle: a visible panel is hidden and cleared, so it holds no file while hidden.
    if (panel_ && panel_->isVisible()) {
        panel_->hide();
        panel_->clear();
        return;
    }
    AttachmentPreviewPanel *panel = ensurePanel();
    panel->show();
    panel->raise();
    panel->activateWindow();
    // Shows the selected row straight away; from then on, changes to the selected row keep the
    // panel up to date.
    pseudoquicklookItemDidChange();
}

void AttachmentController::pseudoquicklookItemDidChange()
{
    // Nothing to do while the panel does not exist or is hidden.
    if (!panel_ || !panel_->isVisible())
        return;
    if (!model_->hasValidSelection()) {
        panel_->clear();
        return;
    }
    const QString path = model_->filePath(model_->selectedRow());
    // The same file is not loaded again, for example when a listing keeps the same row selected.
    if (path == panel_->filePath())
        return;
    panel_->showFile(path, model_->notebookFolder());
}

void AttachmentController::goItemUp()
{
    // Beeps when the model does not move the selection (selectRowAbove returns false).
    if (!model_->selectRowAbove())
        beep();
}

void AttachmentController::goItemDown()
{
    // Beeps when selectRowBelow returns false, as selectRowAbove does above.
    if (!model_->selectRowBelow())
        beep();
}
