#pragma once

#include <QObject>

// The style sheet the preview uses (the setting SelectedCSSStyle). Every style-sheet
// list edits the choice through its own StyleSheetController; after each change of
// the chosen sheet it says so here, with itself as `by`, and every preview renders
// again with the new sheet.
class StyleSheetChoice : public QObject
{
    Q_OBJECT

public:
    static StyleSheetChoice &shared();

    // Emits changed.
    void announce(QObject *by);

    // How many connections a signal has (SIGNAL(changed(QObject*))).
    using QObject::receivers;

Q_SIGNALS:
    void changed(QObject *by);

private:
    StyleSheetChoice() = default;
};
