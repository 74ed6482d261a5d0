/*
 * Runs the full-screen writing mode. On the first opening it builds the window and its child
 * views. It lays them out from the stored settings and the screen size, paints the background, and
 * hands the text back on closing. Opening moves from Closed to Opening to Active, and closing
 * moves from Opening or Active to Closing to Closed; each step is announced through stateChanged,
 * and a fade, when wanted, delays the second step. All placement goes through layOut, and each
 * setter applies its value before storing it in the defaults. holdPainting_ stops the opening's
 * setters from painting the background one by one.
 */
#include "editor/fullscreenmode.h"

#include "editor/changedspan.h"
#include "editor/fullscreenclock.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreengeometry.h"
#include "editor/fullscreensettings.h"
#include "editor/fullscreensettingspanel.h"
#include "editor/fullscreenwindow.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/imagefile.h"
#include "platform/window/windoweffects.h"
#include "shared/appsupportfilepaths.h"
#include "shared/sandboxaccess.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using S = FullScreenSettings;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Every string of the mode is looked up in the FullScreen table.
QString text(const char *textKey)
{
    return StringsTable::text(QStringLiteral("FullScreen"), QString::fromLatin1(textKey));
}

QString chooseImageWithDialog(QWidget *parent, const QString &startFolder)
{
    // The filter lists each format the image reader supports as a "*.ext" pattern, joined with
    // spaces into the translated filter text.
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return QFileDialog::getOpenFileName(parent, text("FULLSCREEN_CHOOSE_IMAGE_TITLE"), startFolder,
                                        text("FULLSCREEN_IMAGE_FILES").arg(patterns.join(' ')));
}

} // namespace

FullScreenMode::FullScreenMode(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), chooseImage_(&chooseImageWithDialog)
{
    // The fall-backs are registered before the first read, so the opacity and colour below have
    // values even when nothing is stored.
    FullScreenSettings::registerDefaults(defaults_);
    transparency_ = defaults_.doubleForKey(key(S::FULLSCREEN_Background_Opacity));
    backgroundColor_ = FullScreenSettings::backgroundColor(defaults_);
}

FullScreenMode::~FullScreenMode()
{
    // A running fade is stopped before the window it animates is deleted.
    if (fade_)
        fade_->stop();
    // The window is a window of its own, not a child of ours.
    if (window_) {
        // window_ is a QPointer, so a window already deleted elsewhere reads as null and is not
        // deleted twice.
        window_->closeFinally();
        delete window_.data();
    }
}

// ---------------------------------------------------------------- parts

void FullScreenMode::ensureLoaded()
{
    // Only the first opening builds the parts; later calls reuse all of them.
    if (window_)
        return;
    window_ = new FullScreenWindow;
    connect(window_, &FullScreenWindow::leaveRequested, this,
            [this] { closeFullScreenOnDemand(); });
    // Only a real change to a non-empty size lays the parts out again, so repeated or collapsed
    // resize notices do nothing.
    connect(window_, &FullScreenWindow::resized, this, [this] {
        if (window_->size() != screenSize_ && !window_->size().isEmpty()) {
            screenSize_ = window_->size();
            layOut();
        }
    });

    // The editor, buttons and clock are children of the window and are deleted with it.
    editor_ = new FullScreenEditor(window_);
    editor_->setObjectName(QStringLiteral("FullScreenEditor"));
    editor_->setFrameShape(QFrame::NoFrame);
    window_->setScrollTarget(editor_);

    buttons_ = new QFrame(window_);
    buttons_->setObjectName(QStringLiteral("FullScreenButtons"));
    buttons_->resize(FullScreenGeometry::buttonsSize());
    // Dark and see-through over any background, as the buttons of a media player.
    buttons_->setStyleSheet(QStringLiteral(
        "#FullScreenButtons { background: rgba(24, 24, 24, 190); border-radius: 8px; }"
        "QToolButton { color: #f0f0f0; background: transparent; border: none; padding: 4px; }"
        "QToolButton:hover { background: rgba(255, 255, 255, 40); border-radius: 4px; }"));
    auto *column = new QVBoxLayout(buttons_);
    column->setContentsMargins(6, 6, 6, 6);
    settingsButton_ = new QToolButton(buttons_);
    settingsButton_->setText(text("FULLSCREEN_BUTTON_SETTINGS"));
    settingsButton_->setToolTip(text("FULLSCREEN_BUTTON_SETTINGS_TOOLTIP"));
    // NoFocus keeps keyboard focus in the editor when a button is clicked.
    settingsButton_->setFocusPolicy(Qt::NoFocus);
    leaveButton_ = new QToolButton(buttons_);
    leaveButton_->setObjectName(QStringLiteral("FullScreenLeaveButton"));
    leaveButton_->setText(text("FULLSCREEN_BUTTON_LEAVE"));
    leaveButton_->setToolTip(text("FULLSCREEN_BUTTON_LEAVE_TOOLTIP"));
    leaveButton_->setFocusPolicy(Qt::NoFocus);
    for (QToolButton *button : {settingsButton_, leaveButton_}) {
        // Expanding lets the two buttons fill the 100×100 frame between them.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(button);
    }
    connect(settingsButton_, &QToolButton::clicked, this, &FullScreenMode::togglePreferences);
    connect(leaveButton_, &QToolButton::clicked, this, &FullScreenMode::closeFullScreenOnDemand);

    clock_ = new FullScreenClock(window_);
    clock_->resize(FullScreenGeometry::clockSize());
    // The clock lies on top of the other views.
    clock_->raise();

    // Access to the background picture the user chose (the desktop grants it anyway).
    SandboxAccess::startSandboxAccessWithData(
        defaults_.dataForKey(key(S::FULLSCREEN_Main_Backgroundimage_Bookmark)));
    // The editor's fall-backs are registered before anything shows their values.
    editor_->setUp();
}

void FullScreenMode::layOut()
{
    // There is nothing to place until the first opening has built the window.
    if (!window_)
        return;
    placeTextArea();
    placeButtons();
    placeClock();
    paintBackground();
}

void FullScreenMode::placeTextArea()
{
    if (editor_)
        editor_->setGeometry(FullScreenGeometry::textAreaFrame(screenSize_, margins_, textHeight_));
}

void FullScreenMode::placeButtons()
{
    if (!buttons_)
        return;
    const bool visible = defaults_.boolForKey(key(S::FULLSCREEN_Button_Visible));
    buttons_->move(FullScreenGeometry::buttonsOrigin(screenSize_, buttons_->size(), visible));
}

void FullScreenMode::placeClock()
{
    if (!clock_)
        return;
    const bool shown = defaults_.boolForKey(key(S::CLOCK_Show));
    clock_->move(FullScreenGeometry::clockOrigin(screenSize_, clock_->size(), shown,
                                                 defaults_.integerForKey(key(S::CLOCK_Position))));
}

void FullScreenMode::applyClockSize()
{
    if (clock_)
        clock_->setPointSize(qreal(defaults_.integerForKey(key(S::CLOCK_Size))));
}

void FullScreenMode::applyClockColour()
{
    if (clock_)
        clock_->setColour(FullScreenSettings::clockColor(defaults_));
}

void FullScreenMode::applyOutsideScrolling()
{
    if (window_)
        window_->setPassesScrollingOn(defaults_.boolForKey(key(S::FULLSCREEN_OUTSIDE_SCROLL)));
}

void FullScreenMode::applyScreenArea()
{
    if (!window_)
        return;
    // Without a primary screen the area is empty, so the screen size becomes empty and the text
    // area collapses to nothing.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With the desktop's panels kept, the mode takes the screen's free area only.
    const bool keepPanels = defaults_.boolForKey(key(S::FULLSCREEN_Show_DockMenu));
    const QRect area = !screen      ? QRect()
                       : keepPanels ? screen->availableGeometry()
                                    : screen->geometry();
    screenSize_ = area.size();
    // For a visible window the order differs. showNormal leaves full-screen state before the free
    // area is applied, while the whole area is set before showFullScreen.
    if (window_->isVisible()) {
        if (keepPanels) {
            window_->showNormal();
            window_->setGeometry(area);
        } else {
            window_->setGeometry(area);
            window_->showFullScreen();
        }
    } else {
        // A hidden window only gets its geometry; it is shown on opening.
        window_->setGeometry(area);
    }
    layOut();
}

// ---------------------------------------------------------------- text area and background

void FullScreenMode::setMargins(qint64 percent)
{
    // The raw percentage is kept and stored. Clamping to 10–100 happens only in the geometry, so
    // margins() can report a value outside that range.
    margins_ = percent;
    placeTextArea();
    defaults_.setInteger(percent, key(S::FULLSCREEN_Textview_Width));
}

void FullScreenMode::setTextHeight(qint64 percent)
{
    textHeight_ = percent;
    placeTextArea();
    defaults_.setInteger(percent, key(S::FULLSCREEN_Textview_Height));
}

void FullScreenMode::setBackgroundColor(const QColor &colour)
{
    // The colour keeps its alpha here and in the defaults; only painting drops it.
    backgroundColor_ = colour;
    paintBackground();
    FullScreenSettings::setBackgroundColor(defaults_, colour);
}

void FullScreenMode::setTransparency(double opacity)
{
    // The value is clamped before it is kept, painted and stored, so 1.5 is stored as 1.0.
    transparency_ = std::clamp(opacity, 0.0, 1.0);
    paintBackground();
    defaults_.setDouble(transparency_, key(S::FULLSCREEN_Background_Opacity));
}

bool FullScreenMode::imageInUse() const
{
    return defaults_.boolForKey(key(S::FULLSCREEN_Main_Backgroundimage_Use));
}

void FullScreenMode::paintBackground()
{
    // While an opening sets its values one by one, the background is painted once,
    // at the end.
    if (!window_ || holdPainting_)
        return;
    // With pictures in use, the colour is painted only when drawBackgroundImage reports false,
    // which happens when no picture could be read and none is already shown.
    if (imageInUse() && drawBackgroundImage())
        return;
    // Only the colour's red, green and blue count; the opacity is the mode's own.
    QColor colour(backgroundColor_.red(), backgroundColor_.green(), backgroundColor_.blue());
    // A stored 75 %-alpha black at transparency 1.0 paints fully opaque black.
    colour.setAlphaF(transparency_);
    // The picture is cleared so that the plain colour is what shows.
    window_->setBackgroundImage(QImage());
    window_->setBackgroundColour(colour);
}

QImage FullScreenMode::readBackgroundImage(const QString &path)
{
    QString standardised = path;
    // Only a leading tilde is expanded: "~/Pictures/a.png" becomes the home folder followed by
    // "/Pictures/a.png".
    if (standardised.startsWith(QLatin1Char('~')))
        standardised = QDir::homePath() + standardised.mid(1);
    // cleanPath removes ".." parts and doubled separators. An empty path stays empty and is never
    // read.
    standardised = QDir::cleanPath(standardised);
    QImage image;
    QString error;
    if (!standardised.isEmpty()) {
        // A picture named in the settings may be anything: a FIFO, a device or a
        // huge file is not read, and the reader refuses one whose pixels would take
        // more memory than its allocation limit allows.
        // The reader's own limit is process-wide and may be raised elsewhere; the
        // same bound (128 MB of 32-bit pixels) is kept here for this picture.
        constexpr qint64 maxPixels = 128LL * 1024 * 1024 / 4;
        // maxPixels is 33,554,432. An 8000×5000 picture has 40,000,000 pixels, so the callback
        // answers false; a size the reader cannot tell answers true.
        image = ImageFile::read(
            standardised, ImageFile::largestImageFile,
            [](QImageReader &reader) {
                // Auto-transform applies the file's orientation tag, so a rotated photo comes out
                // upright.
                reader.setAutoTransform(true);
                const QSize size = reader.size();
                // The product is taken in 64 bits so that large dimensions cannot overflow int.
                return !size.isValid() || qint64(size.width()) * size.height() <= maxPixels;
            },
            &error);
    }
    // When the path was empty no read was tried, and the logged error may be empty.
    if (image.isNull())
        Log::message(QStringLiteral("The picture could not be read: %1").arg(error));
    return image;
}

bool FullScreenMode::drawBackgroundImage()
{
    if (!window_)
        return false;
    const QString path = defaults_.stringForKey(key(S::FULLSCREEN_Main_Backgroundimage_Path));
    // Read once per picture; colour and opacity changes only compose it again.
    if (path != imagePath_ || image_.isNull()) {
        const QImage image = readBackgroundImage(path);
        // A failed read leaves the cached picture and path as they were. It counts as success only
        // if the window still shows an earlier picture, which then stays.
        if (image.isNull())
            return !window_->backgroundImage().isNull();
        image_ = image;
        imagePath_ = path;
    }
    // The full colour is passed; composeBackground uses only its red, green and blue.
    window_->setBackgroundImage(FullScreenGeometry::composeBackground(
        screenSize_, image_, backgroundColor_, transparency_));
    return true;
}

void FullScreenMode::applyBackgroundImageUse()
{
    paintBackground();
}

QString FullScreenMode::imageDialogStartFolder() const
{
    const QString last = defaults_.stringForKey(key(S::FULLSCREEN_Main_Backgroundimage_Path));
    if (!last.isEmpty()) {
        const QFileInfo file(last);
        // The preferences keep their own copy in the support folder, which is no
        // folder the user ever chose.
        const QString support = QDir::cleanPath(AppSupportFilePaths::appSupportFilePath());
        if (file.absoluteDir().exists() && QDir::cleanPath(file.absolutePath()) != support)
            return file.absolutePath();
    }
    return QDir::homePath();
}

void FullScreenMode::selectBackgroundImage()
{
    // The dialog opens over the settings panel once that exists, else over the window. Without a
    // chooser nothing is selected.
    const QString path =
        chooseImage_ ? chooseImage_(panel_ ? static_cast<QWidget *>(panel_) : window_.data(),
                                    imageDialogStartFolder())
                     : QString();
    if (path.isEmpty())
        return;
    // The path is stored even when no bookmark can be made. An empty bookmark removes the stored
    // one, so none is kept for the previous picture.
    defaults_.setString(path, key(S::FULLSCREEN_Main_Backgroundimage_Path));
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(path);
    if (bookmark.isEmpty())
        defaults_.removeObject(key(S::FULLSCREEN_Main_Backgroundimage_Bookmark));
    else
        defaults_.setObject(bookmark, key(S::FULLSCREEN_Main_Backgroundimage_Bookmark));
    // Dropping the cached image forces a new read, even when the same path is chosen again.
    image_ = QImage();
    if (imageInUse())
        paintBackground();
}

void FullScreenMode::togglePreferences()
{
    if (!window_)
        return;
    // The panel is made on first use, as a child of the window, and reused afterwards.
    if (!panel_)
        panel_ = new FullScreenSettingsPanel(*this, defaults_, window_);
    if (panel_->isVisible()) {
        panel_->close();
        return;
    }
    panel_->showPanel();
}

// ---------------------------------------------------------------- opening and closing

bool FullScreenMode::fadesWanted() const
{
    return !defaults_.boolForKey(key(S::DISABLE_ANIMATIONS)) && WindowEffects::canFadeWindows();
}

void FullScreenMode::setState(State state)
{
    // Setting the same state again emits nothing.
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void FullScreenMode::fade(double to, std::function<void()> done)
{
    // Stopping a fade also deletes it, because each fade starts with DeleteWhenStopped. The new
    // fade then starts from the window's current opacity, so a reversed fade carries on from where
    // the last one stopped.
    if (fade_)
        fade_->stop();
    fade_ = new QPropertyAnimation(window_, "windowOpacity", this);
    fade_->setDuration(fadeMs);
    fade_->setStartValue(window_->windowOpacity());
    fade_->setEndValue(to);
    // finished is emitted only when the fade reaches its end, so a fade stopped early never calls
    // done.
    connect(fade_, &QPropertyAnimation::finished, this, std::move(done));
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
}

void FullScreenMode::showFullScreenOnDemand(const QString &text, EditRange rangeToSelect,
                                            EditorView *returnView)
{
    // An opening call is ignored while the mode is opening, active or closing.
    if (isOpen())
        return;
    ensureLoaded();
    returnView_ = returnView;
    setState(State::Opening);

    const bool fades = fadesWanted();
    // With fades the window starts at opacity 0 and is faded up to 1; without them it shows at
    // full opacity at once.
    window_->setWindowOpacity(fades ? 0.0 : 1.0);
    holdPainting_ = true;
    // The screen area comes first, so the setters place the text area on the new screen size.
    applyScreenArea();
    setMargins(defaults_.integerForKey(key(S::FULLSCREEN_Textview_Width)));
    setTextHeight(defaults_.integerForKey(key(S::FULLSCREEN_Textview_Height)));
    setBackgroundColor(FullScreenSettings::backgroundColor(defaults_));
    setTransparency(defaults_.doubleForKey(key(S::FULLSCREEN_Background_Opacity)));
    holdPainting_ = false;
    paintBackground();
    applyOutsideScrolling();
    applyClockSize();
    applyClockColour();
    placeClock();
    clock_->start();
    placeButtons();

    editor_->setString(text);
    // A null return view gives an editable editor.
    editor_->setReadOnly(returnView && returnView->isReadOnly());
    editor_->setSelectedRange(rangeToSelect);

    // When the desktop's panels are kept, the window is shown normally at the free area that
    // applyScreenArea set.
    if (defaults_.boolForKey(key(S::FULLSCREEN_Show_DockMenu)))
        window_->show();
    else
        window_->showFullScreen();
    window_->raise();
    window_->activateWindow();
    editor_->setFocus();
    editor_->ensureCursorVisible();

    // Without fades the mode is already active when this call returns.
    if (!fades) {
        setState(State::Active);
        return;
    }
    fade(1.0, [this] {
        // If a closing has started by the time the fade ends, the state is left alone.
        if (state_ == State::Opening)
            setState(State::Active);
    });
}

FullScreenMode::TextData FullScreenMode::currentTextData() const
{
    if (!editor_)
        return {};
    // position is the selection's start only. With no editor yet, the result is an empty text at
    // 0.
    return {editor_->string(), editor_->selectedRange().location};
}

void FullScreenMode::closeFullScreenOnDemand()
{
    close(true);
}

void FullScreenMode::closeWithoutHandingBack()
{
    close(false);
}

void FullScreenMode::close(bool handBack)
{
    // Closing twice, or before any opening, does nothing. Past this check the state has left
    // Closed, so the editor and clock exist.
    if (state_ == State::Closed || state_ == State::Closing)
        return;
    if (fade_)
        fade_->stop();
    clock_->stop();
    // Every change is in the text now: nothing more is announced to anyone.
    editor_->postPendingTextChangedNotice();
    editor_->cancelPendingSync();
    // Typing during the fade-out would go nowhere.
    editor_->setReadOnly(true);

    bool changed = false;
    EditorView *returnView = returnView_.data();
    // returnView_ is a QPointer, so a return view deleted in the meantime is null and skipped,
    // just as when nothing is handed back.
    if (handBack && returnView) {
        const QString text = editor_->string();
        changed = returnView->string() != text;
        // Only a differing text is put back, so an unchanged note is left untouched.
        if (changed)
            ChangedSpan::replace(*returnView, text);
        const EditRange selection = editor_->selectedRange();
        returnView->window()->activateWindow();
        returnView->setFocus();
        returnView->setSelectedRange(selection);
        returnView->ensureCursorVisible();
    }
    // The state becomes Closing before textHandedBack is emitted, so receivers already see the
    // mode as closing.
    setState(State::Closing);
    if (handBack)
        Q_EMIT textHandedBack(changed);

    // A hidden window has nothing to fade, so the closing finishes at once.
    if (fadesWanted() && window_->isVisible())
        fade(0.0, [this] { finishClosing(); });
    else
        finishClosing();
}

void FullScreenMode::finishClosing()
{
    // Only a closing in progress is finished; a late call in any other state does nothing.
    if (state_ != State::Closing)
        return;
    clock_->stop();
    if (panel_ && panel_->isVisible())
        panel_->close();
    window_->closeFinally();
    setState(State::Closed);
    // closed is emitted after the state is Closed, so isOpen() is already false for its receivers.
    Q_EMIT closed();
}
