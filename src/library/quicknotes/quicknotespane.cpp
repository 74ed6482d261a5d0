/*
 * Builds the quick-notes pane's widgets: a bold heading, a word-wrapping single-selection list
 * that can only be dragged from, a hidden plain-text problem line and a row of flat tool buttons.
 * It only shows. The list's model, the buttons' actions and the context menu's entries are all
 * supplied from outside through the accessors, and a right-click on the list only pops up that
 * menu.
 */
#include "library/quicknotes/quicknotespane.h"

#include "library/quicknotes/quicknotedelegate.h"
#include "platform/stringstable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("QuickNotes"), QString::fromLatin1(key));
}

// Each button is flat until hovered, takes its label as given and looks up its tool tip in the
// QuickNotes strings.
QToolButton *makeButton(QWidget *parent, const char *name, const QString &label,
                        const char *toolTipKey)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(label);
    button->setToolTip(text(toolTipKey));
    button->setAutoRaise(true);
    return button;
}
} // namespace

QuickNotesPane::QuickNotesPane(const UserDefaults &defaults, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("quickNotesPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    auto *heading = new QLabel(text("PANE_TITLE"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("notesTable"));
    list_->setItemDelegate(new QuickNoteDelegate(defaults, list_));
    list_->setWordWrap(true);
    // Wrapped notes differ in height, so rows may differ in size, and per-pixel scrolling keeps
    // tall rows from jumping.
    list_->setUniformItemSizes(false);
    list_->setResizeMode(QListView::Adjust);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(false);
    // Notes can be dragged out, copied by default, but nothing can be dropped into the list.
    list_->setDragDropMode(QAbstractItemView::DragOnly);
    list_->setDefaultDropAction(Qt::CopyAction);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAccessibleName(text("PANE_TITLE"));
    // Stretch factor 1: the list takes all the spare height of the pane.
    layout->addWidget(list_, 1);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("quickNotesProblem"));
    problem_->setWordWrap(true);
    // Plain text, so an error message or a path holding markup characters is shown exactly as
    // written.
    problem_->setTextFormat(Qt::PlainText);
    problem_->hide();
    layout->addWidget(problem_);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    add_ = makeButton(this, "addNoteButton", QStringLiteral("+"), "BUTTON_ADD_TOOLTIP");
    edit_ = makeButton(this, "editNoteButton", QStringLiteral("\u270E"), "BUTTON_EDIT_TOOLTIP");
    remove_ =
        makeButton(this, "removeNoteButton", QStringLiteral("\u2212"), "BUTTON_REMOVE_TOOLTIP");
    insert_ = makeButton(this, "insertNoteButton", text("BUTTON_INSERT"), "BUTTON_INSERT_TOOLTIP");
    website_ =
        makeButton(this, "callWebsiteButton", text("BUTTON_WEBSITE"), "BUTTON_WEBSITE_TOOLTIP");
    // The web-page button starts hidden.
    website_->hide();
    bar->addWidget(add_);
    bar->addWidget(edit_);
    bar->addWidget(remove_);
    bar->addStretch();
    bar->addWidget(website_);
    bar->addWidget(insert_);
    layout->addLayout(bar);

    menu_ = new QMenu(this);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(list_->viewport()->mapToGlobal(at)); });
}

void QuickNotesPane::showProblem(const QString &value)
{
    problem_->setText(value);
    problem_->setVisible(!value.isEmpty());
}
