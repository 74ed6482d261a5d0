/*
 * Turns notifications and shared-object signals into one ordered list of Entry values that tests
 * can count or inspect. The constructor connects every source at once. Each Entry fills only the
 * fields its source supplies. Signal connections use owner_ as their context, so Qt drops them
 * when the log is destroyed; the notification observer is registered with the same object.
 */
#pragma once

#include "documents/stylesheetchoice.h"
#include "editor/batchreplacerulechanges.h"
#include "editor/editorsettings.h"
#include "library/librarysettings.h"
#include "library/notebooks/notebooklistchanges.h"
#include "platform/notificationcenter.h"
#include "shared/helprequest.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <vector>

// Records, in order, every notification posted and every announcement of the editor
// settings, the batch-replace rules, the library settings, the notebook list, the
// style-sheet choice and the help request while it lives. A signal is recorded under
// "Class::signal"; a help request with its page.
class AnnouncementLog
{
public:
    // One recorded event. name is the notification name or "Class::signal"; object is the poster
    // or the signal's QObject argument; userInfo is set only for notifications and page only for
    // help requests.
    struct Entry
    {
        QString name;
        QObject *object = nullptr;
        QVariantMap userInfo;
        QString page;
    };

    AnnouncementLog()
    {
        NotificationCenter::defaultCenter().addObserver(
            &owner_, QString(), [this](const Notification &n) {
                // A notification keeps its name, object and user info; page stays empty.
                posted.push_back({n.name, n.object, n.userInfo, {}});
            });
        const EditorSettings *editors = &EditorSettings::shared();
        record(editors, &EditorSettings::layoutChanged, "EditorSettings::layoutChanged");
        record(editors, &EditorSettings::fontColourChanged, "EditorSettings::fontColourChanged");
        record(editors, &EditorSettings::backgroundColourChanged,
               "EditorSettings::backgroundColourChanged");
        record(editors, &EditorSettings::selectionColourChanged,
               "EditorSettings::selectionColourChanged");
        record(editors, &EditorSettings::caretChanged, "EditorSettings::caretChanged");
        record(editors, &EditorSettings::iBeamChanged, "EditorSettings::iBeamChanged");
        record(editors, &EditorSettings::typographyChanged, "EditorSettings::typographyChanged");
        const BatchReplaceRuleChanges *rules = &BatchReplaceRuleChanges::shared();
        record(rules, &BatchReplaceRuleChanges::storedByPreferences,
               "BatchReplaceRuleChanges::storedByPreferences");
        record(rules, &BatchReplaceRuleChanges::addedByPanel,
               "BatchReplaceRuleChanges::addedByPanel");
        const LibrarySettings *library = &LibrarySettings::shared();
        record(library, &LibrarySettings::notesListingChanged,
               "LibrarySettings::notesListingChanged");
        record(library, &LibrarySettings::notebooksListingChanged,
               "LibrarySettings::notebooksListingChanged");
        record(library, &LibrarySettings::sidebarChanged, "LibrarySettings::sidebarChanged");
        record(library, &LibrarySettings::editInApplicationChanged,
               "LibrarySettings::editInApplicationChanged");
        const NotebookListChanges *notebooks = &NotebookListChanges::shared();
        // Signals that carry the QObject behind the change are connected directly, so that object
        // is kept in the entry; record() covers only signals without arguments.
        QObject::connect(notebooks, &NotebookListChanges::updated, &owner_, [this](QObject *by) {
            posted.push_back({QStringLiteral("NotebookListChanges::updated"), by, {}, {}});
        });
        QObject::connect(
            notebooks, &NotebookListChanges::orderUpdated, &owner_, [this](QObject *by) {
                posted.push_back({QStringLiteral("NotebookListChanges::orderUpdated"), by, {}, {}});
            });
        QObject::connect(
            &StyleSheetChoice::shared(), &StyleSheetChoice::changed, &owner_, [this](QObject *by) {
                posted.push_back({QStringLiteral("StyleSheetChoice::changed"), by, {}, {}});
            });
        QObject::connect(
            &HelpRequest::shared(), &HelpRequest::pageAsked, &owner_, [this](const QString &page) {
                posted.push_back({QStringLiteral("HelpRequest::pageAsked"), nullptr, {}, page});
            });
    }

    // Counts entries whose name matches exactly; for example, after two help requests
    // count("HelpRequest::pageAsked") gives 2.
    int count(const char *name) const
    {
        return int(std::count_if(posted.begin(), posted.end(),
                                 [name](const Entry &e) { return e.name == QLatin1String(name); }));
    }

    // Public so tests can read or clear it; entries are appended in the order the events arrive.
    std::vector<Entry> posted;

private:
    // Connects a no-argument signal to a lambda that appends an entry with the given name. Only
    // the pointer is captured and converted when the signal fires, so name must outlive the log.
    template <typename Sender>
    void record(const Sender *sender, void (Sender::*signal)(), const char *name)
    {
        QObject::connect(sender, signal, &owner_, [this, name] {
            posted.push_back({QString::fromLatin1(name), nullptr, {}, {}});
        });
    }

    // Context for every signal connection. As the last member it is destroyed first, which
    // disconnects the lambdas before posted goes away.
    QObject owner_;
};
