#pragma once

#include "editor/noteeditor.h"

// The editor of the full-screen writing mode: the application editor with three
// differences. It reads its appearance and typing options from settings of its own
// (FullScreenEditorSettings), seeded from the main editor's; it tells the main
// window to pull its text (syncDue) instead of asking for a save; and its
// paragraph dimming can be switched on. It follows no change of the editor
// settings: the mode's settings panel tells it which part of its set-up to apply
// again.
class FullScreenEditor : public NoteEditor
{
    Q_OBJECT

public:
    static constexpr int syncDelayMs = 500;
    // Typing that never pauses for syncDelayMs is still handed over this long after
    // the first of its changes, so that the note's save can follow it.
    static constexpr int longestSyncWaitMs = 2000;

    explicit FullScreenEditor(QWidget *parent = nullptr);
    ~FullScreenEditor() override;

    // Registers the full-screen fall-backs from the main editor's settings and sets
    // the view up from them; no observers, no delayed layout.
    void setUp() override;

    // Emits syncDue.
    void synchronizeTexts();
    // Drops a sync still to come (the text went back to the main window already).
    void cancelPendingSync();

    // The background, then the whole layout again.
    void setTextviewBackgroundColor() override;
    // Flips the full-screen setting and nothing else: no announcement, and the main
    // editor's setting stays as it is.
    void setupNewTypoPrefForKey(const QString &key) override;
    void setTextViewLayout() override;
    void setTextviewFontColor() override;

    // Paragraph dimming: while the user types, every paragraph but the caret's is
    // dimmed, and shown in full again after a pause.
    void setupHighlightLineProperties();

    // ---- For tests only: nothing in the program calls these ----
    bool syncPending() const;
    bool dimmingOn() const { return dimming_.on; }
    float unblendTime() const { return dimming_.unblendSeconds; }
    float blendLevel() const { return dimming_.level; }
    QColor blendFontColor() const { return dimming_.fontColour; }
    bool textBlurOn() const { return textBlurOn_; }

public Q_SLOTS:
    void performTextBlend();
    void refreshTextColor();

Q_SIGNALS:
    // syncDelayMs after the last change report (at most longestSyncWaitMs after the
    // first): the main window pulls the text.
    void syncDue();

protected:
    // Re-arms the sync: one syncDue, syncDelayMs after the last report.
    void postTextChangedNotice() override;
    void textWillChange(EditRange range, const QString &replacement) override;
    void caretMovedByKey(const QKeyEvent *event) override;
    QString settingKey(const char *editorKey) const override;
    bool hasLineNumberRuler() const override { return false; }
    QMenu *createContextMenu() override;

private:
    void rearmUnblend();

    struct Dimming
    {
        bool on = false;
        float unblendSeconds = 2.0f;
        float level = 0.3f;
        QColor fontColour;
    };
    Dimming dimming_;
    bool textBlurOn_ = false;
    // A line break was typed: the paragraph the caret leaves is dimmed too.
    bool lineBreak_ = false;
};
