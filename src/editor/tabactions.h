#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class UserDefaults;

// The tab actions (snippets): a name without spaces → the text it stands for, in an
// XML property list. "{*}" in a text marks where the caret goes.
class TabActions
{
public:
    static constexpr const char *useExternalFileKey = "TabActionUseExternalFile";
    static constexpr const char *externalFilePathKey = "TabActionExternFilePath";
    static constexpr const char *externalFileBookmarkKey = "TabActionExternFilePathSecScope";

    // "tabactions.plist" in the support folder, or the user's own file when the
    // settings say so; null when the user's file cannot be reached (no bookmark).
    static QString tabActionFilePath();
    static QString tabActionFilePath(const UserDefaults &defaults);
    // The file read afresh: empty when it is missing, unreadable or not a dictionary
    // (entries whose text is not a string are left out).
    static QVariantMap availableTabActions();
    static QVariantMap readTabActions(const QString &path);
    // For the tab-action editor, which writes the file back: all of it or nothing. A
    // missing file is an empty list; a file that is not a dictionary of texts is
    // refused (std::nullopt, the reason in `error`), so that saving never drops what
    // it could not show.
    static std::optional<QVariantMap> readTabActionFile(const QString &path, QString *error);
    // Written atomically, as an XML property list.
    static bool writeTabActions(const QVariantMap &actions, const QString &path,
                                QString *error = nullptr);
};
