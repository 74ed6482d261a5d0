/*
 * Builds the attachment pane's widgets and wires them so that the pane turns user actions into
 * signals and mirrors the folder model's state. The list view shows model_ directly, and selection
 * flows both ways: from the view into model_.setSelectedRow, and back through selectedRowChanged
 * into showSelection, with showingSelection_ breaking the loop. updateState works out which
 * controls are enabled again after each listing and each selection shown. The event filter, on the
 * list, its viewport and the pane, turns Space into quickLookRequested and hands every drag and
 * drop to model_ as a copy.
 */
#include "library/attachments/attachmentpane.h"

#include "library/attachments/attachmentfoldermodel.h"
#include "library/attachments/attachmentthumbnail.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/quickhelppopover.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Looks up a string in the "Attachments" table; every label, tooltip and menu entry of the pane
// goes through it.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Attachments"), QLatin1String(key));
}

// Makes a flat tool button that shows the theme's icon when the theme has one and the fallback
// text otherwise, so the bar still reads without an icon theme.
QToolButton *barButton(const char *icon, const QString &fallback, const QString &tip,
                       QWidget *parent)
{
    auto *button = new QToolButton(parent);
    const QIcon themed = QIcon::fromTheme(QLatin1String(icon));
    if (themed.isNull())
        button->setText(fallback);
    else
        button->setIcon(themed);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

AttachmentPane::AttachmentPane(AttachmentFolderModel &model, UserDefaults &defaults,
                               QWidget *parent)
    : QWidget(parent), model_(model), defaults_(defaults)
{
    setObjectName(QStringLiteral("attachmentPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("attachmentTable"));
    list_->setModel(&model_);
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(false);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setIconSize(QSize(AttachmentThumbnail::side, AttachmentThumbnail::side));
    // Each cell is the thumbnail plus 12 pixels wide, and the thumbnail plus one text line plus 12
    // high: with side 100 and a 16-pixel line, a cell is 112 by 128.
    list_->setGridSize(QSize(AttachmentThumbnail::side + 12,
                             AttachmentThumbnail::side + list_->fontMetrics().height() + 12));
    list_->setWordWrap(false);
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::CopyAction);
    // A static icon list turns drops off on its viewport, and the window system hands
    // a drop only to a widget that takes drops: without this, no drop ever reaches the
    // filter below.
    list_->viewport()->setAcceptDrops(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses arrive at the list itself, drags at its viewport, so both are filtered.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    // The list is disabled while no note is shown, and a disabled widget passes a drag
    // on to its parent: the pane takes it then, so that the user is told why nothing
    // was added.
    setAcceptDrops(true);
    installEventFilter(this);
    layout->addWidget(list_, 1);

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->setSpacing(0);
    add_ = barButton("list-add", QStringLiteral("+"), text("ATTACHMENT_ADD_TOOLTIP"), bar);
    add_->setObjectName(QStringLiteral("attachmentAddButton"));
    remove_ =
        barButton("list-remove", QStringLiteral("\u2212"), text("ATTACHMENT_REMOVE_TOOLTIP"), bar);
    remove_->setObjectName(QStringLiteral("attachmentRemoveButton"));
    settings_ =
        barButton("configure", QStringLiteral("\u22EF"), text("ATTACHMENT_SETTINGS_TOOLTIP"), bar);
    settings_->setObjectName(QStringLiteral("attachmentSettingsButton"));
    settings_->setPopupMode(QToolButton::InstantPopup);
    barLayout->addWidget(add_);
    barLayout->addWidget(remove_);
    barLayout->addWidget((new QuickHelpPopover(this))->makeButton(101, bar));
    barLayout->addStretch(1);
    barLayout->addWidget(settings_);
    layout->addWidget(bar);

    // The pane's two settings; they are read when they matter, so a change counts
    // at once.
    settingsMenu_ = new QMenu(this);
    autoToggle_ = settingsMenu_->addAction(text("ATTACHMENT_AUTO_TOGGLE"));
    autoToggle_->setCheckable(true);
    deleteSources_ = settingsMenu_->addAction(text("ATTACHMENT_DELETE_SOURCES"));
    deleteSources_->setCheckable(true);
    settings_->setMenu(settingsMenu_);
    // The checkmarks are read from defaults_ each time the menu opens, so a change made elsewhere
    // shows; setChecked here may fire toggled, which only writes back the value just read.
    connect(settingsMenu_, &QMenu::aboutToShow, this, [this] {
        autoToggle_->setChecked(defaults_.boolForKey(QLatin1String(AutoToggleAttachmentView)));
        deleteSources_->setChecked(defaults_.boolForKey(QLatin1String(DELETE_SOURCE_ATTACHMENTS)));
    });
    connect(autoToggle_, &QAction::toggled, this,
            [this](bool on) { defaults_.setBool(on, QLatin1String(AutoToggleAttachmentView)); });
    connect(deleteSources_, &QAction::toggled, this,
            [this](bool on) { defaults_.setBool(on, QLatin1String(DELETE_SOURCE_ATTACHMENTS)); });

    contextMenu_ = new QMenu(this);
    QAction *preview = contextMenu_->addAction(text("ATTACHMENT_MENU_PREVIEW"));
    QAction *open = contextMenu_->addAction(text("ATTACHMENT_MENU_OPEN"));
    QAction *reveal = contextMenu_->addAction(text("ATTACHMENT_MENU_REVEAL"));
    contextMenu_->addSeparator();
    QAction *removeItem = contextMenu_->addAction(text("ATTACHMENT_MENU_REMOVE"));
    // The list may have been listed afresh while the menu was open: the command goes
    // to the entry that was clicked, wherever it is now, and to none when it is gone.
    auto clicked = [this](void (AttachmentPane::*request)(int)) {
        return [this, request] {
            const int row = clickedRow();
            // Emits for a listed entry, or with -1 when the menu was opened below the rows (empty
            // name); an entry that has vanished (-1 with a name) sends nothing.
            if (row >= 0 || clickedName_.isEmpty())
                Q_EMIT(this->*request)(row);
        };
    };
    connect(preview, &QAction::triggered, this, clicked(&AttachmentPane::previewRequested));
    connect(open, &QAction::triggered, this, clicked(&AttachmentPane::openRequested));
    connect(reveal, &QAction::triggered, this, clicked(&AttachmentPane::revealRequested));
    connect(removeItem, &QAction::triggered, this, clicked(&AttachmentPane::removeRequested));
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showContextMenu(at); });

    connect(add_, &QToolButton::clicked, this, [this] { Q_EMIT addRequested(); });
    // Sends the model's selected row; when there is none, updateState has already disabled the
    // button.
    connect(remove_, &QToolButton::clicked, this,
            [this] { Q_EMIT removeRequested(model_.selectedRow()); });
    connect(list_, &QListView::doubleClicked, this,
            [this](const QModelIndex &index) { Q_EMIT openRequested(index.row()); });

    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Set while showSelection moves the view on the model's behalf, so that change is not
        // written back into the model.
        if (showingSelection_)
            return;
        const QModelIndexList rows = list_->selectionModel()->selectedIndexes();
        // With single selection the first index is the only one; an empty selection maps to -1.
        model_.setSelectedRow(rows.isEmpty() ? -1 : rows.first().row());
    });
    connect(&model_, &AttachmentFolderModel::selectedRowChanged, this,
            [this](int row) { showSelection(row); });
    connect(&model_, &AttachmentFolderModel::listed, this, [this] { updateState(); });
    // Gives the controls their enabled state before any listing arrives.
    updateState();
}

QSize AttachmentPane::sizeHint() const
{
    // The width is fixed at paneWidth; the height is whatever the layout asks.
    return {paneWidth, QWidget::sizeHint().height()};
}

int AttachmentPane::clickedRow() const
{
    // Finds the remembered name in the current listing, so the row follows the entry when others
    // are added or removed; indexOf gives -1 once the name is gone.
    return clickedName_.isEmpty() ? -1 : int(model_.attachments().indexOf(clickedName_));
}

void AttachmentPane::showSelection(int row)
{
    // Raised around the view's changes so that the selectionChanged handler ignores them.
    showingSelection_ = true;
    if (row < 0) {
        list_->selectionModel()->clearSelection();
    } else {
        const QModelIndex index = model_.index(row);
        list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list_->scrollTo(index);
    }
    showingSelection_ = false;
    // The remove button depends on the selection just shown.
    updateState();
}

void AttachmentPane::updateState()
{
    // A title that names no note of its own has nothing to show or take.
    const bool usable = model_.hasFolder();
    list_->setEnabled(usable);
    add_->setEnabled(usable);
    remove_->setEnabled(usable && model_.hasValidSelection());
}

void AttachmentPane::showContextMenu(const QPoint &at)
{
    const QModelIndex index = list_->indexAt(at);
    // The name, not the row, is kept, so that clickedRow can find the entry again when an action
    // fires.
    clickedName_ = index.isValid() ? model_.attachments().value(index.row()) : QString();
    if (index.isValid())
        model_.setSelectedRow(index.row());
    const bool onRow = index.isValid();
    const QList<QAction *> items = contextMenu_->actions();
    for (QAction *item : items) {
        // Below the last row only "show in the file manager" means something: the
        // folder itself.
        if (!item->isSeparator())
            item->setEnabled(onRow || item == items.at(2));
    }
    // popup does not block: the actions fire later, possibly after the list was listed again.
    contextMenu_->popup(list_->viewport()->mapToGlobal(at));
}

bool AttachmentPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Matched by its text as well as by the bare key, so a space typed with a modifier also
        // counts.
        if (key->text() == QLatin1String(" ") ||
            (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier)) {
            Q_EMIT quickLookRequested();
            // Consumed, so the list itself never acts on the Space.
            return true;
        }
    }
    if (watched == list_->viewport() || watched == this) {
        // Drops are taken here, not by the list: whatever the source proposes, a drop
        // is a copy, so that no program deletes its original after a "move" onto us.
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (model_.canAcceptDrop(drag->mimeData())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // True in both branches, so the list's own drag handling never runs; ignore() still
            // refuses the drag.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // Set before acceptDrop, so the source sees a copy whether or not the model takes the
            // data.
            drop->setDropAction(Qt::CopyAction);
            if (model_.acceptDrop(drop->mimeData()))
                drop->accept();
            else
                drop->ignore();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
