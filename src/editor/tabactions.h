#pragma once

#include <QString>
#include <QVariantMap>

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
    // The file read afresh: empty when it is missing, unreadable or not a dictionary
    // (entries whose text is not a string are left out).
    static QVariantMap availableTabActions();
    static QVariantMap readTabActions(const QString &path);
    // Written atomically, as an XML property list.
    static bool writeTabActions(const QVariantMap &actions, const QString &path);
};
