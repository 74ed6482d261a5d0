#include "documents/stylesheetcontroller.h"

#include "documents/builtinstylesheets.h"
#include "documents/stylesheetchoice.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "shared/window/alerthelper.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

} // namespace

QString StyleSheetController::defaultStyleFolder()
{
    return AppSupportFilePaths::appSupportFilePath() + QStringLiteral("/CSSStyles");
}

StyleSheetController::StyleSheetController(const QString &styleFolder, QObject *parent)
    : QObject(parent), styleFolder_(styleFolder.isEmpty() ? defaultStyleFolder() : styleFolder)
{
}

StyleSheetController::~StyleSheetController() = default;

void StyleSheetController::setUp()
{
    loadItems();
}

void StyleSheetController::loadItems()
{
    QStringList items = FileManager::contentsOfDirectory(styleFolder_);
    // The listing comes sorted by code point, so names equal but for case keep a
    // fixed order among themselves.
    std::stable_sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    displayItems_ = items;

    const int previousRow = selectedRow_;
    if (displayItems_.isEmpty()) {
        selectedRow_ = -1;
        Q_EMIT itemsReloaded();
        return;
    }
    const std::optional<QString> chosen =
        UserDefaults::standard().optionalString(QString::fromLatin1(SelectedCSSStyle));
    const int found = chosen ? int(displayItems_.indexOf(*chosen)) : -1;
    selectedRow_ = std::max(found, 0);
    Q_EMIT itemsReloaded();

    // A reload that moves the selection counts as a new choice. So does one that
    // keeps the row while the chosen sheet is gone from under it (removed, say):
    // the setting must never go on naming a file that the list no longer shows.
    if (selectedRow_ != previousRow || found < 0)
        tableViewSelectionDidChange(selectedRow_);
}

void StyleSheetController::tableViewSelectionDidChange(int row)
{
    if (displayItems_.isEmpty())
        return;
    const int chosenRow = (row >= 0 && row < displayItems_.size()) ? row : 0;
    selectedRow_ = chosenRow;
    // The view asked for no row or a row outside the list: it must show row 0.
    if (chosenRow != row)
        Q_EMIT itemsReloaded();
    UserDefaults::standard().setString(displayItems_.at(chosenRow),
                                       QString::fromLatin1(SelectedCSSStyle));
    StyleSheetChoice::shared().announce(this);
}

void StyleSheetController::addNewCSSStyle()
{
    if (!chooser_)
        return;
    const QStringList chosen =
        chooser_(localized("CSSSTYLE_COPY_TITLE"), localized("CSSSTYLE_COPY_MESSAGE"));
    if (chosen.isEmpty())
        return;
    ensureFolder();
    for (const QString &source : chosen) {
        const QString name = QFileInfo(source).fileName();
        if (!name.isEmpty())
            copyIntoFolder(source, name);
    }
    loadItems();
}

void StyleSheetController::removeCSSStyle()
{
    if (selectedRow_ < 0 || selectedRow_ >= displayItems_.size())
        return;
    QString error;
    if (!FileManager::removeItem(styleFolder_ + QLatin1Char('/') + displayItems_.at(selectedRow_),
                                 &error))
        Log::message(QStringLiteral("ERROR: %1").arg(error));
    loadItems();
}

void StyleSheetController::resetCSSStyles()
{
    const AlertButtonReturn answer = AlertHelper::warningWithTitle(
        localized("CSS_STYLES_RESET_TITLE"), localized("CSS_STYLES_RESET_MESSAGE"),
        localized("CSS_STYLES_RESET_OK_BUTTON"), localized("CSS_STYLES_CANCEL_BUTTON"));
    if (answer != AlertFirstButtonReturn)
        return;

    for (const QString &name : FileManager::contentsOfDirectory(styleFolder_)) {
        QString error;
        if (!FileManager::removeItem(styleFolder_ + QLatin1Char('/') + name, &error))
            Log::message(QStringLiteral("ERROR: %1").arg(error));
    }
    // A folder that went missing is made again, or the built-in set had nowhere to go.
    ensureFolder();
    for (const QString &name : BuiltInStyleSheets::availableStylesNames()) {
        const QString source = BuiltInStyleSheets::bundlePathForStyle(name);
        if (!source.isEmpty())
            copyIntoFolder(source, QFileInfo(source).fileName());
    }
    loadItems();
}

bool StyleSheetController::copyIntoFolder(const QString &source, const QString &name) const
{
    const QString target = styleFolder_ + QLatin1Char('/') + name;
    QString error;
    if (!FileManager::copyItem(source, target, &error)) {
        Log::message(QStringLiteral("ERROR: %1").arg(error));
        return false;
    }
    // Bundled sheets may be installed read-only; the copy is the user's to edit.
    // A link is left alone: changing its mode would change the file it points to.
    const QFileInfo copied(target);
    if (copied.isFile() && !copied.isSymLink())
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                          QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

bool StyleSheetController::ensureFolder() const
{
    if (QFileInfo(styleFolder_).isDir())
        return true;
    QString error;
    if (FileManager::createDirectory(styleFolder_, &error))
        return true;
    Log::message(QStringLiteral("ERROR: %1").arg(error));
    return false;
}
