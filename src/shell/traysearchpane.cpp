#include "shell/traysearchpane.h"

#include "library/mainwindow.h"
#include "platform/delayedperform.h"
#include "platform/notificationcenter.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shell/traynotesearch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("StatusBar"), QString::fromLatin1(key));
}

const QString searchKey = QStringLiteral("performStatusBarSearch");
} // namespace

TraySearchPane::TraySearchPane(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent), defaults_(defaults)
{
    setObjectName(QStringLiteral("contentSearchAndDisplay"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    notebookSelection_ = new QComboBox(this);
    notebookSelection_->setObjectName(QStringLiteral("notebookSelection"));
    notebookSelection_->setIconSize(QSize(iconSide, iconSide));
    layout->addWidget(notebookSelection_);
    searchForField_ = new QLineEdit(this);
    searchForField_->setObjectName(QStringLiteral("searchForField"));
    searchForField_->setPlaceholderText(text("SEARCH_PLACEHOLDER"));
    searchForField_->setClearButtonEnabled(true);
    layout->addWidget(searchForField_);
    auto *split = new QSplitter(Qt::Vertical, this);
    noteItems_ = new QListWidget(split);
    noteItems_->setObjectName(QStringLiteral("noteItems"));
    noteContent_ = new QPlainTextEdit(split);
    noteContent_->setObjectName(QStringLiteral("noteContent"));
    noteContent_->setReadOnly(true);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(notebookSelection_, &QComboBox::activated, this, [this] { selectNotebook(); });
    connect(searchForField_, &QLineEdit::textEdited, this, [this] { performSearch(); });
    // The clear button edits nothing: it only changes the text.
    connect(searchForField_, &QLineEdit::textChanged, this, [this](const QString &value) {
        if (value.isEmpty())
            performSearch();
    });
    connect(noteItems_, &QListWidget::currentRowChanged, this, [this] { showSelectedNote(); });

    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(DiaryCollectionUpdatedNotification),
        [this](const Notification &) { reloadEverything(); });
    diaryMenuInit();
    if (!notebooks_.isEmpty())
        loadFiles();
}

TraySearchPane::~TraySearchPane() = default;

void TraySearchPane::reloadEverything()
{
    diaryMenuInit();
    loadFiles();
}

void TraySearchPane::diaryMenuInit()
{
    notebooks_ = NotebookRecord::listFromVariant(
        defaults_.arrayForKey(QString::fromLatin1(NotebookRecord::DiarySaveDestinations)));
    notebookSelection_->clear();
    for (const NotebookRecord &record : notebooks_) {
        const QPixmap icon =
            MainWindow::notebookIcon(record.documentPath, QSize(iconSide, iconSide), record.name);
        notebookSelection_->addItem(QIcon(icon), record.name);
    }
    if (!notebooks_.isEmpty())
        notebookSelection_->setCurrentIndex(0);
}

NotebookRecord TraySearchPane::selectedNotebook() const
{
    const int index = notebookSelection_->currentIndex();
    return index >= 0 && index < notebooks_.size() ? notebooks_.at(index) : NotebookRecord();
}

void TraySearchPane::loadFiles()
{
    list(QString(), false);
}

void TraySearchPane::performSearch()
{
    DelayedPerform::cancel(this, searchKey);
    if (searchForField_->text().trimmed().isEmpty()) {
        loadFiles();
        return;
    }
    DelayedPerform::perform(this, searchKey, searchDelayMs, [this] { performStatusBarSearch(); });
}

void TraySearchPane::performStatusBarSearch()
{
    list(searchForField_->text(), true);
}

void TraySearchPane::list(const QString &filterText, bool filtered)
{
    const quint64 generation = ++listGeneration_;
    ++listingsStarted_;
    ++pending_;
    const QString folder = selectedNotebook().documentPath;
    const QString extension =
        defaults_.stringForKey(QStringLiteral("defaultFileExtensionForEntries"));
    QPointer<TraySearchPane> self(this);
    QThreadPool::globalInstance()->start(
        [self, generation, folder, extension, filterText, filtered] {
            QStringList names = TrayNoteSearch::listNotes(folder, extension);
            if (filtered)
                names = TrayNoteSearch::filter(names, filterText);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, names] {
                    if (!self)
                        return;
                    --self->pending_;
                    // A newer listing is under way: this one is out of date.
                    if (generation != self->listGeneration_)
                        return;
                    self->items_ = names;
                    const QSignalBlocker quiet(self->noteItems_);
                    self->noteItems_->clear();
                    for (const QString &name : names)
                        self->noteItems_->addItem(TrayNoteSearch::displayName(name));
                    Q_EMIT self->updated();
                },
                Qt::QueuedConnection);
        });
}

void TraySearchPane::selectNotebook()
{
    loadFiles();
    noteItems_->clearSelection();
    ++readGeneration_;
    noteContent_->clear();
}

void TraySearchPane::showSelectedNote()
{
    const int row = noteItems_->currentRow();
    if (row < 0 || row >= items_.size())
        return;
    const QString folder = selectedNotebook().documentPath;
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(items_.at(row));
    const quint64 generation = ++readGeneration_;
    ++pending_;
    QPointer<TraySearchPane> self(this);
    QThreadPool::globalInstance()->start([self, generation, path] {
        const QString note = TrayNoteSearch::noteText(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, note] {
                if (!self)
                    return;
                --self->pending_;
                if (generation != self->readGeneration_)
                    return;
                self->noteContent_->setPlainText(note);
                Q_EMIT self->updated();
            },
            Qt::QueuedConnection);
    });
}
