/*
 * Builds the rename sheet and keeps its OK button and warning line in step with what the `Judge`
 * callback says of the typed title. The widgets are a prompt, the current file name in bold, a
 * line edit filled with the title, a red message label, and OK and Cancel. Each change of the
 * field marks the sheet edited and asks the judge again. The judge is also asked once at
 * construction, so OK starts enabled or disabled for the title the sheet opens with.
 */
#include "library/notes/renamenotedialog.h"

#include "platform/stringstable.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Looks up `key` in the "NoteActions" strings table.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("NoteActions"), QLatin1String(key));
}
} // namespace

RenameNoteDialog::RenameNoteDialog(const QString &fileName, const QString &title, Judge verdictFor,
                                   QWidget *parent)
    : QDialog(parent), fileName_(fileName), judge_(std::move(verdictFor))
{
    setObjectName(QStringLiteral("contextRenameSheet"));
    setWindowTitle(text("RENAME_SHEET_TITLE"));
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(text("RENAME_SHEET_PROMPT"), this);
    fileLabel_ = new QLabel(fileName, this);
    fileLabel_->setObjectName(QStringLiteral("contextRenameSheetSelectedFile"));
    // Plain text, so a file name that looks like rich text or HTML is shown as typed.
    fileLabel_->setTextFormat(Qt::PlainText);
    QFont bold = fileLabel_->font();
    bold.setBold(true);
    fileLabel_->setFont(bold);
    field_ = new QLineEdit(title, this);
    field_->setObjectName(QStringLiteral("contextRenameSheetTextfield"));
    field_->setMinimumWidth(320);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("contextRenameSheetFileAlreadyExistsMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    QPalette warning = message_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xc0, 0x30, 0x20));
    message_->setPalette(warning);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton()->setObjectName(QStringLiteral("contextRenameSheetOKButton"));
    layout->addWidget(prompt);
    layout->addWidget(fileLabel_);
    layout->addWidget(field_);
    layout->addWidget(message_);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // `edited_` is set before judging so that this first verdict after typing may already show its
    // message.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        edited_ = true;
        judge();
    });
    // With the whole title selected, the first key typed replaces it.
    field_->selectAll();
    // Runs with `edited_` still false: OK is set for the opening title, but its message stays
    // hidden.
    judge();
}

QString RenameNoteDialog::newTitle() const
{
    return field_->text();
}

QPushButton *RenameNoteDialog::okButton() const
{
    return buttons_->button(QDialogButtonBox::Ok);
}

void RenameNoteDialog::judge()
{
    // Without a judge, the default Verdict applies: not acceptable and no message, so OK stays
    // disabled.
    const Verdict verdict = judge_ ? judge_(field_->text()) : Verdict{};
    okButton()->setEnabled(verdict.acceptable);
    message_->setText(verdict.message);
    // The note's own title, as the sheet opens with it, is no mistake to point out.
    message_->setVisible(edited_ && !verdict.message.isEmpty());
}
