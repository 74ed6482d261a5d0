#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class Appearance_Preferences_Shared;
}
class UserDefaults;

// The look-and-feel pane: the note list's and the quick-note list's rows, the window.
class Appearance_Preferences_Shared : public QObject
{
    Q_OBJECT

public:
    explicit Appearance_Preferences_Shared(QObject *parent = nullptr);
    Appearance_Preferences_Shared(UserDefaults &defaults, QObject *parent = nullptr);
    ~Appearance_Preferences_Shared() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }

public Q_SLOTS:
    void updateEntryListing();
    void updateStrandsListing();
    void setupSidebarAction();

private:
    void awakeFromNib();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::Appearance_Preferences_Shared> form_;
    QPointer<QWidget> preferenceView_;
};
