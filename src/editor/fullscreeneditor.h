#pragma once

#include "editor/noteeditor.h"

// The editor of the full-screen writing mode: the application editor with three
// differences. It reads its appearance and typing options from settings of its own
// (FullScreenEditorSettings), seeded from the main editor's; it reports its text to
// the main window through SyncFULLScreenText instead of asking for a save; and its
// paragraph dimming can be switched on. It observes no notification: the mode's
// settings panel tells it which part of its set-up to apply again.
class FullScreenEditor : public NoteEditor
{
    Q_OBJECT

public:
    static constexpr int syncDelayMs = 500;

    explicit FullScreenEditor(QWidget *parent = nullptr);
    ~FullScreenEditor() override;

    // Registers the full-screen fall-backs from the main editor's settings and sets
    // the view up from them; no observers, no delayed layout.
    void setUp() override;

    // Re-arms the sync: one SyncFULLScreenText, syncDelayMs after the last report.
    void postTextChangedNotice() override;
    void synchronizeTexts();
    // Drops a sync still to come (the text went back to the main window already).
    void cancelPendingSync();
    bool syncPending() const;

    // The background, then the whole layout again.
    void setTextviewBackgroundColor() override;
    // Flips the full-screen setting and nothing else: no notification, and the main
    // editor's setting stays as it is.
    void setupNewTypoPrefForKey(const QString &key) override;
    void setupHighlightLineProperties() override;

protected:
    QString settingKey(const char *editorKey) const override;
    bool hasLineNumberRuler() const override { return false; }
    QMenu *createContextMenu() override;
};
