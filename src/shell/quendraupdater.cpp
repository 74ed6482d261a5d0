/*
 * Shows an update offer in a dialog whose form is loaded at construction and whose buttons and
 * checkbox are wired to this object's slots. launchUpdaterWithAppDic fills in the app name and
 * both versions from a map, then showme sets every text through a string table picked once for the
 * current language code. Download closes the dialog and opens a server URL only when the available
 * version is valid and a server URL is found for its file path. Later only closes the dialog. The
 * checkbox writes its state straight to the user defaults.
 */
#include "shell/quendraupdater.h"

#include "platform/log.h"
#include "platform/userdefaults.h"
#include "platform/workspace.h"
#include "shared/quendra_links.h"
#include "shell/quendraupdatercheck.h"

#include "ui_quendraupdater.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace {
// The one defaults key that updateTexts reads into the checkbox and checkbox_autoSearchForUpdates
// writes back.
QString autocheckKey()
{
    return QString::fromLatin1(QuendraUpdaterCheck::QUENDRA_UPDATER_AUTOCHECK);
}
} // namespace

// The language code is taken before the string table, because the table is looked up from it.
// Every later call to localized uses that table.
QuendraUpdater::QuendraUpdater(QObject *parent)
    : QObject(parent), window_(std::make_unique<QDialog>()),
      form_(std::make_unique<Ui::QuendraUpdater>()),
      langCode_(QuendraUpdaterCheck::currentLangCode()),
      stringTable_(QuendraUpdaterCheck::stringTableForLangCode(langCode_))
{
    form_->setupUi(window_.get());
    connect(form_->button_download, &QPushButton::clicked, this,
            &QuendraUpdater::buttonAction_downloadUpdate);
    connect(form_->button_later, &QPushButton::clicked, this,
            &QuendraUpdater::buttonAction_laterRemindAgain);
    connect(form_->button_releasenotes, &QPushButton::clicked, this,
            &QuendraUpdater::showReleaseNotes);
    connect(form_->checkbox_doNotCheckAutomatically, &QCheckBox::clicked, this,
            &QuendraUpdater::checkbox_autoSearchForUpdates);
}

QuendraUpdater::~QuendraUpdater() = default;

// A key missing from the map gives an empty string. The dialog is owned through a unique_ptr
// member, so the caller must keep the returned updater alive for as long as the dialog should stay
// open.
std::unique_ptr<QuendraUpdater> QuendraUpdater::launchUpdaterWithAppDic(const QVariantMap &dic)
{
    auto updater = std::make_unique<QuendraUpdater>();
    updater->appName_ = dic.value(QString::fromLatin1(QuendraUpdaterCheck::AppName)).toString();
    updater->currentVersion_ =
        dic.value(QString::fromLatin1(QuendraUpdaterCheck::CurrentVersion)).toString();
    updater->availableVersion_ =
        dic.value(QString::fromLatin1(QuendraUpdaterCheck::AvailableVersion)).toString();
    // Must come after the three fields are set, because updateTexts builds the title and message
    // from them.
    updater->showme();
    return updater;
}

void QuendraUpdater::showme()
{
    updateTexts();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QuendraUpdater::updateTexts()
{
    form_->textField_Title->setText(
        localized(QStringLiteral("QuendraUpdate_GREETTITLE")).arg(appName_));

    QCheckBox *checkbox = form_->checkbox_doNotCheckAutomatically;
    checkbox->setText(localized(QStringLiteral("QuendraUpdate_CHECKBOX_AUTOCHECK")));
    // Reread from the defaults on each showme, so the box shows whatever was stored last.
    checkbox->setChecked(UserDefaults::standard().boolForKey(autocheckKey()));

    form_->button_download->setText(localized(QStringLiteral("QuendraUpdate_BUTTON_DOWNLOAD")));
    form_->button_later->setText(localized(QStringLiteral("QuendraUpdate_BUTTON_LATER")));
    form_->button_releasenotes->setText(localized(QStringLiteral("QuendraUpdate_BUTTON_RN")));
    // A build without a release-notes page offers no button that would open nothing.
    form_->button_releasenotes->setVisible(
        Quendra_Links::isLinkActionAvailable(Quendra_Links::LinkAction::ReleaseNotes));

    // Both versions in one pass, so that a "%" sign in the first is never read as a
    // place for the second.
    form_->textField_GreetMessage->setText(localized(QStringLiteral("QuendraUpdate_GREETMESSAGE"))
                                               .arg(availableVersion_, currentVersion_));

    // Not localized: the title is always "Updates" after the app name.
    window_->setWindowTitle(QStringLiteral("%1 Updates").arg(appName_));
}

void QuendraUpdater::buttonAction_downloadUpdate()
{
    // Closes first, so the dialog goes away even when one of the checks below opens nothing.
    window_->close();
    // Checked before building the path, so a bad version string never reaches the download path or
    // the URL.
    if (!QuendraUpdaterCheck::isValidVersion(availableVersion_)) {
        Log::message(QStringLiteral("Not opening the download: \"%1\" is no version number")
                         .arg(availableVersion_));
        return;
    }
    const std::optional<QUrl> url = QuendraUpdaterCheck::serverUrlForPath(
        QuendraUpdaterCheck::downloadFilePath(appName_, availableVersion_));
    if (!url) {
        Log::message(QStringLiteral("Not opening the download: no download server is configured"));
        return;
    }
    Workspace::shared().openUrl(*url);
}

void QuendraUpdater::buttonAction_laterRemindAgain()
{
    window_->close();
}

void QuendraUpdater::showReleaseNotes()
{
    // A local links object made for this one call.
    Quendra_Links links;
    links.releaseNotes_link();
}

void QuendraUpdater::checkbox_autoSearchForUpdates()
{
    // Stores the checked state exactly as shown, with no inversion, under the key that updateTexts
    // reads back.
    UserDefaults::standard().setBool(form_->checkbox_doNotCheckAutomatically->isChecked(),
                                     autocheckKey());
}

QLabel *QuendraUpdater::textField_Title() const
{
    return form_->textField_Title;
}
QLabel *QuendraUpdater::textField_GreetMessage() const
{
    return form_->textField_GreetMessage;
}
QCheckBox *QuendraUpdater::checkbox_doNotCheckAutomatically() const
{
    return form_->checkbox_doNotCheckAutomatically;
}
QPushButton *QuendraUpdater::button_releasenotes() const
{
    return form_->button_releasenotes;
}
QPushButton *QuendraUpdater::button_later() const
{
    return form_->button_later;
}
QPushButton *QuendraUpdater::button_download() const
{
    return form_->button_download;
}

// Every dialog text is looked up by key in the table chosen at construction.
QString QuendraUpdater::localized(const QString &key) const
{
    return QuendraUpdaterCheck::localizedText(stringTable_, key);
}
