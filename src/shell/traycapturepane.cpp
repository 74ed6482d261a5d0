/*
 * Builds the capture pane's widgets once in the constructor and then refills them on each refresh:
 * the date labels and time field come from the given moment, and the notebook pop-up comes from
 * the DiarySaveDestinations setting. The records_ list is kept item for item alongside the pop-up,
 * so Save reads the pop-up's current index straight into records_. Save then builds a quick note
 * titled from the time field and the date and hands it to the filer. Success or Cancel emits
 * captureEnded and empties the text, while a failure is written into the problem label and the
 * text stays.
 */
#include "shell/traycapturepane.h"

#include "library/notebooks/notebookicon.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/datehelper.h"
#include "shell/traynotefiler.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Every caption of this pane comes from the "StatusBar" strings table.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("StatusBar"), QString::fromLatin1(key));
}
constexpr int iconSide = 15;
} // namespace

TrayCapturePane::TrayCapturePane(UserDefaults &defaults, TrayNoteFiler &filer, QWidget *parent)
    : QWidget(parent), defaults_(defaults), filer_(filer)
{
    setObjectName(QStringLiteral("content"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *dateRow = new QHBoxLayout;
    day_ = new QLabel(this);
    day_->setObjectName(QStringLiteral("statusBarDayOfMonth"));
    // The day of the month is drawn bold at twice the label's own point size.
    QFont big = day_->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    day_->setFont(big);
    weekday_ = new QLabel(this);
    weekday_->setObjectName(QStringLiteral("statusBarWeekDay"));
    month_ = new QLabel(this);
    month_->setObjectName(QStringLiteral("statusBarMonth"));
    auto *names = new QVBoxLayout;
    names->addWidget(weekday_);
    names->addWidget(month_);
    time_ = new QLineEdit(this);
    time_->setObjectName(QStringLiteral("statusbarCurrentTime"));
    time_->setMaximumWidth(70);
    time_->setAlignment(Qt::AlignCenter);
    dateRow->addWidget(day_);
    dateRow->addLayout(names);
    dateRow->addStretch();
    dateRow->addWidget(time_);
    layout->addLayout(dateRow);
    notebooks_ = new QComboBox(this);
    notebooks_->setObjectName(QStringLiteral("statusbarNotebookSelector"));
    notebooks_->setIconSize(QSize(iconSide, iconSide));
    layout->addWidget(notebooks_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("statusbarTextview"));
    text_->setPlaceholderText(text("CAPTURE_PLACEHOLDER"));
    text_->setTabChangesFocus(true);
    layout->addWidget(text_, 1);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("captureProblem"));
    problem_->setWordWrap(true);
    // Plain text, because the label can carry the filer's error message, which should not be read
    // as markup.
    problem_->setTextFormat(Qt::PlainText);
    problem_->hide();
    layout->addWidget(problem_);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(text("CAPTURE_CANCEL"), this);
    save_ = new QPushButton(text("CAPTURE_SAVE"), this);
    save_->setObjectName(QStringLiteral("captureSaveButton"));
    save_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, [this] { addNotesFromStatusBar(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelAddNotesFromStatusBar(); });
}

void TrayCapturePane::refresh(const QDateTime &moment, int notebookIndex)
{
    moment_ = moment;
    DateHelper dates;
    time_->setText(dates.timeHoursAndMinutesFromDate(moment));
    day_->setText(dates.dayWithLeadingZeroFromDate(moment));
    weekday_->setText(dates.dayAsFullNameFromDate(moment));
    month_->setText(dates.monthAsFullNameFromDate(moment));
    // Read again on every refresh, so notebooks added or removed in the settings show up at the
    // next opening; item i of the pop-up is always records_[i].
    records_ = NotebookRecord::listFromVariant(
        defaults_.arrayForKey(QString::fromLatin1(NotebookRecord::DiarySaveDestinations)));
    notebooks_->clear();
    for (const NotebookRecord &record : records_) {
        notebooks_->addItem(QIcon(NotebookIcon::forFolder(record.documentPath,
                                                          QSize(iconSide, iconSide), record.name)),
                            record.name);
    }
    // An index outside the list leaves the pop-up on the item it selected by itself when filled,
    // for example the first of three notebooks when asked for index 5; with no notebooks the index
    // stays -1.
    if (notebookIndex >= 0 && notebookIndex < records_.size())
        notebooks_->setCurrentIndex(notebookIndex);
    // A problem left over from the previous opening is not shown again.
    problem_->hide();
}

bool TrayCapturePane::addNotesFromStatusBar()
{
    const int index = notebooks_->currentIndex();
    // This covers the empty pop-up (index -1) and the case where Save comes before any refresh.
    if (index < 0 || index >= records_.size()) {
        problem_->setText(text("CAPTURE_NO_NOTEBOOK"));
        problem_->show();
        return false;
    }
    // moment_ is invalid until the first refresh, so the current time stands in for it then.
    const QDateTime moment = moment_.isValid() ? moment_ : QDateTime::currentDateTime();
    // The title joins the time field as the user left it with the long date of the moment, as in
    // "09:30 - " followed by that date. The body is the typed text and the third field stays
    // empty.
    const QuickNoteRecord record{
        QStringLiteral("%1 - %2").arg(
            time_->text(), QuickNoteRecord::longDate(moment, QuickNoteRecord::systemLocale())),
        text_->toPlainText(),
        {}};
    QString error;
    if (!filer_.fileNote(records_.at(index), record, &error)) {
        // The filer's reason fills the %1 of the message.
        problem_->setText(text("CAPTURE_WRITE_ERROR").arg(error));
        problem_->show();
        return false;
    }
    problem_->hide();
    // Emitted before the text is emptied, as the signal promises.
    Q_EMIT captureEnded();
    text_->clear();
    return true;
}

void TrayCapturePane::cancelAddNotesFromStatusBar()
{
    problem_->hide();
    Q_EMIT captureEnded();
    text_->clear();
}
