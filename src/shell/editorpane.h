#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class EditorPane;
}
class UserDefaults;

// The editor pane: font, spacing, insets, colours, caret and I-beam, and a reset.
class EditorPane : public QObject
{
    Q_OBJECT

public:
    explicit EditorPane(QObject *parent = nullptr);
    EditorPane(UserDefaults &defaults, QObject *parent = nullptr);
    ~EditorPane() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }

public Q_SLOTS:
    // Puts the editor settings back to their fall-backs and tells the editors.
    void resetTextviewSettings();
    void updateEditor();
    void updateEditorTextColor();
    void updateEditorBackgroundColor();
    void updateEditorSelectedColor();
    void cursor_Changes();
    void ibeam_changes();

private:
    void setUp();
    void nameTheDrawnFont();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::EditorPane> form_;
    QPointer<QWidget> preferenceView_;
};
