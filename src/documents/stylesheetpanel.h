#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class StyleSheetController;
class QListWidget;
class QPushButton;

namespace Ui {
class StyleSheetPanel;
}

// The style panel, the form "cssstylepanel.ui": the list of preview style sheets
// with its add, remove and restore buttons. Everything it does, it asks its
// StyleSheetController to do; it only shows the controller's list and selection.
class StyleSheetPanel : public QWidget
{
    Q_OBJECT

public:
    // Shows the sheets of `styleFolder` (the support folder's "BuiltInStyleSheets" when empty).
    explicit StyleSheetPanel(const QString &styleFolder = QString(), QWidget *parent = nullptr);
    ~StyleSheetPanel() override;

    StyleSheetController *controller() const { return controller_; }

    // The form's controls.
    struct Outlets
    {
        QListWidget *cssStyleTable = nullptr;
        QPushButton *button_addNewCSSStyle = nullptr;
        QPushButton *button_removeCSSStyle = nullptr;
        QPushButton *button_resetCSSStyles = nullptr;
    };
    // For tests only: the pane's controls.
    const Outlets &outletsForTesting() const { return outlets_; }

private:
    void showItems();
    // The open dialog behind the controller's file chooser, window-modal on this
    // panel's window.
    QStringList chooseStyleFiles(const QString &title, const QString &message);

    std::unique_ptr<Ui::StyleSheetPanel> form_;
    Outlets outlets_;
    QPointer<StyleSheetController> controller_;
};
