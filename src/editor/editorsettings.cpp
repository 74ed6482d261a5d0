/*
 * Keeps one process-wide object whose signals tell the editors which group of editor settings
 * changed; announce maps each Change to its own signal.
 */
#include "editor/editorsettings.h"

EditorSettings &EditorSettings::shared()
{
    // Constructed on the first call and shared by every later caller.
    static EditorSettings settings;
    return settings;
}

void EditorSettings::announce(Change change)
{
    switch (change) {
    case Change::Layout:
        Q_EMIT layoutChanged();
        return;
    case Change::FontColour:
        Q_EMIT fontColourChanged();
        return;
    case Change::BackgroundColour:
        Q_EMIT backgroundColourChanged();
        return;
    case Change::SelectionColour:
        Q_EMIT selectionColourChanged();
        return;
    case Change::Caret:
        Q_EMIT caretChanged();
        return;
    case Change::IBeam:
        Q_EMIT iBeamChanged();
        return;
    case Change::Typography:
        Q_EMIT typographyChanged();
        return;
    }
}
