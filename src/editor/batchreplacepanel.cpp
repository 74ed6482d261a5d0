/*
 * A tool window that lists the batch-replace hits of the current editor. The controller does all
 * the searching and replacing; the panel wires its table, its buttons and a window-modal add-rule
 * dialog to it. Each resultsChanged rebuilds the table model and a rules summary. Selecting a row
 * selects that hit in the editor, and clicking a row's action cell replaces that one hit.
 * setTextView gives the controller callbacks that hold the editor through a QPointer, so once the
 * editor is destroyed a replacement does nothing and the controller is cleared.
 */
#include "editor/batchreplacepanel.h"

#include "editor/batchreplacematchmodel.h"
#include "editor/editorview.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/windowgeometry.h"
#include "ui_batchreplaceaddsheet.h"
#include "ui_batchreplacepanel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {
// Looks the key up in the strings table under FastBatchReplace, where all of the panel's texts
// come from.
QString tr_(const char *key)
{
    return StringsTable::text(QStringLiteral("FastBatchReplace"), QString::fromLatin1(key));
}

// Draws the action cell as a button; a click on it is the view's own.
class ActionCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The button is inset 2 px on each side and 1 px top and bottom, so the buttons of
    // neighbouring rows do not touch. Its state is only Enabled, never pressed. The option's
    // widget style is used, with the application style when there is no widget.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(2, 1, -2, -1);
        button.text = index.data().toString();
        button.state = QStyle::State_Enabled;
        button.palette = option.palette;
        button.fontMetrics = option.fontMetrics;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    // Measures the label with mnemonics taken into account, then asks the style for a push button
    // around it; the action column's ResizeToContents uses this width.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionButton button;
        button.text = index.data().toString();
        button.fontMetrics = option.fontMetrics;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, button.text);
        return style->sizeFromContents(QStyle::CT_PushButton, &button, text, option.widget);
    }
};
} // namespace

BatchReplacePanel::BatchReplacePanel(QWidget *parent)
    : BatchReplacePanel(UserDefaults::standard(), parent)
{
}

// Qt::Tool makes the panel a utility window of its parent rather than a child widget inside it.
BatchReplacePanel::BatchReplacePanel(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Tool), ui(std::make_unique<Ui::BatchReplacePanel>()),
      sheetUi_(std::make_unique<Ui::BatchReplaceAddSheet>())
{
    ui->setupUi(this);
    setWindowTitle(tr_("window_title"));
    ui->button_AddItem->setText(tr_("button_add_rule"));
    ui->button_ReplaceAll->setText(tr_("button_replace_all"));
    // The fourth header is empty, so the action column has no title. The model is owned by the
    // panel.
    model_ = new BatchReplaceMatchModel(
        {tr_("column_search"), tr_("column_replace"), tr_("column_index"), QString()},
        tr_("button_replace"), this);
    QTableView *table = ui->tableview_Results;
    table->setModel(model_);
    table->setItemDelegateForColumn(BatchReplaceMatchModel::ActionColumn,
                                    new ActionCellDelegate(table));
    // Rows of one height: the view places tens of thousands of them without
    // measuring each.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font height plus 10 px; for a 16 px font every row is 26 px.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 10);
    QHeaderView *header = ui->tableview_Results->horizontalHeader();
    // The search and replace columns share the spare width; the location and action columns take
    // the width of their contents.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // Columns fitted to the rows on screen: a fit to thousands of rows would
    // measure each of them at every search.
    header->setResizeContentsPrecision(0);

    // WindowModal blocks only the panel while the add-rule dialog is open, not the editor.
    sheet_ = new QDialog(this);
    sheetUi_->setupUi(sheet_);
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->setWindowTitle(tr_("sheet_title"));
    sheetUi_->label_Search->setText(tr_("label_search"));
    sheetUi_->label_Replace->setText(tr_("label_replace"));
    sheetUi_->button_Add->setText(tr_("button_add"));
    sheetUi_->button_Dismiss->setText(tr_("button_cancel"));

    WindowGeometry::manage(this, QStringLiteral("BatchReplace"), QSize(560, 380), parent, defaults);
    // The rules stay in sight when no hit is left (after Replace All, say), so they
    // do not seem gone.
    rulesSummary_ = new QLabel(this);
    rulesSummary_->setObjectName(QStringLiteral("rulesSummary"));
    rulesSummary_->setTextFormat(Qt::PlainText);
    rulesSummary_->setWordWrap(true);
    // The summary goes directly below the table in the panel's layout.
    ui->panelLayout->insertWidget(ui->panelLayout->indexOf(ui->tableview_Results) + 1,
                                  rulesSummary_);

    // The controller reads the same defaults as the window geometry. setUp clears the hits without
    // emitting resultsChanged, so the table stays empty until the first search; showPanel starts
    // one.
    replacer_ = new BatchReplaceController(defaults, this);
    replacer_->setUp();

    connect(replacer_, &BatchReplaceController::resultsChanged, this, [this] { reloadTable(); });
    connect(replacer_, &BatchReplaceController::textChangedShouldBeSaved, this,
            &BatchReplacePanel::textChangedShouldBeSaved);
    connect(ui->button_ReplaceAll, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(ui->button_AddItem, &QPushButton::clicked, this, [this] { showAddRulePanel(); });
    connect(sheetUi_->button_Add, &QPushButton::clicked, this, [this] { action_AddItem(); });
    connect(sheetUi_->button_Dismiss, &QPushButton::clicked, this, [this] { action_DismissAdd(); });
    // Escape or closing the dialog ends up in the same dismiss handler as the Cancel button.
    connect(sheet_, &QDialog::rejected, this, [this] { action_DismissAdd(); });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    // A click in any other column only changes the selection, which selects the hit through
    // tableViewSelectionDidChange.
    connect(table, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == BatchReplaceMatchModel::ActionColumn)
            replaceSingle(index.row());
    });
}

BatchReplacePanel::~BatchReplacePanel() = default;

QTableView *BatchReplacePanel::tableview_Results() const
{
    return ui->tableview_Results;
}

QLineEdit *BatchReplacePanel::searchField() const
{
    return sheetUi_->searchField;
}

QLineEdit *BatchReplacePanel::replaceField() const
{
    return sheetUi_->replaceField;
}

// A null view clears the controller, so any later action finds no text and returns false.
void BatchReplacePanel::setTextView(EditorView *view)
{
    view_ = view;
    if (!view) {
        replacer_->setTextView(nullptr, nullptr, {}, {});
        return;
    }
    QPointer<EditorView> guarded(view);
    replacer_->setTextView(
        view, &view->undoManager(),
        [guarded](EditRange range, const QString &withString) {
            if (guarded)
                guarded->undoCustomInsertionInRange(range, withString);
        },
        [guarded](const TextRewrite &rewrite) {
            return guarded ? guarded->registerRewrite(rewrite) : std::function<void()>();
        });
    // A read-only note beeps and refuses the change, the same way typing into it does; an editor
    // that is already gone refuses without a beep.
    replacer_->setChangeCheck([guarded] {
        if (!guarded)
            return false;
        if (guarded->isReadOnly()) {
            guarded->beep();
            return false;
        }
        return true;
    });
    // The view is cleared only if it is still the current one, so when an older editor is
    // destroyed it does not detach a newer one.
    connect(view, &QObject::destroyed, this, [this, view] {
        if (view_ == view) {
            view_ = nullptr;
            replacer_->setTextView(nullptr, nullptr, {}, {});
        }
    });
}

void BatchReplacePanel::findMatches()
{
    replacer_->findMatches();
}

// Searches before showing, so the list matches the text as it is now and not as it was when the
// panel was last open.
void BatchReplacePanel::showPanel(QObject *)
{
    findMatches();
    show();
    raise();
    activateWindow();
}

void BatchReplacePanel::replaceAll(QObject *)
{
    replacer_->replaceAll();
}

void BatchReplacePanel::replaceSingle(int row)
{
    replacer_->replaceSingle(row);
}

// While the dialog is already open, a second click keeps what has been typed so far.
void BatchReplacePanel::showAddRulePanel(QObject *)
{
    if (sheet_->isVisible())
        return;
    sheetUi_->searchField->clear();
    sheetUi_->replaceField->clear();
    sheet_->open();
    sheetUi_->searchField->setFocus();
}

// An empty search is still stored as a rule, but the engine skips it, so it finds nothing.
void BatchReplacePanel::action_AddItem(QObject *)
{
    replacer_->action_AddItem(sheetUi_->searchField->text(), sheetUi_->replaceField->text());
    action_DismissAdd();
}

// done(1) closes the dialog as accepted, so rejected is not emitted again. When this runs from the
// rejected handler, the dialog is already hidden and nothing happens.
void BatchReplacePanel::action_DismissAdd(QObject *)
{
    if (sheet_->isVisible())
        sheet_->done(1);
}

void BatchReplacePanel::reloadTable()
{
    // While the model is reset, selection signals do not reach tableViewSelectionDidChange, so
    // rebuilding the table never moves the editor's selection.
    const QSignalBlocker blocker(ui->tableview_Results->selectionModel());
    const QList<BatchReplaceMatch> &results = replacer_->results();
    model_->setMatches(results);
    QStringList rules;
    for (const BatchReplaceRule &rule : BatchReplaceRule::fromList(replacer_->dictionary()))
        rules.append(
            QStringLiteral("\u201C%1\u201D \u2192 \u201C%2\u201D").arg(rule.search, rule.replace));
    // There are three texts: no rules at all, rules without any hit, and rules with hits. The last
    // two take the joined list as their %1.
    if (rules.isEmpty())
        rulesSummary_->setText(tr_("rules_none"));
    else
        rulesSummary_->setText(tr_(results.isEmpty() ? "rules_no_hits" : "rules_label")
                                   .arg(rules.join(QStringLiteral("  \u00B7  "))));
}

void BatchReplacePanel::tableViewSelectionDidChange()
{
    // Only the first selected row is used. If showHit refuses that row, or the editor is gone, the
    // editor is not scrolled.
    const QModelIndexList selected = ui->tableview_Results->selectionModel()->selectedRows();
    if (selected.isEmpty() || !replacer_->showHit(selected.first().row()) || !view_)
        return;
    view_->ensureCursorVisible();
}
