/*
 * Builds the style panel from its form, labels it from the CSSStylePanel strings table, and wires
 * its list and three buttons to a StyleSheetController it creates as its child. Data flows one
 * way: the controller emits itemsReloaded, showItems copies the controller's list and selected row
 * into the widget with signals blocked, and only the user's own selections go back through
 * tableViewSelectionDidChange. The controller receives chooseStyleFiles as its file chooser. setUp
 * runs last, once every connection is in place.
 */
#include "documents/stylesheetpanel.h"

#include "documents/stylesheetcontroller.h"
#include "platform/stringstable.h"

#include "ui_stylesheetpanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("CSSStylePanel"), QString::fromLatin1(key));
}

} // namespace

StyleSheetPanel::StyleSheetPanel(const QString &styleFolder, QWidget *parent)
    : QWidget(parent), form_(std::make_unique<Ui::StyleSheetPanel>()),
      controller_(new StyleSheetController(styleFolder, this))
{
    form_->setupUi(this);
    // Filled in the struct's field order: table, then add, remove and reset buttons.
    outlets_ = {form_->cssStyleTable, form_->button_addNewCSSStyle, form_->button_removeCSSStyle,
                form_->button_resetCSSStyles};

    setWindowTitle(text("title"));
    form_->label_cssStyleTable->setText(text("label_cssStyleTable"));
    outlets_.button_addNewCSSStyle->setText(text("button_addNewCSSStyle"));
    outlets_.button_removeCSSStyle->setText(text("button_removeCSSStyle"));
    outlets_.button_resetCSSStyles->setText(text("button_resetCSSStyles"));

    // The chosen sheet stays marked in the selection colour also while the list
    // does not have the focus: it is the preview's style, not a passing selection.
    QPalette palette = outlets_.cssStyleTable->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    outlets_.cssStyleTable->setPalette(palette);

    controller_->setFileChooser([this](const QString &title, const QString &message) {
        return chooseStyleFiles(title, message);
    });
    connect(controller_, &StyleSheetController::itemsReloaded, this, &StyleSheetPanel::showItems);
    // An empty selection sends -1; the controller treats it as row 0 and emits itemsReloaded so
    // the list shows that row again.
    connect(outlets_.cssStyleTable, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> selected = outlets_.cssStyleTable->selectedItems();
        controller_->tableViewSelectionDidChange(
            selected.isEmpty() ? -1 : outlets_.cssStyleTable->row(selected.first()));
    });
    connect(outlets_.button_addNewCSSStyle, &QPushButton::clicked, controller_,
            &StyleSheetController::addNewCSSStyle);
    connect(outlets_.button_removeCSSStyle, &QPushButton::clicked, controller_,
            &StyleSheetController::removeCSSStyle);
    connect(outlets_.button_resetCSSStyles, &QPushButton::clicked, controller_,
            &StyleSheetController::resetCSSStyles);

    // loadItems emits itemsReloaded here, which reaches showItems only because that connection was
    // made above.
    controller_->setUp();
}

// Defined here because destroying form_ needs the complete Ui::StyleSheetPanel type.
StyleSheetPanel::~StyleSheetPanel() = default;

void StyleSheetPanel::showItems()
{
    QListWidget *table = outlets_.cssStyleTable;
    // Showing the controller's state is no choice of the user's.
    const QSignalBlocker blocker(table);
    QStringList shown;
    for (int row = 0; row < table->count(); ++row)
        shown << table->item(row)->text();
    // Rebuilt only when the names differ, so a change of selection alone keeps the existing items.
    if (shown != controller_->displayItems()) {
        table->clear();
        table->addItems(controller_->displayItems());
    }
    // For an empty list selectedRow is -1, which leaves no current row.
    table->setCurrentRow(controller_->selectedRow());
    // A blocked selection model does not repaint by itself.
    table->viewport()->update();
    // The remove button is disabled exactly when the list is empty.
    outlets_.button_removeCSSStyle->setEnabled(controller_->selectedRow() >= 0);
}

QStringList StyleSheetPanel::chooseStyleFiles(const QString &title, const QString &message)
{
    QFileDialog dialog(window(), title);
    // The non-native dialog has a Qt layout that the message label can join.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(text("fileFilter"));
    // Our own dialog has room for the message under its controls.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
        auto *label = new QLabel(message, &dialog);
        label->setWordWrap(true);
        // Placed on a new row under the existing ones, spanning all their columns.
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // A cancelled dialog answers an empty list, which addNewCSSStyle treats as nothing to add.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
