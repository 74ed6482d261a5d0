#pragma once

#include <QImage>
#include <QWidget>

class PreviewView;
class PreviewWindowHost;
class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVideoWidget;

// The floating panel that shows one attachment: a picture, a PDF document, audio
// or video, a web page or a text file (both in the preview's closed web view), or,
// for what nothing here can show, its icon and name with a button that opens it in
// its default application. Space (and Escape) closes it; the up and down arrows
// ask for the attachment above or below.
class AttachmentPreviewPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Page { Empty, Image, Pdf, WebPage, Text, Media, NotDisplayable };

    // How much of a text file is shown; the rest is cut off with a note.
    static constexpr qint64 maximumTextBytes = 2 * 1024 * 1024;

    explicit AttachmentPreviewPanel(QWidget *parent = nullptr);
    ~AttachmentPreviewPanel() override;

    // Shows the file; the window title becomes its name. A web page or a text file is
    // read, and the web page's pictures and style sheets served, from beneath
    // `rootFolder` (the notebook's folder; empty: the file's own folder) as the
    // note's preview reads its attachments: through no link, nor from a file with a
    // second name.
    void showFile(const QString &path, const QString &rootFolder = QString());
    // Shows nothing and stops what plays.
    void clear();

    Page page() const { return page_; }
    QString filePath() const { return path_; }
    const QImage &image() const { return image_; }
    // Made when a page or text is first shown.
    PreviewView *webView() const { return webView_; }

    // The page a text file is shown as: the text escaped, white on dark.
    static QString textPage(const QString &content, bool truncated);
    // The text of the file's first `maximumBytes` bytes, read as UTF-8 or in the
    // encoding detected for them, never cut inside a character.
    static QString readText(const QString &path, qint64 maximumBytes, bool *truncated = nullptr,
                            const QString &rootFolder = QString());
    // The file's first `maximumBytes` bytes, read beneath `rootFolder` as showFile
    // reads them; null when the file cannot be reached so.
    static QByteArray readBeneath(const QString &path, const QString &rootFolder,
                                  qint64 maximumBytes, bool *truncated = nullptr);

    // ---- For tests only: nothing in the program calls these ----
    // What shows the web view in the panel: as the main window's preview does, in a
    // window of its own set into the panel, where the window system allows.
    PreviewWindowHost *webViewHost() const { return host_; }
    QPdfView *pdfView() const { return pdfView_; }
    QPdfDocument *pdfDocument() const { return pdfDocument_; }
    QVideoWidget *videoWidget() const { return video_; }
    // Made for audio and video, and gone again once something else is shown.
    QMediaPlayer *mediaPlayer() const { return player_; }

Q_SIGNALS:
    void openWithDefaultApplicationRequested(const QString &path);
    // Down or Up in the panel: preview the next or previous attachment.
    void goingDown();
    void goingUp();
    // Space or Escape closed the panel.
    void closedByKey();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showImage(const QImage &image);
    void showPdf();
    void showWebContent(const QString &html, const QString &baseFolder, const QString &servedFolder,
                        const QString &rootFolder, Page page);
    void showMedia();
    void dropMediaPage();
    void showNotDisplayable(const QString &note);
    void fitImage();
    void closeFromKey();
    PreviewView *ensureWebView();

    Page page_ = Page::Empty;
    bool placed_ = false;
    QString path_;
    QImage image_;
    QStackedWidget *stack_ = nullptr;
    QWidget *empty_ = nullptr;
    QLabel *imageView_ = nullptr;
    QPdfDocument *pdfDocument_ = nullptr;
    QPdfView *pdfView_ = nullptr;
    QWidget *webContainer_ = nullptr;
    PreviewView *webView_ = nullptr;
    PreviewWindowHost *host_ = nullptr;
    QWidget *mediaPage_ = nullptr;
    QVideoWidget *video_ = nullptr;
    QWidget *audioBox_ = nullptr;
    QLabel *audioIcon_ = nullptr;
    QLabel *audioName_ = nullptr;
    QToolButton *playButton_ = nullptr;
    QSlider *position_ = nullptr;
    QMediaPlayer *player_ = nullptr;
    QAudioOutput *audio_ = nullptr;
    QWidget *notDisplayable_ = nullptr;
    QLabel *notDisplayableIcon_ = nullptr;
    QLabel *notDisplayableName_ = nullptr;
    QLabel *notDisplayableNote_ = nullptr;
    QPushButton *openButton_ = nullptr;
};
