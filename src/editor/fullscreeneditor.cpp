/*
 * Implements the full-screen editor on top of NoteEditor. setUp() registers the full-screen
 * fall-backs before the set-up steps run, so that each step, reading settings through
 * settingKey(), finds the full-screen key seeded from the main editor's value. Text changes re-arm
 * one keyed delayed call that ends in syncDue. Paragraph dimming is driven by textWillChange() and
 * caretMovedByKey(): performTextBlend() colours the paragraphs around the caret through extra
 * selections, and refreshTextColor(), re-armed to run unblendSeconds later, removes them.
 * setupHighlightLineProperties() reloads the dimming settings each time the layout or the font
 * colour is set.
 */
#include "editor/fullscreeneditor.h"

#include "editor/editorsettingkeys.h"
#include "editor/fullscreeneditorsettings.h"
#include "editor/paragraphdimming.h"
#include "platform/delayedperform.h"
#include "platform/userdefaults.h"

#include <QKeyEvent>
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
    // All changes share syncKey, so a burst of typing yields a single syncDue rather than one per
    // keystroke.
    DelayedPerform::rearmWithin(this, syncKey, syncDelayMs, longestSyncWaitMs,
                                [this] { synchronizeTexts(); });
}

void FullScreenEditor::synchronizeTexts()
{
    Q_EMIT syncDue();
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
    // The layout is redone after the background, and the layout step also reloads the dimming
    // settings.
    setTextViewLayout();
}

void FullScreenEditor::setupNewTypoPrefForKey(const QString &key)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(!defaults.boolForKey(key), key);
}

void FullScreenEditor::setTextViewLayout()
{
    NoteEditor::setTextViewLayout();
    setupHighlightLineProperties();
}

void FullScreenEditor::setTextviewFontColor()
{
    NoteEditor::setTextviewFontColor();
    setupHighlightLineProperties();
}

void FullScreenEditor::setupHighlightLineProperties()
{
    const FullScreenEditorSettings::Dimming dimming =
        FullScreenEditorSettings::dimming(UserDefaults::standard());
    dimming_.on = dimming.on;
    dimming_.fontColour = appearance().textColour(palette().color(QPalette::Text));
    dimming_.unblendSeconds = float(dimming.delaySeconds);
    dimming_.level = float(dimming.alpha);
    // If dimming was switched off while text is dimmed, the dim is cleared at once instead of
    // waiting for a timer.
    if (!dimming_.on && textBlurOn_)
        refreshTextColor();
}

void FullScreenEditor::rearmUnblend()
{
    // The delay is converted to milliseconds: the standard refresh time of 3.0 seconds gives 3000
    // ms. Each call restarts the wait under the same key, so the text returns to full colour only
    // after a pause that long.
    DelayedPerform::rearm(this, QStringLiteral("refreshTextColor"),
                          int(dimming_.unblendSeconds * 1000), [this] { refreshTextColor(); });
}

void FullScreenEditor::textWillChange(EditRange range, const QString &replacement)
{
    if (!dimming_.on)
        return;
    // A replacement of two or more characters is treated as a paste or drop and starts no new
    // dimming; it only pushes back an unblend already pending.
    if (replacement.size() >= 2) {
        // Pasted or dropped text keeps the paragraphs as they are shown.
        if (textBlurOn_)
            rearmUnblend();
        return;
    }
    // If the text is already dimmed, a keystroke only pushes back the unblend. If it is not, only
    // an insertion (empty range, e.g. typing one letter) starts dimming; deleting a selection does
    // not.
    if (textBlurOn_) {
        rearmUnblend();
    } else if (range.length == 0) {
        performTextBlend();
        rearmUnblend();
    }
    // A typed line break sets lineBreak_ so that the next blend also dims the paragraph the caret
    // is leaving.
    if (replacement.contains(QLatin1Char('\n'))) {
        lineBreak_ = true;
        performTextBlend();
    }
}

void FullScreenEditor::caretMovedByKey(const QKeyEvent *event)
{
    if (!dimming_.on || (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down))
        return;
    // The up and down arrow keys dim the text 200 ms later under their own key, and the unblend is
    // re-armed as for typing.
    DelayedPerform::perform(this, QStringLiteral("performTextBlend"), 200,
                            [this] { performTextBlend(); });
    rearmUnblend();
}

void FullScreenEditor::performTextBlend()
{
    // With no valid font colour from the settings, the palette's text colour is used.
    if (!dimming_.fontColour.isValid())
        dimming_.fontColour = palette().color(QPalette::Text);
    QColor dim = dimming_.fontColour;
    // The dim colour is the font colour at alpha level: with level 0.6, the other paragraphs are
    // drawn at 60 percent opacity.
    dim.setAlphaF(dimming_.level);
    const ParagraphDimming::Ranges ranges =
        ParagraphDimming::rangesForCaret(string(), textCursor().position(), lineBreak_);
    // The line-break flag is used by one blend only.
    lineBreak_ = false;
    QList<QTextEdit::ExtraSelection> selections;
    for (const EditRange &range : {ranges.dimmedBefore, ranges.dimmedAfter}) {
        // An empty range adds no selection.
        if (range.length == 0)
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(int(range.location));
        selection.cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        selection.format.setForeground(dim);
        selections << selection;
    }
    // Extra selections colour the text without touching it: no edit, no undo, no save.
    setExtraSelections(selections);
    textBlurOn_ = true;
}

void FullScreenEditor::refreshTextColor()
{
    // Removing the extra selections draws all the text in its own colour again.
    setExtraSelections({});
    textBlurOn_ = false;
}

QMenu *FullScreenEditor::createContextMenu()
{
    // The plain editing menu: the note actions belong to the main window.
    return EditorView::createContextMenu();
}
