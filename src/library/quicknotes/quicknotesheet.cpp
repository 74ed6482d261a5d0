/*
 * Builds a window-modal dialog for writing a new quick note or editing the text of one. Add mode
 * puts a row above the text with a large day-of-month label, weekday and month labels and an
 * editable time field. Edit mode has only the text and the buttons, so those four widget pointers
 * stay null there. The caller fills the fields with setMoment and setText, runs the dialog and
 * reads time() and text() once it is accepted.
 */
#include "library/quicknotes/quicknotesheet.h"

#include "platform/stringstable.h"
#include "shared/datehelper.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString label(const char *key)
{
    return StringsTable::text(QStringLiteral("QuickNotes"), QString::fromLatin1(key));
}
} // namespace

QuickNoteSheet::QuickNoteSheet(Mode mode, QWidget *parent) : QDialog(parent), mode_(mode)
{
    setObjectName(mode == Mode::Add ? QStringLiteral("addNoteSheet")
                                    : QStringLiteral("editNotePanel"));
    setWindowTitle(label(mode == Mode::Add ? "SHEET_ADD_TITLE" : "SHEET_EDIT_TITLE"));
    // Window-modal: only the parent window is blocked while the sheet is open, not the whole
    // program.
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    if (mode == Mode::Add) {
        auto *dateRow = new QHBoxLayout;
        time_ = new QLineEdit(this);
        time_->setObjectName(QStringLiteral("currentTime"));
        time_->setMaximumWidth(80);
        dayOfMonth_ = new QLabel(this);
        dayOfMonth_->setObjectName(QStringLiteral("currentDayOfMonth"));
        // The day of month is shown bold at twice the label font's point size, so a 12-point font
        // gives 24.
        QFont big = dayOfMonth_->font();
        big.setPointSize(big.pointSize() * 2);
        big.setBold(true);
        dayOfMonth_->setFont(big);
        weekday_ = new QLabel(this);
        weekday_->setObjectName(QStringLiteral("currentWeekday"));
        month_ = new QLabel(this);
        month_->setObjectName(QStringLiteral("currentMonth"));
        auto *names = new QVBoxLayout;
        names->addWidget(weekday_);
        names->addWidget(month_);
        dateRow->addWidget(dayOfMonth_);
        dateRow->addLayout(names);
        dateRow->addStretch();
        dateRow->addWidget(new QLabel(label("SHEET_TIME"), this));
        dateRow->addWidget(time_);
        layout->addLayout(dateRow);
    }
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(mode == Mode::Add ? QStringLiteral("noteTextView")
                                           : QStringLiteral("editNotesTextview"));
    // With this, Tab moves the focus on to the buttons instead of typing a tab character into the
    // note.
    text_->setTabChangesFocus(true);
    layout->addWidget(text_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(label(mode == Mode::Add ? "SHEET_ADD_BUTTON" : "SHEET_SAVE_BUTTON"));
    buttons->button(QDialogButtonBox::Cancel)->setText(label("CANCEL"));
    // Both buttons only close the dialog as Accepted or Rejected; whoever ran the dialog reads the
    // fields and saves them.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 260);
    // Focus starts in the text, so typing goes straight into the note.
    text_->setFocus();
}

void QuickNoteSheet::setMoment(const QDateTime &moment)
{
    // In Edit mode the date widgets were never created, so filling them would use null pointers.
    if (mode_ != Mode::Add)
        return;
    DateHelper dates;
    time_->setText(dates.timeHoursAndMinutesFromDate(moment));
    dayOfMonth_->setText(dates.dayWithLeadingZeroFromDate(moment));
    weekday_->setText(dates.dayAsFullNameFromDate(moment));
    month_->setText(dates.monthAsFullNameFromDate(moment));
}

void QuickNoteSheet::setText(const QString &value)
{
    text_->setPlainText(value);
}

QString QuickNoteSheet::time() const
{
    // Empty in Edit mode, which has no time field.
    return time_ ? time_->text() : QString();
}

QString QuickNoteSheet::text() const
{
    return text_->toPlainText();
}
