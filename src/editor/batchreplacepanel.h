#pragma once

#include "editor/batchreplacecontroller.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class BatchReplaceMatchModel;
class EditorView;

namespace Ui {
class BatchReplacePanel;
class BatchReplaceAddSheet;
} // namespace Ui

// The floating batch-replace panel: the hits of the rules in the main editor, a
// replace action per hit (a cell drawn as a button: the table makes nothing per
// row, however many hits there are), Replace All, and the sheet that adds a rule.
// The work is BatchReplaceController's; this only shows it.
class BatchReplacePanel : public QWidget
{
    Q_OBJECT

public:
    explicit BatchReplacePanel(QWidget *parent = nullptr);
    BatchReplacePanel(UserDefaults &defaults, QWidget *parent = nullptr);
    ~BatchReplacePanel() override;

    void setTextView(EditorView *view);
    class QTableView *tableview_Results() const;
    class QLineEdit *searchField() const;
    class QLineEdit *replaceField() const;

    // ---- For tests only: nothing in the program calls these ----
    BatchReplaceController &replacer() const { return *replacer_; }
    QDialog *panel_AddSearchItem() const { return sheet_; }

Q_SIGNALS:
    // A replacement changed the editor's text (BatchReplaceController's).
    void textChangedShouldBeSaved();

public Q_SLOTS:
    void findMatches();
    // Searches, then shows the panel in front.
    void showPanel(QObject *sender = nullptr);
    void replaceAll(QObject *sender = nullptr);
    void replaceSingle(int row);
    void showAddRulePanel(QObject *sender = nullptr);
    void action_AddItem(QObject *sender = nullptr);
    void action_DismissAdd(QObject *sender = nullptr);

private:
    void reloadTable();
    void tableViewSelectionDidChange();

    std::unique_ptr<Ui::BatchReplacePanel> ui;
    std::unique_ptr<Ui::BatchReplaceAddSheet> sheetUi_;
    QDialog *sheet_ = nullptr;
    BatchReplaceController *replacer_ = nullptr;
    BatchReplaceMatchModel *model_ = nullptr;
    EditorView *view_ = nullptr;
    class QLabel *rulesSummary_ = nullptr;
};
