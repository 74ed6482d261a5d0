#pragma once

#include <QObject>

// The editor settings as a whole (EditorSettingKeys): whoever writes some of them
// (the preference panes, an editor's typing toggle) says which group changed, and
// every editor re-runs the matching set-up step.
class EditorSettings : public QObject
{
    Q_OBJECT

public:
    enum class Change {
        Layout, // font, spacing, insets, width
        FontColour,
        BackgroundColour,
        SelectionColour,
        Caret,
        IBeam,
        Typography, // typing options: substitutions, spelling, pairing
    };

    static EditorSettings &shared();

    // Emits the signal of `change`.
    void announce(Change change);

    // How many connections a signal has (SIGNAL(layoutChanged()), ...): an editor
    // connects once and lets go when it ends.
    using QObject::receivers;

Q_SIGNALS:
    void layoutChanged();
    void fontColourChanged();
    void backgroundColourChanged();
    void selectionColourChanged();
    void caretChanged();
    void iBeamChanged();
    void typographyChanged();

private:
    EditorSettings() = default;
};
