/*
 * The export window's widgets, built once and bound to an ExportController. Notebooks and options
 * flow one way: the controller's change signals call showNotebooks and showOptions, which copy its
 * state into the widgets, while user actions go back to its setters. An export starts in
 * performExport, which asks for a file or folder through the replaceable choosers. On the next
 * pass of the event loop, startExport checks for a refusal and for files it would replace, then
 * opens a progress sheet. The controller's progress and finish signals update that sheet through
 * showProgress and showResult; it is held through a QPointer because it deletes itself when
 * closed.
 */
#include "documents/exportwindow.h"

#include "documents/epubbuilder.h"
#include "documents/exportformat.h"
#include "documents/exportnotelist.h"
#include "editor/markuplanguages.h"
#include "platform/stringstable.h"
#include "platform/window/closekeys.h"
#include "platform/window/imagefile.h"
#include "platform/window/windowgeometry.h"
#include "shared/window/alerthelper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Labels come from the "Export" strings table; localized below reads the "Localizable" table,
// which is used for the few messages taken from there.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Export"), QString::fromLatin1(key));
}

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

// Side in pixels of the notebook icons in the chooser; images are scaled to fit inside it, keeping
// their aspect ratio.
constexpr int iconSide = 25;

// The book's detail fields, in the order shown, with their label keys.
struct BookField
{
    const char *key;
    const char *label;
};
// The row order of the book details form follows this array; each key becomes its edit's object
// name and the field name passed to setBookDetail.
const BookField bookFields[] = {
    {EbookMetadata::title, "BOOK_TITLE"},
    {EbookMetadata::authorforename, "BOOK_AUTHOR_FORENAME"},
    {EbookMetadata::authorname, "BOOK_AUTHOR_NAME"},
    {EbookMetadata::publishername, "BOOK_PUBLISHER"},
    {EbookMetadata::publisherurl, "BOOK_PUBLISHER_URL"},
    {EbookMetadata::bookurl, "BOOK_URL"},
    {EbookMetadata::subject, "BOOK_SUBJECT"},
    {EbookMetadata::copyright, "BOOK_COPYRIGHT"},
    {EbookMetadata::isbn, "BOOK_ISBN"},
    {EbookMetadata::languagecode, "BOOK_LANGUAGE"},
};

} // namespace

// The default choosers wrap QFileDialog and capture this, so they live as long as the window;
// setChoosersForTesting can replace them after construction.
ExportWindow::ExportWindow(UserDefaults &defaults, ExportController::NotebookSource notebooks,
                           QWidget *parent)
    : QWidget(parent, Qt::Window),
      controller_(new ExportController(defaults, std::move(notebooks), this))
{
    setWindowTitle(text("title"));
    WindowGeometry::manage(this, QStringLiteral("Export"), QSize(), parent, defaults);
    CloseKeys::install(this, CloseKeys::Kind::Panel);
    choosers_.saveFile = [this](const QString &title, const QString &suggested,
                                const QString &filter) {
        return defaultChooseSaveFile(title, suggested, filter);
    };
    choosers_.folder = [this](const QString &title) { return defaultChooseFolder(title); };
    choosers_.openFile = [this](const QString &title, const QString &filter) {
        return defaultChooseOpenFile(title, filter);
    };
    // buildForm has to run before the show calls below, since they write into outlets_, which are
    // null until it has run.
    buildForm();

    connect(controller_, &ExportController::notebooksChanged, this, &ExportWindow::showNotebooks);
    connect(controller_, &ExportController::optionsChanged, this, &ExportWindow::showOptions);
    connect(controller_, &ExportController::exportProgressed, this, &ExportWindow::showProgress);
    connect(controller_, &ExportController::exportFinished, this, &ExportWindow::showResult);
    // These two calls fill the form with the controller's state as it is now; the connected
    // signals only report later changes.
    showNotebooks();
    showOptions();
}

ExportWindow::~ExportWindow() = default;

void ExportWindow::buildForm()
{
    // Two columns: the main form takes all the extra width (stretch 1), and the book details group
    // sits to its right at its own width.
    auto *columns = new QHBoxLayout(this);
    auto *main = new QVBoxLayout;
    columns->addLayout(main, 1);

    auto *form = new QFormLayout;
    main->addLayout(form);
    auto *notebookRow = new QHBoxLayout;
    outlets_.notebookChoice = new QComboBox(this);
    outlets_.notebookChoice->setIconSize(QSize(iconSide, iconSide));
    outlets_.reloadAllFiles = new QPushButton(text("button_reload"), this);
    notebookRow->addWidget(outlets_.notebookChoice, 1);
    notebookRow->addWidget(outlets_.reloadAllFiles);
    form->addRow(text("label_notebook"), notebookRow);

    main->addWidget(new QLabel(text("label_notes"), this));
    outlets_.tableWithFilesToExport = new QListView(this);
    // The list shows the controller's note list model directly; removals go back to the controller
    // by row.
    outlets_.tableWithFilesToExport->setModel(controller_->noteList());
    outlets_.tableWithFilesToExport->setSelectionMode(QAbstractItemView::SingleSelection);
    // Drags within the list and drops onto it are allowed; with overwrite mode off, a drop between
    // rows inserts rather than replacing the row under it, and the model decides what a copy drop
    // does.
    outlets_.tableWithFilesToExport->setDragDropMode(QAbstractItemView::DragDrop);
    outlets_.tableWithFilesToExport->setDragDropOverwriteMode(false);
    outlets_.tableWithFilesToExport->setDropIndicatorShown(true);
    outlets_.tableWithFilesToExport->setDefaultDropAction(Qt::CopyAction);
    outlets_.tableWithFilesToExport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    main->addWidget(outlets_.tableWithFilesToExport, 1);
    auto *listButtons = new QHBoxLayout;
    outlets_.removeSelectedFile = new QPushButton(text("button_remove"), this);
    listButtons->addWidget(outlets_.removeSelectedFile);
    listButtons->addStretch(1);
    main->addLayout(listButtons);

    auto *options = new QFormLayout;
    main->addLayout(options);
    outlets_.exportFormatSelection = new QComboBox(this);
    // Each item carries its format tag as data, so the handlers and showOptions map between tag
    // and row through itemData and findData, not the row number.
    for (int tag = 0; tag < ExportFormat::count; ++tag)
        outlets_.exportFormatSelection->addItem(
            StringsTable::text(QStringLiteral("Export"), ExportFormat::titleKey(tag)), tag);
    options->addRow(text("label_format"), outlets_.exportFormatSelection);

    auto *modes = new QVBoxLayout;
    outlets_.documentPerNote = new QRadioButton(text("radio_documentPerNote"), this);
    outlets_.oneDocument = new QRadioButton(text("radio_oneDocument"), this);
    modeGroup_ = new QButtonGroup(this);
    // Button ids: 0 is one document per note and 1 is joined; the idClicked handler below relies
    // on id 1.
    modeGroup_->addButton(outlets_.documentPerNote, 0);
    modeGroup_->addButton(outlets_.oneDocument, 1);
    modes->addWidget(outlets_.documentPerNote);
    modes->addWidget(outlets_.oneDocument);
    options->addRow(text("label_mode"), modes);

    outlets_.markupExportSelection = new QComboBox(this);
    const QStringList languages = MarkupLanguages::availableMarkupLanguagesDisplay();
    for (int i = 0; i < languages.size(); ++i)
        outlets_.markupExportSelection->addItem(languages.at(i), i + 1);
    options->addRow(text("label_markup"), outlets_.markupExportSelection);

    outlets_.useDateAsHeader = new QCheckBox(text("check_headings"), this);
    options->addRow(QString(), outlets_.useDateAsHeader);

    auto *styleRow = new QHBoxLayout;
    outlets_.useCSSFile = new QCheckBox(text("check_css"), this);
    outlets_.pathToCSSFile = new QLabel(this);
    outlets_.pathToCSSFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outlets_.chooseCSSFile = new QPushButton(text("button_chooseCSS"), this);
    styleRow->addWidget(outlets_.useCSSFile);
    styleRow->addWidget(outlets_.pathToCSSFile, 1);
    styleRow->addWidget(outlets_.chooseCSSFile);
    options->addRow(QString(), styleRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    outlets_.closeWindow = new QPushButton(text("button_close"), this);
    outlets_.performExport = new QPushButton(text("button_export"), this);
    outlets_.performExport->setDefault(true);
    buttons->addWidget(outlets_.closeWindow);
    buttons->addWidget(outlets_.performExport);
    main->addLayout(buttons);

    columns->addWidget(buildBookDetails());

    // activated fires only on user choices, so the programmatic setCurrentIndex calls in
    // showNotebooks and showOptions never send a selection back to the controller.
    connect(outlets_.notebookChoice, &QComboBox::activated, controller_,
            &ExportController::selectNotebook);
    connect(outlets_.reloadAllFiles, &QPushButton::clicked, controller_,
            &ExportController::reloadAllFiles);
    connect(outlets_.removeSelectedFile, &QPushButton::clicked, this,
            &ExportWindow::removeCurrentFile);
    // Delete and Backspace in the list take the note off it, too.
    outlets_.tableWithFilesToExport->installEventFilter(this);
    connect(outlets_.exportFormatSelection, &QComboBox::activated, this, [this](int row) {
        controller_->setFormatTag(outlets_.exportFormatSelection->itemData(row).toInt());
    });
    connect(modeGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { controller_->setJoined(id == 1); });
    connect(outlets_.markupExportSelection, &QComboBox::activated, this, [this](int row) {
        controller_->setMarkupIndex(outlets_.markupExportSelection->itemData(row).toInt());
    });
    connect(outlets_.useDateAsHeader, &QCheckBox::toggled, this,
            [this](bool on) { controller_->setHeadings(on); });
    // clicked rather than toggled, so setChecked in showOptions does not re-enter here. When
    // setUseStyleSheet answers true a file chooser opens, and showOptions then re-reads the check
    // state and path, so the box shows what the controller kept.
    connect(outlets_.useCSSFile, &QCheckBox::clicked, this, [this](bool on) {
        if (controller_->setUseStyleSheet(on))
            chooseCSSFile();
        showOptions();
    });
    connect(outlets_.chooseCSSFile, &QPushButton::clicked, this, &ExportWindow::chooseCSSFile);
    connect(outlets_.performExport, &QPushButton::clicked, this, &ExportWindow::performExport);
    connect(outlets_.closeWindow, &QPushButton::clicked, this, &QWidget::close);
}

QWidget *ExportWindow::buildBookDetails()
{
    outlets_.ebookDetailsView = new QGroupBox(text("label_book"), this);
    auto *form = new QFormLayout(outlets_.ebookDetailsView);
    for (const BookField &field : bookFields) {
        auto *edit = new QLineEdit(outlets_.ebookDetailsView);
        edit->setObjectName(QLatin1String(field.key));
        // The key is copied into a QString captured by value, so each edit's lambda reports its
        // own field.
        const QString key = QLatin1String(field.key);
        connect(edit, &QLineEdit::textChanged, this,
                [this, key](const QString &value) { controller_->setBookDetail(key, value); });
        form->addRow(text(field.label), edit);
    }
    outlets_.ebookDescription = new QPlainTextEdit(outlets_.ebookDetailsView);
    outlets_.ebookDescription->setObjectName(QLatin1String(EbookMetadata::description));
    outlets_.ebookDescription->setMaximumHeight(90);
    // QPlainTextEdit::textChanged carries no text, so the whole description is read on every
    // change.
    connect(outlets_.ebookDescription, &QPlainTextEdit::textChanged, this, [this] {
        controller_->setBookDetail(QLatin1String(EbookMetadata::description),
                                   outlets_.ebookDescription->toPlainText());
    });
    form->addRow(text("BOOK_DESCRIPTION"), outlets_.ebookDescription);
    // The label shows placeholder text until a cover is chosen; its fixed 120 by 160 size is what
    // chooseEbookCoverImage scales the image to.
    outlets_.ebookCoverImage = new QLabel(text("BOOK_NO_COVER"), outlets_.ebookDetailsView);
    outlets_.ebookCoverImage->setFixedSize(120, 160);
    outlets_.ebookCoverImage->setAlignment(Qt::AlignCenter);
    outlets_.ebookCoverImage->setFrameShape(QFrame::StyledPanel);
    outlets_.chooseEbookCoverImage =
        new QPushButton(text("button_chooseCover"), outlets_.ebookDetailsView);
    auto *cover = new QVBoxLayout;
    cover->addWidget(outlets_.ebookCoverImage);
    cover->addWidget(outlets_.chooseEbookCoverImage);
    form->addRow(text("BOOK_COVER"), cover);
    connect(outlets_.chooseEbookCoverImage, &QPushButton::clicked, this,
            &ExportWindow::chooseEbookCoverImage);
    return outlets_.ebookDetailsView;
}

void ExportWindow::removeCurrentFile()
{
    // The index is invalid when nothing is current, for example in an empty list, and then nothing
    // is removed.
    const QModelIndex current = outlets_.tableWithFilesToExport->currentIndex();
    if (current.isValid())
        controller_->removeSelectedFile(current.row());
}

// Returning true consumes Delete and Backspace so the list view does not handle them too; every
// other event goes on to the base class.
bool ExportWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == outlets_.tableWithFilesToExport && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            removeCurrentFile();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ExportWindow::showEvent(QShowEvent *event)
{
    // The notebook list may have changed while the window was away.
    if (!event->spontaneous())
        controller_->reloadNotebooks();
    QWidget::showEvent(event);
}

void ExportWindow::reloadNotebooks()
{
    controller_->reloadNotebooks();
}

// Rebuilds the notebook chooser. The blocker keeps clear and addItem from emitting index changes;
// the folder is stored as item data, and a notebook without a usable image gets an empty icon.
void ExportWindow::showNotebooks()
{
    QComboBox *box = outlets_.notebookChoice;
    const QSignalBlocker blocker(box);
    box->clear();
    for (const BatchExport::Notebook &notebook : controller_->notebooks()) {
        QIcon icon;
        // An empty icon path skips reading the file; when reading yields no image, the pixmap is
        // null and no icon is set.
        const QPixmap image = notebook.iconPath.isEmpty()
                                  ? QPixmap()
                                  : QPixmap::fromImage(ImageFile::read(notebook.iconPath));
        if (!image.isNull())
            icon = QIcon(
                image.scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        box->addItem(icon, notebook.name, notebook.folder);
    }
    // An index of -1 from the controller leaves no item selected.
    box->setCurrentIndex(controller_->selectedNotebookIndex());
}

// Copies the controller's options into the widgets, with each combo box's signals blocked while it
// is set.
void ExportWindow::showOptions()
{
    const QSignalBlocker formatBlocker(outlets_.exportFormatSelection);
    outlets_.exportFormatSelection->setCurrentIndex(
        outlets_.exportFormatSelection->findData(controller_->formatTag()));
    (controller_->joined() ? outlets_.oneDocument : outlets_.documentPerNote)->setChecked(true);
    outlets_.oneDocument->setEnabled(controller_->joinedChoiceEnabled());
    outlets_.documentPerNote->setEnabled(controller_->joinedChoiceEnabled());
    const QSignalBlocker markupBlocker(outlets_.markupExportSelection);
    outlets_.markupExportSelection->setCurrentIndex(
        outlets_.markupExportSelection->findData(controller_->markupIndex()));
    outlets_.useCSSFile->setChecked(controller_->useStyleSheet());
    const QString styleSheet = controller_->styleSheetFile();
    // The label shows just the file name, or the no_css text when there is none; the full path
    // goes into the tooltip.
    outlets_.pathToCSSFile->setText(styleSheet.isEmpty() ? text("no_css")
                                                         : QFileInfo(styleSheet).fileName());
    outlets_.pathToCSSFile->setToolTip(styleSheet);

    const bool details = controller_->showsBookDetails();
    // isVisibleTo(this) rather than isVisible, so the check also works before the window itself is
    // shown.
    if (details != outlets_.ebookDetailsView->isVisibleTo(this)) {
        // The window grows by the width of the details and gives it back after.
        const int before = this->width();
        // The width is measured before the visibility changes: the group's size hint plus the
        // spacing between the columns. For example, a hint of 300 and spacing of 6 grow the window
        // by 306 on show and shrink it by 306 on hide.
        const int width = outlets_.ebookDetailsView->sizeHint().width() + layout()->spacing();
        outlets_.ebookDetailsView->setVisible(details);
        // Activating the layout makes minimumSizeHint reflect the new visibility before it is used
        // as the floor for the new width.
        layout()->activate();
        if (isVisible())
            resize(qMax(minimumSizeHint().width(), before + (details ? width : -width)), height());
    }
}

void ExportWindow::chooseCSSFile()
{
    // The chosen path is passed on as is, including the empty string a cancel gives; the
    // controller decides what that means.
    controller_->styleSheetChosen(choosers_.openFile(text("choose_css"), text("filter_css")));
}

// A cancelled chooser returns before anything changes, keeping the previous cover. An image that
// cannot be loaded is shown by its file name; otherwise it is scaled to fit the label.
void ExportWindow::chooseEbookCoverImage()
{
    const QString path = choosers_.openFile(text("choose_cover"), text("filter_cover"));
    if (path.isEmpty())
        return;
    controller_->setCoverImageFile(path);
    const QPixmap image = QPixmap::fromImage(ImageFile::read(path));
    if (image.isNull())
        outlets_.ebookCoverImage->setText(QFileInfo(path).fileName());
    else
        outlets_.ebookCoverImage->setPixmap(image.scaled(
            outlets_.ebookCoverImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ExportWindow::performExport()
{
    // A second export is not started while one runs.
    if (controller_->isExporting())
        return;
    const QString folder = lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
    QString path;
    if (controller_->joined()) {
        const BatchExport::Notebook *notebook = controller_->selectedNotebook();
        // The suggested file joins the last folder, the notebook's name (or the window title when
        // none is selected) and the format as extension: folder /home/u, notebook Recipes and
        // format html give /home/u/Recipes.html.
        const QString suggested = folder + QLatin1Char('/') +
                                  (notebook ? notebook->name : text("title")) + QLatin1Char('.') +
                                  controller_->format();
        path = choosers_.saveFile(
            text("choose_document"), suggested,
            StringsTable::text(QStringLiteral("Export"),
                               ExportFormat::titleKey(controller_->formatTag())) +
                QStringLiteral(" (") + controller_->saveFilter() + QLatin1Char(')'));
        // The format's extension is appended when the chosen name lacks it: "notes" becomes
        // "notes.html", while "notes.html" stays as it is.
        if (!path.isEmpty() && QFileInfo(path).suffix() != controller_->format())
            path += QLatin1Char('.') + controller_->format();
    } else {
        path = choosers_.folder(localized("CHOOSE_DIR_TO_SAVE_EXPORT"));
    }
    if (path.isEmpty())
        return;
    // For a joined document the folder holding the file is remembered; for one document per note,
    // the chosen folder itself.
    lastFolder_ = controller_->joined() ? QFileInfo(path).absolutePath() : path;
    // Started once the dialog has gone.
    QTimer::singleShot(0, this, [this, path] { startExport(path); });
}

void ExportWindow::startExport(const QString &path)
{
    // The order matters: a refusal stops everything before any question; replaced files are asked
    // about next; the sheet opens before the export starts so early progress signals find it.
    const QString refusal = controller_->refusalForDestination(path);
    if (!refusal.isEmpty()) {
        AlertHelper::warningWithTitle(text("REFUSED_TITLE"), refusal);
        return;
    }
    const BatchExport::Request request = controller_->requestForDestination(path);
    // A joined document's file came from the save chooser, so only exports of one document per
    // note count the files they would replace.
    if (!request.joined) {
        int existing = 0;
        for (const QString &destination : BatchExport::destinations(request))
            if (QFileInfo::exists(destination))
                ++existing;
        // With, say, 3 of 5 destinations already present, the message gets 3 and the folder; any
        // answer other than the first button cancels.
        if (existing > 0 &&
            AlertHelper::warningWithTitle(
                text("REPLACE_TITLE"), text("REPLACE_MESSAGE").arg(existing).arg(path),
                text("REPLACE_BUTTON"), text("button_cancel")) != AlertFirstButtonReturn)
            return;
    }
    showProgressSheet();
    // A false answer means the controller did not start. Closing the sheet deletes it
    // (WA_DeleteOnClose), which resets the QPointer to null.
    if (!controller_->performExportWithURL(path)) {
        outlets_.performExportSheet->close();
        AlertHelper::warningWithTitle(text("REFUSED_TITLE"), text("ALREADY_RUNNING"));
    }
}

// Builds a new sheet for each export. The progress bar starts with range 0..0, a busy indicator,
// until the first progress report; the report box stays hidden until showResult has lines for it.
void ExportWindow::showProgressSheet()
{
    auto *sheet = new QDialog(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(text("title"));
    auto *layout = new QVBoxLayout(sheet);
    outlets_.performExportSheet = sheet;
    outlets_.performExportMessage = new QLabel(localized("MESSAGE_EXPORT_CREATION_STARTED"), sheet);
    outlets_.performExportMessage->setMinimumWidth(380);
    outlets_.performExportMessage->setWordWrap(true);
    outlets_.performExportProgress = new QProgressBar(sheet);
    outlets_.performExportProgress->setRange(0, 0);
    outlets_.performExportReport = new QPlainTextEdit(sheet);
    outlets_.performExportReport->setReadOnly(true);
    outlets_.performExportReport->hide();
    outlets_.performExportButtons = new QDialogButtonBox(QDialogButtonBox::Cancel, sheet);
    outlets_.performExportButtons->button(QDialogButtonBox::Cancel)->setText(text("button_cancel"));
    layout->addWidget(outlets_.performExportMessage);
    layout->addWidget(outlets_.performExportProgress);
    layout->addWidget(outlets_.performExportReport);
    layout->addWidget(outlets_.performExportButtons);
    // During an export, Cancel asks the controller to stop and disables the buttons; showProgress
    // treats disabled buttons as the sign that cancelling is under way. With no export running,
    // Cancel just closes the sheet.
    connect(outlets_.performExportButtons, &QDialogButtonBox::rejected, this, [this] {
        if (controller_->isExporting()) {
            controller_->cancelExport();
            outlets_.performExportMessage->setText(text("PROGRESS_CANCELLING"));
            outlets_.performExportButtons->setEnabled(false);
        } else if (outlets_.performExportSheet) {
            outlets_.performExportSheet->close();
        }
    });
    // The Ok button that showResult puts in place emits accepted, which closes the sheet.
    connect(outlets_.performExportButtons, &QDialogButtonBox::accepted, sheet, &QDialog::close);
    // Closing the sheet's window while the export runs asks to cancel it.
    connect(sheet, &QDialog::rejected, this, [this] {
        if (controller_->isExporting())
            controller_->cancelExport();
    });
    sheet->show();
}

void ExportWindow::showProgress(const BatchExport::Progress &progress)
{
    // Progress that arrives while no sheet is open is dropped.
    if (!outlets_.performExportSheet)
        return;
    // The range is reset from each report: a total of 12 with 5 done shows 5 of 12, and a total of
    // 0 turns the bar back into a busy indicator.
    outlets_.performExportProgress->setRange(0, progress.total);
    outlets_.performExportProgress->setValue(progress.done);
    // While cancelling, the bar still moves but the cancelling message is kept.
    if (!outlets_.performExportButtons->isEnabled())
        return; // cancelling
    QString message;
    switch (progress.stage) {
    case BatchExport::Stage::Reading:
        message = text("PROGRESS_READING").arg(progress.note);
        break;
    case BatchExport::Stage::Converting:
        message = text("PROGRESS_CONVERTING").arg(progress.note);
        break;
    case BatchExport::Stage::Building:
        message = text("PROGRESS_BUILDING");
        break;
    case BatchExport::Stage::Saving:
        message = text("PROGRESS_SAVING");
        break;
    }
    outlets_.performExportMessage->setText(message);
}

// Opens a sheet if none is open, so a result is always shown.
void ExportWindow::showResult(const BatchExport::Result &result)
{
    if (!outlets_.performExportSheet)
        showProgressSheet();
    // Range 0..1 at value 1 shows a full bar, whatever the total was.
    outlets_.performExportProgress->setRange(0, 1);
    outlets_.performExportProgress->setValue(1);
    QString message;
    // A refusal takes precedence over cancellation, and cancellation over the summary, which gets
    // the number that succeeded, then the total.
    if (!result.refusal.isEmpty())
        message = result.refusal;
    else if (result.cancelled)
        message = text("SUMMARY_CANCELLED");
    else
        message = localized("MESSAGE_EXPORT_CREATION_FINISHED") + QLatin1Char(' ') +
                  text("SUMMARY").arg(result.succeeded).arg(result.total);
    outlets_.performExportMessage->setText(message);
    QStringList lines;
    // Each failure gets one line with its note and reason, then the warnings follow; the report
    // appears only when there is at least one line.
    for (const BatchExport::Failure &failure : result.failures)
        lines.append(text("FAILURE_LINE").arg(failure.note, failure.reason));
    lines.append(result.warnings);
    if (!lines.isEmpty()) {
        outlets_.performExportReport->setPlainText(lines.join(QLatin1Char('\n')));
        outlets_.performExportReport->show();
    }
    QDialogButtonBox *buttons = outlets_.performExportButtons;
    // The Cancel button is replaced by a single Ok, re-enabled in case cancelling disabled the
    // box, and focused so Enter closes the sheet.
    buttons->clear();
    buttons->setStandardButtons(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(text("button_ok"));
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    buttons->setEnabled(true);
}

QString ExportWindow::defaultChooseSaveFile(const QString &title, const QString &suggested,
                                            const QString &filter)
{
    return QFileDialog::getSaveFileName(this, title, suggested, filter);
}

QString ExportWindow::defaultChooseFolder(const QString &title)
{
    // The folder chooser starts in the last folder used, or the home folder before any export.
    return QFileDialog::getExistingDirectory(
        this, title, lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_);
}

QString ExportWindow::defaultChooseOpenFile(const QString &title, const QString &filter)
{
    // Style sheets and covers are always looked for starting from the home folder.
    return QFileDialog::getOpenFileName(this, title, QDir::homePath(), filter);
}
