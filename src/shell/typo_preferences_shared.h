#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class Typo_Preferences_Shared;
}
class UserDefaults;

// The typography pane: spelling, substitutions and typing automation.
class Typo_Preferences_Shared : public QObject
{
    Q_OBJECT

public:
    explicit Typo_Preferences_Shared(QObject *parent = nullptr);
    Typo_Preferences_Shared(UserDefaults &defaults, QObject *parent = nullptr);
    ~Typo_Preferences_Shared() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }

public Q_SLOTS:
    void updateEditor();
    void typography_Changes();
    void showSpellingSuggestionHelp();

private:
    void awakeFromNib();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::Typo_Preferences_Shared> form_;
    QPointer<QWidget> preferenceView_;
};
