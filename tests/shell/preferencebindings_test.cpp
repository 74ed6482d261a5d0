/*
 * Checks the table PreferenceBindings keeps for each pane, which names the control that writes a
 * defaults key, the kind of value it writes and the action it fires, and then checks the panes
 * that PreferencesController builds against that table. The table tests need keys and controls to
 * be unique within a pane, and need each named action to lead to a notice with the expected
 * Announcement. The pane tests drive each bound control as a user would through actOn, then read
 * the key back from UserDefaults and the posted name from an AnnouncementLog. The remaining tests
 * cover EditorPane: controls that show stored values and follow later changes, the titles of its
 * pop-ups, font sizes typed by hand, and its reset.
 */
#include "editor/editordefaults.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"
#include "shell/announcementlog.h"
#include "shell/appearancepane.h"
#include "shell/colorwell.h"
#include "shell/editorpane.h"
#include "shell/editorpreferencesmodel.h"
#include "shell/fullscreenpane.h"
#include "shell/preferencebindings.h"
#include "shell/preferencescontroller.h"
#include "shell/typographypane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>

#include <gtest/gtest.h>

using Pane = PreferenceBindings::Pane;
using Kind = PreferenceBindings::Kind;

namespace {

// The five panes the first test walks; a pane left out here would have its bindings go unchecked
// for duplicates and missing notices.
constexpr Pane allPanes[] = {Pane::General, Pane::Editor, Pane::Typography, Pane::Appearance,
                             Pane::Fullscreen};

// Resets the standard store on both ends, so values one test writes never reach the next.
class PaneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        // Registered after the reset, because the reset would wipe them; the panes built later
        // rely on these fall-backs being readable.
        EditorDefaults::registerStandardEditorDefaults();
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
    UserDefaults &defaults() { return UserDefaults::standard(); }
};

} // namespace

// Uniqueness holds only within one pane: both sets are rebuilt for each pane, so the same key or
// control name in two panes still passes.
TEST(PreferenceBindings, EveryBoundActionPostsANoticeOfItsPaneAndKeysAreBoundOnce)
{
    for (Pane pane : allPanes) {
        QSet<QString> keys;
        QSet<QString> controls;
        for (const PreferenceBindings::Binding &b : PreferenceBindings::bindings(pane)) {
            const QString key = QString::fromLatin1(b.key);
            // Checked before the insert below, so a second binding with the same key fails and the
            // message names that key.
            EXPECT_FALSE(keys.contains(key)) << b.key;
            EXPECT_FALSE(controls.contains(QString::fromLatin1(b.control))) << b.control;
            keys.insert(key);
            controls.insert(QString::fromLatin1(b.control));
            // A binding may have no action; only the ones that name an action must lead to a
            // notice.
            if (b.action)
                EXPECT_TRUE(PreferenceBindings::notice(pane, QString::fromLatin1(b.action)))
                    << b.control << " -> " << b.action;
        }
    }
}

// Notices are looked up by pane and action together, so one action name can have a notice in one
// pane and none in another.
TEST(PreferenceBindings, PaneActionsTellTheirListeners)
{
    using Announcement = PreferenceBindings::Announcement;
    struct Row
    {
        Pane pane;
        const char *action;
        Announcement announcement;
    } rows[] = {
        {Pane::Editor, "updateEditor", Announcement::EditorLayout},
        {Pane::Editor, "updateEditorTextColor", Announcement::EditorFontColour},
        {Pane::Editor, "updateEditorBackgroundColor", Announcement::EditorBackgroundColour},
        {Pane::Editor, "updateEditorSelectedColor", Announcement::EditorSelectionColour},
        {Pane::Editor, "cursor_Changes", Announcement::EditorCaret},
        {Pane::Editor, "ibeam_changes", Announcement::EditorIBeam},
        {Pane::Typography, "updateEditor", Announcement::EditorLayout},
        {Pane::Typography, "typography_Changes", Announcement::EditorTypography},
        {Pane::Typography, "showSpellingSuggestionHelp", Announcement::Help},
        {Pane::Appearance, "updateEntryListing", Announcement::NotesListing},
        {Pane::Appearance, "updateStrandsListing", Announcement::NotebooksListing},
        {Pane::Appearance, "setupSidebarAction", Announcement::Sidebar},
        {Pane::General, "enteredANewFileExtensionByHandActionTrigger", Announcement::NotesListing},
        {Pane::General, "showDragFormatHelp", Announcement::Help},
    };
    for (const Row &row : rows) {
        const auto notice = PreferenceBindings::notice(row.pane, QString::fromLatin1(row.action));
        // Stops at the first missing notice, since the next line dereferences it.
        ASSERT_TRUE(notice) << row.action;
        EXPECT_EQ(notice->announcement, row.announcement) << row.action;
    }
    // Nothing listens for these: their actions are gone.
    EXPECT_FALSE(PreferenceBindings::notice(Pane::Editor, QStringLiteral("highlightLineSetup")));
    // An action with a notice in other panes has none here: "updateEditor" maps to EditorLayout
    // for Editor and Typography but finds nothing for Fullscreen.
    EXPECT_FALSE(PreferenceBindings::notice(Pane::Fullscreen, QStringLiteral("changeFullscreen")));
    EXPECT_FALSE(PreferenceBindings::notice(Pane::Fullscreen, QStringLiteral("updateEditor")));
    // The Typography row in the table above has already asserted this notice exists, so the
    // dereference is reached only with a value; a Help notice also carries the name of its help
    // file.
    EXPECT_STREQ(
        PreferenceBindings::notice(Pane::Typography, QStringLiteral("showSpellingSuggestionHelp"))
            ->helpfile,
        "Spelling");
}

namespace {

// The name AnnouncementLog records for what a notice announces.
QString loggedName(PreferenceBindings::Announcement announcement)
{
    using A = PreferenceBindings::Announcement;
    // Maps each Announcement to the name AnnouncementLog records, so a logged name can be compared
    // with the notice the table promises.
    switch (announcement) {
    case A::EditorLayout:
        return QStringLiteral("EditorSettings::layoutChanged");
    case A::EditorFontColour:
        return QStringLiteral("EditorSettings::fontColourChanged");
    case A::EditorBackgroundColour:
        return QStringLiteral("EditorSettings::backgroundColourChanged");
    case A::EditorSelectionColour:
        return QStringLiteral("EditorSettings::selectionColourChanged");
    case A::EditorCaret:
        return QStringLiteral("EditorSettings::caretChanged");
    case A::EditorIBeam:
        return QStringLiteral("EditorSettings::iBeamChanged");
    case A::EditorTypography:
        return QStringLiteral("EditorSettings::typographyChanged");
    case A::NotesListing:
        return QStringLiteral("LibrarySettings::notesListingChanged");
    case A::NotebooksListing:
        return QStringLiteral("LibrarySettings::notebooksListingChanged");
    case A::Sidebar:
        return QStringLiteral("LibrarySettings::sidebarChanged");
    case A::Help:
        return QStringLiteral("HelpRequest::pageAsked");
    }
    // Reached for a value outside the cases above; the empty string matches no logged name, so the
    // comparison fails.
    return {};
}

// Changes `control` as a user would and answers the value the setting should read.
QVariant actOn(QWidget *control, const PreferenceBindings::Binding &binding)
{
    // Each kind picks a value that differs from the current one, so the write to the store can be
    // seen afterwards.
    switch (binding.kind) {
    case Kind::Bool: {
        auto *box = qobject_cast<QCheckBox *>(control);
        box->click();
        return box->isChecked();
    }
    case Kind::Index:
    case Kind::Title:
    case Kind::TitleNumber: {
        auto *popup = qobject_cast<QComboBox *>(control);
        // Chooses index 2 when the popup shows 1, and 1 otherwise: a popup on 0 or -1 moves to 1,
        // one on 2 moves back to 1. Either way the index changes, as long as the list has at least
        // three titles.
        const int index = popup->currentIndex() == 1 ? 2 : 1;
        popup->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, and activated is what a user's choice emits, so
        // it is emitted by hand here.
        Q_EMIT popup->activated(index);
        // Index stores the chosen row itself; Title stores its text; TitleNumber stores that text
        // read as a number, so the title "14" becomes 14.
        if (binding.kind == Kind::Index)
            return qint64(index);
        if (binding.kind == Kind::Title)
            return popup->itemText(index);
        return popup->itemText(index).toLongLong();
    }
    case Kind::Number: {
        auto *spin = qobject_cast<QSpinBox *>(control);
        spin->setValue(spin->value() + 1);
        // Read back after setting, so the expected value is whatever the spin box accepted rather
        // than the sum asked for.
        return qint64(spin->value());
    }
    case Kind::Text: {
        auto *field = qobject_cast<QLineEdit *>(control);
        field->setText(QStringLiteral("md"));
        // setText alone does not emit editingFinished, which a user's Enter or loss of focus
        // would, so it is emitted here.
        Q_EMIT field->editingFinished();
        return QStringLiteral("md");
    }
    case Kind::Colour: {
        auto *well = qobject_cast<ColorWell *>(control);
        well->chooseColor(QColor(10, 20, 30));
        // Colours are stored as archived bytes, so the expected value is the same colour archived
        // the same way, compared byte for byte.
        return ArchivedValues::archiveObject(QVariant::fromValue(QColor(10, 20, 30)));
    }
    }
    return {};
}

} // namespace

// Every bound control of every pane: the user's change writes its key with the
// control's value, then its action tells its listeners.
TEST_F(PaneFixture, EveryControlWritesItsKeyAndTellsItsListeners)
{
    // The General view is reached by its tag, the others through their pane objects; all come from
    // the one controller.
    PreferencesController controller;
    const std::pair<Pane, QWidget *> panes[] = {
        {Pane::General, controller.viewForTag(1)},
        {Pane::Editor, controller.editorPane()->preferenceView()},
        {Pane::Typography, controller.typographyPane()->preferenceView()},
        {Pane::Appearance, controller.appearancePane()->preferenceView()},
        {Pane::Fullscreen, controller.fullScreenPane()->preferenceView()},
    };
    for (const auto &[pane, view] : panes) {
        for (const PreferenceBindings::Binding &binding : PreferenceBindings::bindings(pane)) {
            SCOPED_TRACE(binding.control);
            // The binding's control string must match the object name of a widget under the pane's
            // view.
            auto *control = view->findChild<QWidget *>(QString::fromLatin1(binding.control));
            ASSERT_NE(control, nullptr);
            // Made per binding, after the control is found, so it sees only what this one change
            // posts.
            AnnouncementLog log;
            const QVariant expected = actOn(control, binding);
            const QString key = QString::fromLatin1(binding.key);
            // The key must be in the user's own domain, not just readable through a registered
            // default.
            ASSERT_TRUE(defaults().persistentDomain().contains(key));
            // Each kind is read back through the accessor of the type it stores: bools, archived
            // bytes, integers, or else strings.
            if (binding.kind == Kind::Bool)
                EXPECT_EQ(defaults().boolForKey(key), expected.toBool());
            else if (binding.kind == Kind::Colour)
                EXPECT_EQ(defaults().dataForKey(key), expected.toByteArray());
            else if (binding.kind == Kind::Index || binding.kind == Kind::TitleNumber ||
                     binding.kind == Kind::Number)
                EXPECT_EQ(defaults().integerForKey(key), expected.toLongLong());
            else
                EXPECT_EQ(defaults().stringForKey(key), expected.toString());
            // A control without an action writes its key and must post nothing.
            if (!binding.action) {
                EXPECT_TRUE(log.posted.empty());
                continue;
            }
            const auto notice =
                PreferenceBindings::notice(pane, QString::fromLatin1(binding.action));
            // Exactly one post, so an action that announced twice, or a control that also fired
            // another action, fails here.
            ASSERT_EQ(log.posted.size(), 1u);
            EXPECT_EQ(log.posted[0].name, loggedName(notice->announcement));
        }
    }
}

// Values are stored before the panes are built, so these checks show what the panes read when they
// are made.
TEST_F(PaneFixture, ControlsShowStoredValuesAndFollowLaterChanges)
{
    defaults().setInteger(7, QStringLiteral("TextViewLineSpacing"));
    // Stored as the string "13", which is not among the titles of that list, so the popup selects
    // no row.
    defaults().setString(QStringLiteral("13"), QStringLiteral("TextPrefs_Padding_LR"));
    defaults().setBool(true, QStringLiteral("TextViewDashSubstitution"));
    EditorPane editor;
    TypographyPane typo;
    QWidget *e = editor.preferenceView();
    EXPECT_EQ(e->findChild<QComboBox *>(QStringLiteral("lineheight"))->currentText(),
              QStringLiteral("7"));
    // Not a title of the list: nothing selected.
    EXPECT_EQ(e->findChild<QComboBox *>(QStringLiteral("paddingTextFieldLR"))->currentIndex(), -1);
    // The test stores no value for this key; the popup shows " - ", which is the first title of
    // that list.
    EXPECT_EQ(e->findChild<QComboBox *>(QStringLiteral("paddingTextFieldTB"))->currentText(),
              QStringLiteral(" - "));
    auto *dashes =
        typo.preferenceView()->findChild<QCheckBox *>(QStringLiteral("checkbox_DashSubstitution"));
    EXPECT_TRUE(dashes->isChecked());
    // An editor's menu toggle flips the setting; the box follows.
    defaults().setBool(false, QStringLiteral("TextViewDashSubstitution"));
    EXPECT_FALSE(dashes->isChecked());
}

TEST_F(PaneFixture, EditorListsHoldTheirTitles)
{
    EditorPane editor;
    QWidget *e = editor.preferenceView();
    // Collects the text of every row of the named popup, in order.
    const auto titles = [e](const char *name) {
        auto *popup = e->findChild<QComboBox *>(QString::fromLatin1(name));
        QStringList result;
        for (int i = 0; i < popup->count(); ++i)
            result << popup->itemText(i);
        return result;
    };
    EXPECT_EQ(titles("combobox_FontSize").join(QLatin1Char(',')),
              QStringLiteral("8,9,10,11,12,13,14,16,18,20,22,24,26,28,32,36,40,44,48,56,70,84"));
    // The line-height list is checked only by its count of titles.
    EXPECT_EQ(titles("lineheight").size(), 21);
    EXPECT_EQ(titles("paraSpacing").last(), QStringLiteral("20"));
    EXPECT_EQ(titles("paraIndention").join(QLatin1Char(',')),
              QStringLiteral("0,5,10,15,20,25,30,35,40,45,50,55,60"));
    // One " - " followed by a hundred numbered titles between 2 and 200.
    const QStringList padding = titles("paddingTextFieldTB");
    ASSERT_EQ(padding.size(), 101);
    EXPECT_EQ(padding.first(), QStringLiteral(" - "));
    EXPECT_EQ(padding.at(1), QStringLiteral("2"));
    EXPECT_EQ(padding.last(), QStringLiteral("200"));
    EXPECT_EQ(titles("popupbutton_TextAlignment").size(), 4);
    EXPECT_EQ(titles("popupbutton_CursorWidthSelection").size(), 5);
}

// A typed size reaches the store only when the line edit finishes editing.
TEST_F(PaneFixture, FontSizeTypedByHandIsStoredOnlyWhenItIsANumber)
{
    EditorPane editor;
    auto *size =
        editor.preferenceView()->findChild<QComboBox *>(QStringLiteral("combobox_FontSize"));
    size->setEditText(QStringLiteral("15"));
    Q_EMIT size->lineEdit()->editingFinished();
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("TextViewFontSize")), 15);
    // Text that is not a number is dropped: the stored size stays at the 15 written just before.
    size->setEditText(QStringLiteral("big"));
    Q_EMIT size->lineEdit()->editingFinished();
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("TextViewFontSize")), 15);
}

// Fills every key the reset touches with a value that differs from its fall-back, so each check
// below shows a real write.
TEST_F(PaneFixture, EditorResetWritesTheFallBacksAndTellsTheEditors)
{
    const QStringList keys = {"TextViewFontStyle",           "TextViewFontSize",
                              "TextViewTextAlignment",       "TextViewLineSpacing",
                              "TextViewParagraphSpacing",    "TextViewHeadlineIndention",
                              "TextPrefs_Padding_LR",        "TextPrefs_Padding_TB",
                              "TextPref_CursorWidth",        "TextPref_CursorHeight",
                              "TextPref_IBeamColorSelection"};
    // Stored as integers even for keys the reset writes as strings; the checks compare through
    // toString, so only the text counts.
    for (const QString &key : keys)
        defaults().setInteger(3, key);
    for (const char *key : {"TextPref_UseCustomEditorBackgroundColor", "TextPref_CursorAddOffset",
                            "TextPref_CursorUseCustomColor"})
        defaults().setBool(true, QString::fromLatin1(key));
    const QByteArray red = ArchivedValues::archiveObject(QVariant::fromValue(QColor(Qt::red)));
    defaults().setObject(red, QStringLiteral("TextPref_CursorColor"));
    // Outside what the reset covers; it must still read true afterwards.
    defaults().setBool(true, QStringLiteral("TextViewUseTypeWriterScrolling"));

    EditorPane editor;
    // Made after the pane, so posts made while building the pane are not counted.
    AnnouncementLog log;
    // Writes the fall-backs, refreshes the controls, and posts the notices checked at the end.
    editor.resetTextviewSettings();

    struct Row
    {
        const char *key;
        QVariant value;
    } rows[] = {
        {"TextViewFontStyle", QStringLiteral("Helvetica Neue")},
        {"TextViewFontSize", 12},
        {"TextViewTextAlignment", 0},
        {"TextViewLineSpacing", 2},
        {"TextViewParagraphSpacing", 2},
        {"TextViewHeadlineIndention", 5},
        {"TextPrefs_Padding_LR", QStringLiteral(" - ")},
        {"TextPrefs_Padding_TB", QStringLiteral(" - ")},
        {"TextPref_CursorWidth", 0},
        {"TextPref_CursorHeight", 0},
        {"TextPref_IBeamColorSelection", 0},
        {"TextPref_UseCustomEditorBackgroundColor", false},
        {"TextPref_CursorAddOffset", false},
        {"TextPref_CursorUseCustomColor", false},
    };
    for (const Row &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        EXPECT_TRUE(defaults().persistentDomain().contains(key)) << row.key;
        // Compared as text, so an integer 12 matches a stored "12" and false matches "false".
        EXPECT_EQ(defaults().object(key).toString(), row.value.toString()) << row.key;
    }
    // The colour fall-backs come from the current system colours, not from fixed values, so they
    // are read at run time.
    const auto colours = EditorPreferencesModel::currentSystemColours();
    EXPECT_EQ(ArchivedValues::unarchiveColor(
                  defaults().dataForKey(QStringLiteral("TextPref_CursorColor"))),
              colours.text);
    EXPECT_EQ(ArchivedValues::unarchiveColor(
                  defaults().dataForKey(QStringLiteral("EditorSelectedTextColorBackground"))),
              colours.selectedTextBackground);
    // Not an editor-appearance setting of the reset.
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("TextViewUseTypeWriterScrolling")));

    // The controls must show the reset values without rebuilding the pane.
    QWidget *e = editor.preferenceView();
    EXPECT_FALSE(
        e->findChild<QCheckBox *>(QStringLiteral("checkbox_CursorUseCustomColor"))->isChecked());
    EXPECT_FALSE(
        e->findChild<QCheckBox *>(QStringLiteral("checkbox_useCustomBackground"))->isChecked());
    EXPECT_EQ(e->findChild<QComboBox *>(QStringLiteral("paraIndention"))->currentText(),
              QStringLiteral("5"));
    EXPECT_EQ(e->findChild<ColorWell *>(QStringLiteral("colorwell_Cursor"))->color(), colours.text);

    // Exactly these three names, in this order, and each once.
    std::vector<QString> names;
    for (const AnnouncementLog::Entry &p : log.posted)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("EditorSettings::layoutChanged"),
                                           QStringLiteral("EditorSettings::iBeamChanged"),
                                           QStringLiteral("EditorSettings::caretChanged")}));
}
