#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class TypographyPane;
}
class UserDefaults;

// The typography pane: spelling, substitutions and typing automation.
class TypographyPane : public QObject
{
    Q_OBJECT

public:
    explicit TypographyPane(QObject *parent = nullptr);
    TypographyPane(UserDefaults &defaults, QObject *parent = nullptr);
    ~TypographyPane() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }

public Q_SLOTS:
    void updateEditor();
    void typography_Changes();
    void showSpellingSuggestionHelp();

private:
    void setUp();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::TypographyPane> form_;
    QPointer<QWidget> preferenceView_;
};
