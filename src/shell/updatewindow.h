#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

namespace Ui {
class UpdateWindow;
}

// The window that offers a newer version: what is new, a button that opens the
// download in the browser, one that closes the window for now, the release notes,
// and the automatic-check switch. Texts come from the Updater_EN/_DE tables
// and are shown as plain text. The versions it is given have been checked to be
// version numbers (UpdateChecker::isValidVersion).
class UpdateWindow : public QObject
{
    Q_OBJECT

public:
    explicit UpdateWindow(QObject *parent = nullptr);
    ~UpdateWindow() override;

    // A window for the record (AppName, CurrentVersion, AvailableVersion), shown.
    static std::unique_ptr<UpdateWindow> launchUpdaterWithAppDic(const QVariantMap &dic);

    // Fills the window's texts and shows it.
    void showme();
    void updateTexts();

    QDialog *window() const { return window_.get(); }
    QLabel *textField_Title() const;
    QLabel *textField_GreetMessage() const;
    QCheckBox *checkbox_doNotCheckAutomatically() const;
    QPushButton *button_releasenotes() const;
    QPushButton *button_later() const;
    QPushButton *button_download() const;

    QString appName() const { return appName_; }
    QString currentVersion() const { return currentVersion_; }
    QString langCode() const { return langCode_; }
    QString stringTable() const { return stringTable_; }

    // ---- For tests only: nothing in the program calls these ----
    QString availableVersion() const { return availableVersion_; }

public Q_SLOTS:
    // Closes the window and opens the download address in the browser.
    void downloadUpdate();
    // Closes the window; nothing is stored.
    void remindLater();
    void showReleaseNotes();
    // Stores the check box's state in autoCheckKey.
    void checkbox_autoSearchForUpdates();

private:
    QString localized(const QString &key) const;

    std::unique_ptr<QDialog> window_;
    std::unique_ptr<Ui::UpdateWindow> form_;
    QString appName_;
    QString currentVersion_;
    QString availableVersion_;
    QString langCode_;
    QString stringTable_;
};
