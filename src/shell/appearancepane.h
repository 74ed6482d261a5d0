#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class AppearancePane;
}
class UserDefaults;

// The look-and-feel pane: the note list's and the quick-note list's rows, the window.
class AppearancePane : public QObject
{
    Q_OBJECT

public:
    explicit AppearancePane(QObject *parent = nullptr);
    AppearancePane(UserDefaults &defaults, QObject *parent = nullptr);
    ~AppearancePane() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }

public Q_SLOTS:
    void updateEntryListing();
    void updateStrandsListing();
    void setupSidebarAction();

private:
    void setUp();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::AppearancePane> form_;
    QPointer<QWidget> preferenceView_;
};
