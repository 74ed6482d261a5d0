/*
 * Connects each control that PreferenceBindings lists for a pane to its setting in UserDefaults.
 * bind finds each control by object name in the form and connects the control's user-change signal
 * to a write followed by the pane's action slot. It then shows the stored value and observes the
 * key, so that changes made elsewhere reappear in the control. show and connectControl both
 * dispatch on Kind and leave alone a control whose widget class does not fit its kind; bind
 * reports such a control as missing. refresh reruns only show, localize fills texts and empty
 * pop-ups from a strings table, and announce passes a pane action's Notice on to the editors, the
 * library or the help window.
 */
#include "shell/preferenceformbinder.h"

#include "editor/editorsettings.h"
#include "library/librarysettings.h"
#include "platform/userdefaults.h"
#include "shared/helprequest.h"
#include "shared/window/archivedvalues.h"
#include "shell/colorwell.h"

#include "platform/stringstable.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QSpinBox>

namespace {

using Binding = PreferenceBindings::Binding;
using Kind = PreferenceBindings::Kind;

// Puts the stored value of binding.key into the control in the form its kind asks for. A control
// of another class than the kind expects is left as it is.
void show(QWidget *control, const Binding &binding, const UserDefaults &defaults)
{
    const QString key = QString::fromLatin1(binding.key);
    // Signals stay blocked until the function returns. Without this, a programmatic change such as
    // setValue on a spin box would emit valueChanged, write the value straight back and rerun the
    // pane action.
    const QSignalBlocker quiet(control);
    switch (binding.kind) {
    case Kind::Bool:
        if (auto *box = qobject_cast<QCheckBox *>(control))
            box->setChecked(defaults.boolForKey(key));
        break;
    case Kind::Index:
        if (auto *popup = qobject_cast<QComboBox *>(control)) {
            const qint64 index = defaults.integerForKey(key);
            // A stored index outside the items, for example 5 in a pop-up of three items or any
            // negative one, clears the selection with -1 instead of picking an item.
            popup->setCurrentIndex(index >= 0 && index < popup->count() ? int(index) : -1);
        }
        break;
    case Kind::Title:
    case Kind::TitleNumber:
        if (auto *popup = qobject_cast<QComboBox *>(control)) {
            // TitleNumber stores an integer, so a stored 12 is looked up as the item titled "12".
            const QString title = binding.kind == Kind::Title
                                      ? defaults.stringForKey(key)
                                      : QString::number(defaults.integerForKey(key));
            // With no exact match the index is -1, which leaves the pop-up with no selection.
            const int index = popup->findText(title, Qt::MatchExactly);
            popup->setCurrentIndex(index);
            // A size typed by hand is not in the list but still the setting.
            if (index < 0 && popup->isEditable())
                popup->setEditText(title);
        }
        break;
    case Kind::Number:
        if (auto *spin = qobject_cast<QSpinBox *>(control))
            spin->setValue(int(defaults.integerForKey(key)));
        break;
    case Kind::Text:
        if (auto *field = qobject_cast<QLineEdit *>(control))
            field->setText(defaults.stringForKey(key));
        break;
    case Kind::Colour:
        if (auto *well = qobject_cast<ColorWell *>(control))
            well->setColor(
                ArchivedValues::unarchiveColor(defaults.dataForKey(key)).value_or(QColor()));
        break;
    }
}

// Calls the pane's slot named action by name through the meta-object system, synchronously in this
// thread. A null action means no slot is run.
void runAction(QObject *paneObject, const char *action)
{
    if (action)
        QMetaObject::invokeMethod(paneObject, action, Qt::DirectConnection);
}

// Connects the control's user-change signal to writing the setting and the action.
bool connectControl(QWidget *control, const Binding &binding, QObject *paneObject,
                    UserDefaults &defaults)
{
    // The lambdas below run long after this call returns and capture by value. For that reason
    // they hold a pointer to the caller's defaults rather than the reference parameter, and their
    // own copies of the key and the action.
    const QString key = QString::fromLatin1(binding.key);
    UserDefaults *store = &defaults;
    const char *action = binding.action;
    switch (binding.kind) {
    case Kind::Bool: {
        auto *box = qobject_cast<QCheckBox *>(control);
        if (!box)
            return false;
        // clicked comes only from the user, never from setChecked in show. With paneObject as
        // context, the connection ends when the pane object is destroyed.
        QObject::connect(box, &QCheckBox::clicked, paneObject, [=](bool on) {
            store->setBool(on, key);
            runAction(paneObject, action);
        });
        return true;
    }
    case Kind::Index:
    case Kind::Title:
    case Kind::TitleNumber: {
        auto *popup = qobject_cast<QComboBox *>(control);
        if (!popup)
            return false;
        const Kind kind = binding.kind;
        // One writer serves both a pick from the list and an entry typed by hand. Index stores the
        // position, Title the text, and TitleNumber the parsed integer; the action runs only after
        // a write.
        const auto write = [=](const QString &title, int index) {
            if (kind == Kind::Index) {
                store->setInteger(index, key);
            } else if (kind == Kind::Title) {
                store->setString(title, key);
            } else {
                bool ok = false;
                // The text is trimmed first, so " 14 " still parses to 14.
                const qint64 number = title.trimmed().toLongLong(&ok);
                // A size typed by hand that is no number (or none) is not stored.
                if (!ok || (number <= 0 && key == QLatin1String("TextViewFontSize")))
                    return;
                store->setInteger(number, key);
            }
            runAction(paneObject, action);
        };
        // activated comes only from a user's choice, not from setCurrentIndex in show.
        QObject::connect(popup, &QComboBox::activated, paneObject,
                         [=](int index) { write(popup->itemText(index), index); });
        if (popup->isEditable() && popup->lineEdit()) {
            // An editable pop-up also commits what was typed when editing in its line edit ends.
            // For text that is not in the list, currentIndex can be -1.
            QObject::connect(popup->lineEdit(), &QLineEdit::editingFinished, paneObject,
                             [=] { write(popup->currentText(), popup->currentIndex()); });
        }
        return true;
    }
    case Kind::Number: {
        auto *spin = qobject_cast<QSpinBox *>(control);
        if (!spin)
            return false;
        // valueChanged also fires for a programmatic setValue, which is why show blocks signals.
        // Each step the user takes writes the setting and runs the action.
        QObject::connect(spin, &QSpinBox::valueChanged, paneObject, [=](int value) {
            store->setInteger(value, key);
            runAction(paneObject, action);
        });
        return true;
    }
    case Kind::Text: {
        auto *field = qobject_cast<QLineEdit *>(control);
        if (!field)
            return false;
        QObject::connect(field, &QLineEdit::editingFinished, paneObject, [=] {
            // A field with a validator stores only what it accepts; an unfinished
            // text gives way to the stored one.
            if (!field->hasAcceptableInput()) {
                // The stored text is put back with the field's signals blocked, and nothing is
                // written.
                const QSignalBlocker quiet(field);
                field->setText(store->stringForKey(key));
                return;
            }
            // An unchanged text under a key that already exists writes nothing and skips the
            // action. A key that is not yet stored is written even when the text equals what
            // stringForKey gave.
            if (field->text() == store->stringForKey(key) && store->contains(key))
                return;
            store->setString(field->text(), key);
            runAction(paneObject, action);
        });
        return true;
    }
    case Kind::Colour: {
        auto *well = qobject_cast<ColorWell *>(control);
        if (!well)
            return false;
        QObject::connect(well, &ColorWell::colorChosen, paneObject, [=](const QColor &colour) {
            // The colour is stored as archived data, the same form that show reads back through
            // dataForKey and unarchiveColor.
            store->setObject(ArchivedValues::archiveObject(QVariant::fromValue(colour)), key);
            runAction(paneObject, action);
        });
        return true;
    }
    }
    // Reached only for a Kind value outside the enumerators.
    return false;
}

} // namespace

// A control that is missing, or whose class does not fit its kind, is collected by name rather
// than stopping the loop. Each control that is found is connected first, then shown, then
// observed.
QStringList PreferenceFormBinder::bind(PreferenceBindings::Pane pane, QWidget *form,
                                       QObject *paneObject, UserDefaults &defaults)
{
    QStringList missing;
    for (const Binding &binding : PreferenceBindings::bindings(pane)) {
        auto *control = form->findChild<QWidget *>(QString::fromLatin1(binding.control));
        // connectControl has already returned false for a wrong class, so a control that fails is
        // neither shown nor observed.
        if (!control || !connectControl(control, binding, paneObject, defaults)) {
            missing.append(QString::fromLatin1(binding.control));
            continue;
        }
        show(control, binding, defaults);
        // Editors flip typing settings from their menus; the box follows.
        defaults.observe(control, QString::fromLatin1(binding.key),
                         [control, binding, store = &defaults] { show(control, binding, *store); });
    }
    return missing;
}

// Looks each control up again and shows its value. Unlike bind it connects nothing, and it skips
// controls it cannot find without reporting them.
void PreferenceFormBinder::refresh(PreferenceBindings::Pane pane, QWidget *form,
                                   UserDefaults &defaults)
{
    for (const Binding &binding : PreferenceBindings::bindings(pane)) {
        if (auto *control = form->findChild<QWidget *>(QString::fromLatin1(binding.control)))
            show(control, binding, defaults);
    }
}

void PreferenceFormBinder::localize(QWidget *form, const QString &table)
{
    // StringsTable answers with the key itself when it has no text for it. That answer counts as
    // no translation, and the widget keeps the text it had in the form.
    const auto lookup = [&table](const QString &key) -> std::optional<QString> {
        const QString text = StringsTable::text(table, key);
        if (text == key)
            return std::nullopt;
        return text;
    };
    // Every named descendant is visited, including nested ones. Widgets without an object name are
    // skipped.
    for (QWidget *child : form->findChildren<QWidget *>()) {
        const QString name = child->objectName();
        if (name.isEmpty())
            continue;
        if (auto *popup = qobject_cast<QComboBox *>(child)) {
            // A pop-up that already has items from the form keeps them all.
            if (popup->count() > 0)
                continue;
            // Items are read from index 0 upward until the first missing key. For a pop-up named
            // sizes, finding sizes_0 and sizes_1 but not sizes_2 adds two items.
            for (int i = 0;; ++i) {
                const std::optional<QString> item =
                    lookup(QStringLiteral("%1_%2").arg(name).arg(i));
                if (!item)
                    break;
                popup->addItem(*item);
            }
            continue;
        }
        const std::optional<QString> text = lookup(name);
        if (!text)
            continue;
        // QLabel is tried first, then any button (check boxes included), then group boxes. Other
        // widget classes keep their text even when the table has one.
        if (auto *label = qobject_cast<QLabel *>(child))
            label->setText(*text);
        else if (auto *button = qobject_cast<QAbstractButton *>(child))
            button->setText(*text);
        else if (auto *group = qobject_cast<QGroupBox *>(child))
            group->setTitle(*text);
    }
}

// Looks up the Notice for action among the pane's notices and passes it on. The editor kinds go to
// EditorSettings, the listing and sidebar kinds to LibrarySettings, and Help becomes a page
// request.
bool PreferenceFormBinder::announce(PreferenceBindings::Pane pane, const char *action)
{
    using Announcement = PreferenceBindings::Announcement;
    const std::optional<PreferenceBindings::Notice> notice =
        PreferenceBindings::notice(pane, QString::fromLatin1(action));
    if (!notice)
        return false;
    // Both shared instances are fetched before the switch, whichever branch then runs.
    EditorSettings &editors = EditorSettings::shared();
    LibrarySettings &library = LibrarySettings::shared();
    switch (notice->announcement) {
    case Announcement::EditorLayout:
        editors.announce(EditorSettings::Change::Layout);
        break;
    case Announcement::EditorFontColour:
        editors.announce(EditorSettings::Change::FontColour);
        break;
    case Announcement::EditorBackgroundColour:
        editors.announce(EditorSettings::Change::BackgroundColour);
        break;
    case Announcement::EditorSelectionColour:
        editors.announce(EditorSettings::Change::SelectionColour);
        break;
    case Announcement::EditorCaret:
        editors.announce(EditorSettings::Change::Caret);
        break;
    case Announcement::EditorIBeam:
        editors.announce(EditorSettings::Change::IBeam);
        break;
    case Announcement::EditorTypography:
        editors.announce(EditorSettings::Change::Typography);
        break;
    case Announcement::NotesListing:
        library.announce(LibrarySettings::Change::Notes);
        break;
    case Announcement::NotebooksListing:
        library.announce(LibrarySettings::Change::Notebooks);
        break;
    case Announcement::Sidebar:
        library.announce(LibrarySettings::Change::Sidebar);
        break;
    case Announcement::Help:
        HelpRequest::askForPage(QString::fromLatin1(notice->helpfile));
        break;
    }
    // True means only that a notice was found and passed on.
    return true;
}
