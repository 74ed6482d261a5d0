#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class Editor_Preferences_Shared;
}
class UserDefaults;

// The editor pane: font, spacing, insets, colours, caret and I-beam, and a reset.
class Editor_Preferences_Shared : public QObject
{
    Q_OBJECT

public:
    explicit Editor_Preferences_Shared(QObject *parent = nullptr);
    Editor_Preferences_Shared(UserDefaults &defaults, QObject *parent = nullptr);
    ~Editor_Preferences_Shared() override;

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
    void highlightLineSetup();

private:
    void awakeFromNib();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::Editor_Preferences_Shared> form_;
    QPointer<QWidget> preferenceView_;
};
