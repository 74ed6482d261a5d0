#include "library/attachments/attachmentpreviewpanel.h"

#include "library/attachments/attachmentpreviewkind.h"
#include "library/attachments/attachmentthumbnail.h"
#include "library/notefile/notefile.h"
#include "library/preview/previewview.h"
#include "library/preview/previewwindowhost.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <unistd.h>

namespace {

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Attachments"), QLatin1String(key));
}

// Pictures are read no larger than a screen shows them.
const QSize largestImage(2560, 2560);
// Web pages this large are not previewed; a page of that size is no attachment
// anyone reads in a panel.
constexpr qint64 maximumPageBytes = 32 * 1024 * 1024;

} // namespace

AttachmentPreviewPanel::AttachmentPreviewPanel(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("quicklookPanel"));
    resize(640, 520);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    setPalette(dark);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    empty_ = new QWidget(stack_);
    stack_->addWidget(empty_);

    imageView_ = new QLabel(stack_);
    imageView_->setAlignment(Qt::AlignCenter);
    imageView_->setMinimumSize(1, 1);
    imageView_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    stack_->addWidget(imageView_);

    pdfDocument_ = new QPdfDocument(this);
    pdfView_ = new QPdfView(stack_);
    pdfView_->setPageMode(QPdfView::PageMode::MultiPage);
    pdfView_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    pdfView_->setDocument(pdfDocument_);
    stack_->addWidget(pdfView_);

    webContainer_ = new QWidget(stack_);
    auto *webLayout = new QVBoxLayout(webContainer_);
    webLayout->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(webContainer_);

    notDisplayable_ = new QWidget(stack_);
    auto *notLayout = new QVBoxLayout(notDisplayable_);
    notLayout->addStretch(1);
    notDisplayableIcon_ = new QLabel(notDisplayable_);
    notDisplayableIcon_->setAlignment(Qt::AlignCenter);
    notLayout->addWidget(notDisplayableIcon_);
    notDisplayableName_ = new QLabel(notDisplayable_);
    notDisplayableName_->setObjectName(QStringLiteral("notDisplayableName"));
    notDisplayableName_->setAlignment(Qt::AlignCenter);
    notDisplayableName_->setWordWrap(true);
    QFont nameFont = notDisplayableName_->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    notDisplayableName_->setFont(nameFont);
    notLayout->addWidget(notDisplayableName_);
    notDisplayableNote_ = new QLabel(notDisplayable_);
    notDisplayableNote_->setAlignment(Qt::AlignCenter);
    notDisplayableNote_->setWordWrap(true);
    notLayout->addWidget(notDisplayableNote_);
    openButton_ = new QPushButton(text("ATTACHMENT_OPEN_DEFAULT_APPLICATION"), notDisplayable_);
    openButton_->setObjectName(QStringLiteral("button_OpenWithDefaultApplication"));
    openButton_->setFocusPolicy(Qt::NoFocus);
    connect(openButton_, &QPushButton::clicked, this,
            [this] { Q_EMIT openWithDefaultApplicationRequested(path_); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(openButton_);
    buttonRow->addStretch(1);
    notLayout->addLayout(buttonRow);
    notLayout->addStretch(1);
    stack_->addWidget(notDisplayable_);
}

AttachmentPreviewPanel::~AttachmentPreviewPanel()
{
    // The page's window goes out of the panel's while that is still there.
    delete host_;
}

void AttachmentPreviewPanel::closeFromKey()
{
    hide();
    Q_EMIT closedByKey();
}

void AttachmentPreviewPanel::clear()
{
    if (player_)
        player_->stop();
    pdfDocument_->close();
    image_ = QImage();
    imageView_->clear();
    path_.clear();
    page_ = Page::Empty;
    stack_->setCurrentWidget(empty_);
}

void AttachmentPreviewPanel::showFile(const QString &path, const QString &rootFolder)
{
    clear();
    path_ = path;
    const QFileInfo info(path);
    setWindowTitle(info.fileName());
    const AttachmentPreviewKind::Kind kind =
        AttachmentPreviewKind::kindForFileName(info.fileName());
    if (kind != AttachmentPreviewKind::Media)
        dropMediaPage();
    switch (kind) {
    case AttachmentPreviewKind::Pdf:
        showPdf();
        return;
    case AttachmentPreviewKind::Image: {
        const bool pdf =
            AttachmentPreviewKind::extension(info.fileName()).toLower() == QLatin1String("pdf");
        const QImage image = pdf ? AttachmentThumbnail::firstPdfPage(path, largestImage)
                                 : AttachmentThumbnail::readImage(path, largestImage);
        if (image.isNull())
            showNotDisplayable(QString());
        else
            showImage(image);
        return;
    }
    case AttachmentPreviewKind::Media:
        showMedia();
        return;
    case AttachmentPreviewKind::WebPage: {
        bool truncated = false;
        const QByteArray bytes = readBeneath(path, rootFolder, maximumPageBytes, &truncated);
        if (truncated || bytes.isNull()) {
            showNotDisplayable(QString());
            return;
        }
        QStringDecoder decoder(
            QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
        const QString html = decoder.decode(bytes);
        // The page may use its own pictures and style sheets beside it, and nothing else.
        showWebContent(html, info.absolutePath(), info.absolutePath(), rootFolder, Page::WebPage);
        return;
    }
    case AttachmentPreviewKind::Text: {
        bool truncated = false;
        const QString content = readText(path, maximumTextBytes, &truncated, rootFolder);
        showWebContent(textPage(content, truncated), QString(), QString(), QString(), Page::Text);
        return;
    }
    case AttachmentPreviewKind::NotDisplayable:
        showNotDisplayable(QString());
        return;
    }
}

void AttachmentPreviewPanel::showImage(const QImage &image)
{
    image_ = image;
    page_ = Page::Image;
    stack_->setCurrentWidget(imageView_);
    fitImage();
}

void AttachmentPreviewPanel::fitImage()
{
    if (image_.isNull())
        return;
    const QSize room = imageView_->size().boundedTo(image_.size());
    imageView_->setPixmap(QPixmap::fromImage(image_.scaled(
        room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void AttachmentPreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (page_ == Page::Image)
        fitImage();
}

void AttachmentPreviewPanel::showPdf()
{
    // The very file looked at: a regular one (a FIFO put in its place would hold the
    // window in the reader's open), whatever is renamed over its name meanwhile.
    QString error;
    const int fd = RegularFile::open(path_, -1, &error);
    const bool loaded =
        fd >= 0 && pdfDocument_->load(RegularFile::pathOfOpened(fd)) == QPdfDocument::Error::None;
    if (fd >= 0)
        ::close(fd);
    if (!loaded || pdfDocument_->pageCount() < 1) {
        pdfDocument_->close();
        showNotDisplayable(QString());
        return;
    }
    page_ = Page::Pdf;
    stack_->setCurrentWidget(pdfView_);
    pdfView_->pageNavigator()->jump(0, QPointF(), 0);
}

PreviewView *AttachmentPreviewPanel::ensureWebView()
{
    if (!webView_) {
        // Made on first use: a web engine starts only for those who look at a page.
        // Its window is set into the container rather than the view put into the
        // panel, which would then draw everything it shows through the GPU.
        host_ = new PreviewWindowHost(webContainer_, this);
        webView_ = new PreviewView(nullptr);
        host_->setContent(webView_);
    }
    return webView_;
}

void AttachmentPreviewPanel::showWebContent(const QString &html, const QString &baseFolder,
                                            const QString &servedFolder, const QString &rootFolder,
                                            Page page)
{
    page_ = page;
    // The view is in before its container shows, which sets it into the panel.
    PreviewView *view = ensureWebView();
    stack_->setCurrentWidget(webContainer_);
    view->showPage(html, baseFolder, servedFolder, rootFolder);
}

QByteArray AttachmentPreviewPanel::readBeneath(const QString &path, const QString &rootFolder,
                                               qint64 maximumBytes, bool *truncated)
{
    // By the names as written: the walk beneath the root meets every link itself, so
    // a folder swapped for a link meanwhile leads nowhere outside.
    const QString root = rootFolder.isEmpty() ? QFileInfo(path).absolutePath() : rootFolder;
    const QString relative = RegularFile::relativeInside(root, path);
    if (relative.isNull())
        return QByteArray();
    RegularFile::Contents contents = RegularFile::readBeneath(root, relative, maximumBytes);
    if (!contents.ok)
        return QByteArray();
    if (truncated)
        *truncated = !contents.complete;
    // Read, even when empty.
    if (contents.bytes.isNull())
        contents.bytes = QByteArray("");
    return contents.bytes;
}

QString AttachmentPreviewPanel::readText(const QString &path, qint64 maximumBytes, bool *truncated,
                                         const QString &rootFolder)
{
    bool cut = false;
    QByteArray bytes = readBeneath(path, rootFolder, maximumBytes, &cut);
    if (cut) {
        // Never end inside a UTF-8 sequence: drop its continuation bytes and lead.
        qsizetype end = bytes.size();
        while (end > 0 && (uchar(bytes.at(end - 1)) & 0xC0) == 0x80)
            --end;
        if (end > 0 && uchar(bytes.at(end - 1)) >= 0xC0)
            --end;
        bytes.truncate(end);
    }
    if (truncated)
        *truncated = cut;
    return NoteFile::detect(bytes).second;
}

QString AttachmentPreviewPanel::textPage(const QString &content, bool truncated)
{
    QString page = QStringLiteral(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
        "<style type=\"text/css\">body{background:#1e1e1e;color:#ffffff;margin:12px;}"
        "pre{white-space:pre-wrap;word-wrap:break-word;font-family:monospace;}"
        "p{color:#aaaaaa;font-family:sans-serif;}</style></head><body><pre>");
    page += content.toHtmlEscaped();
    page += QStringLiteral("</pre>");
    if (truncated)
        page += QStringLiteral("<p>%1</p>").arg(text("ATTACHMENT_TEXT_TRUNCATED").toHtmlEscaped());
    page += QStringLiteral("</body></html>");
    return page;
}

void AttachmentPreviewPanel::showMedia()
{
    if (!mediaPage_) {
        mediaPage_ = new QWidget(stack_);
        auto *mediaLayout = new QVBoxLayout(mediaPage_);
        mediaLayout->setContentsMargins(0, 0, 0, 0);
        video_ = new QVideoWidget(mediaPage_);
        mediaLayout->addWidget(video_, 1);
        // Sound alone shows what is playing instead of a black picture.
        audioBox_ = new QWidget(mediaPage_);
        auto *audioLayout = new QVBoxLayout(audioBox_);
        audioLayout->addStretch(1);
        audioIcon_ = new QLabel(audioBox_);
        audioIcon_->setAlignment(Qt::AlignCenter);
        audioLayout->addWidget(audioIcon_);
        audioName_ = new QLabel(audioBox_);
        audioName_->setAlignment(Qt::AlignCenter);
        audioLayout->addWidget(audioName_);
        audioLayout->addStretch(1);
        mediaLayout->addWidget(audioBox_, 1);
        auto *controls = new QHBoxLayout;
        controls->setContentsMargins(8, 4, 8, 4);
        playButton_ = new QToolButton(mediaPage_);
        playButton_->setFocusPolicy(Qt::NoFocus);
        position_ = new QSlider(Qt::Horizontal, mediaPage_);
        position_->setFocusPolicy(Qt::NoFocus);
        controls->addWidget(playButton_);
        controls->addWidget(position_, 1);
        mediaLayout->addLayout(controls);
        stack_->addWidget(mediaPage_);

        player_ = new QMediaPlayer(this);
        audio_ = new QAudioOutput(this);
        player_->setAudioOutput(audio_);
        player_->setVideoOutput(video_);
        auto showState = [this] {
            playButton_->setText(player_->playbackState() == QMediaPlayer::PlayingState
                                     ? text("ATTACHMENT_PAUSE")
                                     : text("ATTACHMENT_PLAY"));
        };
        connect(player_, &QMediaPlayer::playbackStateChanged, this, showState);
        connect(player_, &QMediaPlayer::hasVideoChanged, this, [this](bool video) {
            video_->setVisible(video);
            audioBox_->setVisible(!video);
        });
        connect(playButton_, &QToolButton::clicked, this, [this] {
            if (player_->playbackState() == QMediaPlayer::PlayingState)
                player_->pause();
            else
                player_->play();
        });
        connect(player_, &QMediaPlayer::durationChanged, this,
                [this](qint64 duration) { position_->setRange(0, int(duration / 100)); });
        connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
            if (!position_->isSliderDown())
                position_->setValue(int(position / 100));
        });
        connect(position_, &QSlider::sliderMoved, this,
                [this](int value) { player_->setPosition(qint64(value) * 100); });
        // What this system cannot play goes to the application that can.
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] {
            if (page_ == Page::Media)
                showNotDisplayable(text("ATTACHMENT_MEDIA_CANNOT_PLAY"));
        });
        showState();
    }
    page_ = Page::Media;
    static const QFileIconProvider provider;
    const QFileInfo info(path_);
    audioIcon_->setPixmap(provider.icon(info).pixmap(QSize(128, 128)));
    audioName_->setText(info.fileName());
    video_->setVisible(false);
    audioBox_->setVisible(true);
    stack_->setCurrentWidget(mediaPage_);
    position_->setValue(0);
    // The player's threads would wait for good on a FIFO put in the file's place.
    QString error;
    const int fd = RegularFile::open(path_, -1, &error);
    if (fd < 0) {
        showNotDisplayable(text("ATTACHMENT_MEDIA_CANNOT_PLAY"));
        return;
    }
    ::close(fd);
    player_->setSource(QUrl::fromLocalFile(path_));
    player_->play();
}

void AttachmentPreviewPanel::dropMediaPage()
{
    // The video picture lives in a native window of its own inside the panel. Where
    // the web view sits in the panel itself (not X11), the panel's window is made
    // again for the web engine's drawing when it first gets one, and a video window
    // still held then is left behind destroyed: the next move of the panel touches
    // it. So nothing of the player outlives its page.
    if (!mediaPage_)
        return;
    player_->stop();
    player_->setVideoOutput(nullptr);
    delete player_;
    delete audio_;
    delete mediaPage_;
    player_ = nullptr;
    audio_ = nullptr;
    mediaPage_ = nullptr;
    video_ = nullptr;
    audioBox_ = nullptr;
    audioIcon_ = nullptr;
    audioName_ = nullptr;
    playButton_ = nullptr;
    position_ = nullptr;
}

void AttachmentPreviewPanel::showNotDisplayable(const QString &note)
{
    if (player_)
        player_->stop();
    page_ = Page::NotDisplayable;
    const QFileInfo info(path_);
    static const QFileIconProvider provider;
    notDisplayableIcon_->setPixmap(provider.icon(info).pixmap(QSize(256, 256)));
    notDisplayableName_->setText(info.fileName());
    notDisplayableNote_->setText(note);
    notDisplayableNote_->setVisible(!note.isEmpty());
    stack_->setCurrentWidget(notDisplayable_);
}

void AttachmentPreviewPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The panel's own keys win over those of what it shows (a page would scroll on
    // the arrows and on Space, a PDF on the arrows), so they are looked at before
    // anything in the panel sees them.
    qApp->installEventFilter(this);
    if (!placed_ && parentWidget()) {
        placed_ = true;
        const QRect owner = parentWidget()->window()->frameGeometry();
        move(owner.center() - rect().center());
    }
}

void AttachmentPreviewPanel::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    // Nothing goes on playing in a panel nobody sees.
    if (player_)
        player_->pause();
    QWidget::hideEvent(event);
}

bool AttachmentPreviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // The page's own window is a part of the panel.
    if (!widget || (widget->window() != this && !(host_ && widget->window() == host_->frame())))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return QWidget::eventFilter(watched, event);
    void (AttachmentPreviewPanel::*step)() = nullptr;
    switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
        break;
    case Qt::Key_Down:
        step = &AttachmentPreviewPanel::goingDown;
        break;
    case Qt::Key_Up:
        step = &AttachmentPreviewPanel::goingUp;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so that it comes as a key press (to this filter) and triggers no
        // shortcut of the application.
        event->accept();
        return true;
    }
    if (step)
        Q_EMIT(this->*step)();
    else
        closeFromKey();
    return true;
}
