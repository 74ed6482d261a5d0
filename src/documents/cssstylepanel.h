#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class CSSStykeController;
class QListWidget;
class QPushButton;

namespace Ui {
class CSSStylePanel;
}

// The style panel, the form "cssstylepanel.ui": the list of preview style sheets
// with its add, remove and restore buttons. Everything it does, it asks its
// CSSStykeController to do; it only shows the controller's list and selection.
class CSSStylePanel : public QWidget
{
    Q_OBJECT

public:
    // Shows the sheets of `styleFolder` (the support folder's "CSSStyles" when empty).
    explicit CSSStylePanel(const QString &styleFolder = QString(), QWidget *parent = nullptr);
    ~CSSStylePanel() override;

    CSSStykeController *controller() const { return controller_; }

    // The form's controls.
    struct Outlets
    {
        QListWidget *cssStyleTable = nullptr;
        QPushButton *button_addNewCSSStyle = nullptr;
        QPushButton *button_removeCSSStyle = nullptr;
        QPushButton *button_resetCSSStyles = nullptr;
    };
    const Outlets &outlets() const { return outlets_; }

private:
    void showItems();
    // The open dialog behind the controller's file chooser, window-modal on this
    // panel's window.
    QStringList chooseStyleFiles(const QString &title, const QString &message);

    std::unique_ptr<Ui::CSSStylePanel> form_;
    Outlets outlets_;
    QPointer<CSSStykeController> controller_;
};
