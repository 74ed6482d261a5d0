#include "editor/fullscreeneditor.h"

#include "editor/editornotifications.h"
#include "editor/editorsettingkeys.h"
#include "editor/fullscreeneditorsettings.h"
#include "platform/delayedperform.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"

#include <QMenu>

namespace {
const QString syncKey = QStringLiteral("synchronizeTexts");
} // namespace

FullScreenEditor::FullScreenEditor(QWidget *parent) : NoteEditor(parent) {}

FullScreenEditor::~FullScreenEditor() = default;

void FullScreenEditor::setUp()
{
    // The main editor's look, for every full-screen setting not stored yet.
    FullScreenEditorSettings::registerDefaults(UserDefaults::standard());
    cursorSetup();
    setTextviewBackgroundColor();
    setupIBeam();
    setTextViewLayout();
    setupTypography();
    setupMarkupFeatures();
}

QString FullScreenEditor::settingKey(const char *editorKey) const
{
    return FullScreenEditorSettings::fullScreenKeyFor(editorKey);
}

void FullScreenEditor::postTextChangedNotice()
{
    DelayedPerform::rearm(this, syncKey, syncDelayMs, [this] { synchronizeTexts(); });
}

void FullScreenEditor::synchronizeTexts()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(SyncFULLScreenText));
}

void FullScreenEditor::cancelPendingSync()
{
    DelayedPerform::cancel(this, syncKey);
}

bool FullScreenEditor::syncPending() const
{
    return DelayedPerform::isPending(const_cast<FullScreenEditor *>(this), syncKey);
}

void FullScreenEditor::setTextviewBackgroundColor()
{
    NoteEditor::setTextviewBackgroundColor();
    setTextViewLayout();
}

void FullScreenEditor::setupNewTypoPrefForKey(const QString &key)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(!defaults.boolForKey(key), key);
}

void FullScreenEditor::setupHighlightLineProperties()
{
    const FullScreenEditorSettings::Dimming dimming =
        FullScreenEditorSettings::dimming(UserDefaults::standard());
    performTextblendAction = dimming.on;
    blendFontColor =
        colourSetting(EditorSettingKeys::TextViewFontColor, palette().color(QPalette::Text));
    unblendTime = float(dimming.delaySeconds);
    blendLevel = float(dimming.alpha);
    if (!performTextblendAction && textBlurOn())
        refreshTextColor();
}

QMenu *FullScreenEditor::createContextMenu()
{
    // The plain editing menu: the note actions belong to the main window.
    return EditorView::createContextMenu();
}
