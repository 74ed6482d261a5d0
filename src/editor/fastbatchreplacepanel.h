#pragma once

#include "editor/fastbatchreplace.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class EnhancedTextView;

namespace Ui {
class FastBatchReplacePanel;
class BatchReplaceAddSheet;
} // namespace Ui

// The floating batch-replace panel: the hits of the rules in the main editor, a
// replace button per hit, Replace All, and the sheet that adds a rule. The work is
// FastBatchReplace's; this only shows it.
class FastBatchReplacePanel : public QWidget
{
    Q_OBJECT

public:
    // The identifiers of the table's columns, in order.
    static const QStringList &columnIdentifiers();
    // The text of a column for a hit: its search or replace text, or for "index" its
    // location as a plain integer; nothing for any other column.
    static QString objectValue(const BatchReplaceMatch &match, const QString &identifier);

    explicit FastBatchReplacePanel(QWidget *parent = nullptr);
    FastBatchReplacePanel(UserDefaults &defaults, QWidget *parent = nullptr);
    ~FastBatchReplacePanel() override;

    void setTextView(EnhancedTextView *view);
    FastBatchReplace &replacer() const { return *replacer_; }
    class QTableWidget *tableview_Results() const;
    QDialog *panel_AddSearchItem() const { return sheet_; }
    class QLineEdit *textfield_Search() const;
    class QLineEdit *textfield_Replace() const;

public Q_SLOTS:
    void action_SearchFor();
    // Searches, then shows the panel in front.
    void showPanel(QObject *sender = nullptr);
    void replaceAll(QObject *sender = nullptr);
    void replaceSingle(int row);
    void show_AddOtem_Panel(QObject *sender = nullptr);
    void action_AddItem(QObject *sender = nullptr);
    void action_DismissAdd(QObject *sender = nullptr);

private:
    void reloadTable();
    void tableViewSelectionDidChange();

    std::unique_ptr<Ui::FastBatchReplacePanel> ui;
    std::unique_ptr<Ui::BatchReplaceAddSheet> sheetUi_;
    QDialog *sheet_ = nullptr;
    FastBatchReplace *replacer_ = nullptr;
    EnhancedTextView *view_ = nullptr;
};
