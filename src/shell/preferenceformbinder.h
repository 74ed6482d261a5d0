#pragma once

#include "shell/preferencebindings.h"

#include <QObject>

class QWidget;
class UserDefaults;

// Ties the controls of a pane's form to their settings as PreferenceBindings lists
// them: each control shows its setting (also after someone else changed it), and a
// change by the user writes the setting and then runs the pane's action slot.
class PreferenceFormBinder
{
public:
    // Binds every listed control found in `form`. Answers the names of listed
    // controls the form lacks (none, for a form that matches its table).
    static QStringList bind(PreferenceBindings::Pane pane, QWidget *form, QObject *paneObject,
                            UserDefaults &defaults);
    // Shows the settings in the controls again, without writing anything.
    static void refresh(PreferenceBindings::Pane pane, QWidget *form, UserDefaults &defaults);
    // Gives the form's labels, check boxes, buttons and group boxes the texts of
    // `table` under their object names, and fills each empty pop-up with the texts
    // under "<name>_0", "<name>_1", ... as far as they go.
    static void localize(QWidget *form, const QString &table);
    // Tells whom `action` of `pane` tells (PreferenceBindings::notices); false for an
    // action without a notice.
    static bool announce(PreferenceBindings::Pane pane, const char *action);
};
