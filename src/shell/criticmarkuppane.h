#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class UserDefaults;
namespace Ui {
class CriticMarkupPane;
}

// The CriticMarkup pane of the preferences: the four CSS texts the conversion puts
// on marked text, and a reset. Being made seeds the four settings when none has a
// value, so conversions find them from then on.
class CriticMarkupPane : public QObject
{
    Q_OBJECT

public:
    explicit CriticMarkupPane(QObject *parent = nullptr);
    CriticMarkupPane(UserDefaults &defaults, QObject *parent = nullptr);
    ~CriticMarkupPane() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }
    // The field editing `key` (one of CriticMarkupStyles::keys()); null for others.
    QLineEdit *fieldForKey(const QString &key) const;

public Q_SLOTS:
    // Writes the four default texts and shows them.
    void resetStyles();

private:
    void setUp();
    void showStyles();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::CriticMarkupPane> form_;
    QPointer<QWidget> preferenceView_;
};
