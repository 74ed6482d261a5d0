/*
 * Builds the full-screen preferences view from its form, translates it, sets its limits and
 * picture field, then binds its controls to the mode's settings. The picture button asks a chooser
 * for a file; a test may replace the chooser. The chosen file is copied into the support folder
 * through FullscreenBackgroundImage, so the text field shows the copy's path rather than the
 * source's. The folder of the last choice is kept only in memory, as the next dialog's starting
 * point.
 */
#include "shell/fullscreenpane.h"

#include "editor/fullscreensettings.h"
#include "platform/userdefaults.h"
#include "shell/preferenceformbinder.h"

#include "ui_fullscreenpane.h"

#include "shell/fullscreenbackgroundimage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr PreferenceBindings::Pane pane = PreferenceBindings::Pane::Fullscreen;
} // namespace

// Delegates to the other constructor with the process-wide defaults.
FullScreenPane::FullScreenPane(QObject *parent) : FullScreenPane(UserDefaults::standard(), parent)
{
}

FullScreenPane::FullScreenPane(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), form_(std::make_unique<Ui::FullScreenPane>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    // The controls show the mode's settings, fall-backs included, before the mode
    // was ever opened.
    FullScreenSettings::registerDefaults(defaults_);
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    PreferenceFormBinder::localize(preferenceView_,
                                   QStringLiteral("Fullscreen_Preferences_Shared"));
    setUp();
    PreferenceFormBinder::bind(pane, preferenceView_, this, defaults_);
}

FullScreenPane::~FullScreenPane()
{
    // The QPointer turns null once an embedding window has deleted the view, and deleting null
    // does nothing, so the view is freed only once.
    delete preferenceView_.data();
}

void FullScreenPane::setUp()
{
    // Both text-area size fields accept only 10 to 100.
    form_->spinbox_TextviewWidth->setRange(10, 100);
    form_->spinbox_TextviewHeight->setRange(10, 100);
    form_->textfield_BackgroundImage->setText(defaults_.stringForKey(
        QString::fromLatin1(FullscreenBackgroundImage::FullscreenBackgroundImageKey)));
    // The default chooser offers every format QImageReader reads, as one space-separated filter
    // such as "*.png *.jpg".
    imageChooser_ = [](QWidget *parent, const QString &startFolder) {
        QStringList patterns;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
        return QFileDialog::getOpenFileName(parent, QString(), startFolder,
                                            patterns.join(QLatin1Char(' ')));
    };
    connect(form_->button_SelectBackgroundImage, &QPushButton::clicked, this,
            &FullScreenPane::selectBackgroundImage);
}

void FullScreenPane::selectBackgroundImage()
{
    // The stored path cannot serve as the start, since it names the copy in the support folder; a
    // remembered folder that has since vanished falls back to home.
    const QString start = !lastImageFolder_.isEmpty() && QFileInfo(lastImageFolder_).isDir()
                              ? lastImageFolder_
                              : QDir::homePath();
    // A missing chooser counts as a cancel.
    const QString source = imageChooser_ ? imageChooser_(preferenceView_, start) : QString();
    if (source.isEmpty())
        return;
    // Taken from the source, not the copy, so the next dialog opens where the user last looked.
    lastImageFolder_ = QFileInfo(source).absolutePath();
    // The field shows what install returns, the fixed destination path, whatever the source was
    // called.
    form_->textfield_BackgroundImage->setText(
        FullscreenBackgroundImage::install(defaults_, source));
}
