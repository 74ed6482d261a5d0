/*
 * Builds and runs the dialog that offers a newer version. The constructor loads the designer form
 * into a QDialog it owns, picks a string table from the current language, and connects the three
 * buttons and the check box to the slots. launchUpdaterWithAppDic copies the app name and both
 * versions out of the map, then showme fills every text through updateTexts before showing the
 * window, so the fields must be set before the texts are filled. The download slot closes the
 * window first and opens the browser only when the version and the server address both pass; the
 * check box writes straight to the user defaults under UpdateChecker's auto-check key.
 */
#include "shell/updatewindow.h"

#include "platform/log.h"
#include "platform/userdefaults.h"
#include "shared/window/weblinks.h"
#include "shell/updatechecker.h"

#include "ui_updatewindow.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace {
// Built on each call from UpdateChecker's Latin-1 constant, so the read in updateTexts and the
// write in checkbox_autoSearchForUpdates always use the same key string.
QString autocheckKey()
{
    return QString::fromLatin1(UpdateChecker::autoCheckKey);
}
} // namespace

// langCode_ has to be set before stringTable_, which is derived from it; this works because
// langCode_ is declared first in the class. The QDialog has no Qt parent and is owned only by
// window_, so it lives exactly as long as this object.
UpdateWindow::UpdateWindow(QObject *parent)
    : QObject(parent), window_(std::make_unique<QDialog>()),
      form_(std::make_unique<Ui::UpdateWindow>()), langCode_(UpdateChecker::currentLangCode()),
      stringTable_(UpdateChecker::stringTableForLangCode(langCode_))
{
    // setupUi has to run before the connects, because the form's widget pointers only exist after
    // it has built them.
    form_->setupUi(window_.get());
    connect(form_->button_download, &QPushButton::clicked, this, &UpdateWindow::downloadUpdate);
    connect(form_->button_later, &QPushButton::clicked, this, &UpdateWindow::remindLater);
    connect(form_->button_releasenotes, &QPushButton::clicked, this,
            &UpdateWindow::showReleaseNotes);
    connect(form_->checkbox_doNotCheckAutomatically, &QCheckBox::clicked, this,
            &UpdateWindow::checkbox_autoSearchForUpdates);
}

UpdateWindow::~UpdateWindow() = default;

// A key missing from the map gives an empty string through QVariant::toString, which
// downloadUpdate later refuses as no version number. The window is already showing when the caller
// gets it, and dropping the returned pointer destroys the dialog with it.
std::unique_ptr<UpdateWindow> UpdateWindow::launchUpdaterWithAppDic(const QVariantMap &dic)
{
    auto updater = std::make_unique<UpdateWindow>();
    updater->appName_ = dic.value(QString::fromLatin1(UpdateChecker::AppName)).toString();
    updater->currentVersion_ =
        dic.value(QString::fromLatin1(UpdateChecker::CurrentVersion)).toString();
    updater->availableVersion_ =
        dic.value(QString::fromLatin1(UpdateChecker::AvailableVersion)).toString();
    updater->showme();
    return updater;
}

void UpdateWindow::showme()
{
    // The texts are refilled on every show, so the check box shows the stored setting as it is
    // now, not as it was when the window was built.
    updateTexts();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void UpdateWindow::updateTexts()
{
    // The title text holds %1, which takes the app name.
    form_->textField_Title->setText(
        localized(QStringLiteral("QuendraUpdate_GREETTITLE")).arg(appName_));

    QCheckBox *checkbox = form_->checkbox_doNotCheckAutomatically;
    checkbox->setText(localized(QStringLiteral("QuendraUpdate_CHECKBOX_AUTOCHECK")));
    // The stored boolean is shown as it is: a true value under the key checks the box.
    checkbox->setChecked(UserDefaults::standard().boolForKey(autocheckKey()));

    form_->button_download->setText(localized(QStringLiteral("QuendraUpdate_BUTTON_DOWNLOAD")));
    form_->button_later->setText(localized(QStringLiteral("QuendraUpdate_BUTTON_LATER")));
    form_->button_releasenotes->setText(localized(QStringLiteral("QuendraUpdate_BUTTON_RN")));
    // A build without a release-notes page offers no button that would open nothing.
    form_->button_releasenotes->setVisible(
        WebLinks::isLinkActionAvailable(WebLinks::LinkAction::ReleaseNotes));

    // Both versions in one pass, so that a "%" sign in the first is never read as a
    // place for the second.
    form_->textField_GreetMessage->setText(localized(QStringLiteral("QuendraUpdate_GREETMESSAGE"))
                                               .arg(availableVersion_, currentVersion_));

    // Example: appName_ "Notes" gives the title "Notes Updates".
    window_->setWindowTitle(QStringLiteral("%1 Updates").arg(appName_));
}

void UpdateWindow::downloadUpdate()
{
    // The window closes before the checks, so a refused download still dismisses it, and the
    // reason goes only to the log.
    window_->close();
    if (!UpdateChecker::isValidVersion(availableVersion_)) {
        Log::message(QStringLiteral("Not opening the download: \"%1\" is no version number")
                         .arg(availableVersion_));
        return;
    }
    // The path is built only after the version has passed the check; serverUrlForPath gives no
    // value when no download server is configured.
    const std::optional<QUrl> url = UpdateChecker::serverUrlForPath(
        UpdateChecker::downloadFilePath(appName_, availableVersion_));
    if (!url) {
        Log::message(QStringLiteral("Not opening the download: no download server is configured"));
        return;
    }
    WebLinks::openAddress(*url);
}

void UpdateWindow::remindLater()
{
    window_->close();
}

void UpdateWindow::showReleaseNotes()
{
    WebLinks links;
    links.releaseNotes_link();
}

void UpdateWindow::checkbox_autoSearchForUpdates()
{
    // clicked is emitted only for a user's click, not for the setChecked in updateTexts, so
    // filling the texts never writes the setting back.
    UserDefaults::standard().setBool(form_->checkbox_doNotCheckAutomatically->isChecked(),
                                     autocheckKey());
}

QLabel *UpdateWindow::textField_Title() const
{
    return form_->textField_Title;
}
QLabel *UpdateWindow::textField_GreetMessage() const
{
    return form_->textField_GreetMessage;
}
QCheckBox *UpdateWindow::checkbox_doNotCheckAutomatically() const
{
    return form_->checkbox_doNotCheckAutomatically;
}
QPushButton *UpdateWindow::button_releasenotes() const
{
    return form_->button_releasenotes;
}
QPushButton *UpdateWindow::button_later() const
{
    return form_->button_later;
}
QPushButton *UpdateWindow::button_download() const
{
    return form_->button_download;
}

// Every visible text goes through here and is looked up in the table chosen once at construction;
// a change of language takes effect only in a new window.
QString UpdateWindow::localized(const QString &key) const
{
    return UpdateChecker::localizedText(stringTable_, key);
}
