/*
 * Builds the full-screen mode's floating settings panel as four tab pages of form rows. Each row
 * comes from one of the add helpers, which binds a control to a setting key or to a getter and
 * setter pair, names the control after that key, and appends to refreshers_ a closure that loads
 * the stored value into it. The control's change signal writes the value and then runs an `after`
 * step on the mode or the editor. refresh() runs every refresher with refreshing_ set, so the
 * signals that loading fires write nothing back. The editor's settings are read and written under
 * the full-screen keys that editorKey maps them to.
 */
#include "editor/fullscreensettingspanel.h"

#include "editor/editordefaults.h"

#include "editor/editorsettingkeys.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreeneditorsettings.h"
#include "editor/fullscreenmode.h"
#include "editor/fullscreensettings.h"
#include "editor/quotestylepairs.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace K = EditorSettingKeys;
using S = FullScreenSettings;
using D = FullScreenEditorSettings;

// Looks the label up in the strings table's "FullScreen" section; the key is taken as Latin-1.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("FullScreen"), QString::fromLatin1(key));
}

// The full-screen key of one of the main editor's settings.
const char *editorKey(const char *mainKey)
{
    // qstrcmp compares the keys' characters, so a key found through another pointer with the same
    // text still matches.
    for (const D::Pair &pair : D::keys()) {
        if (qstrcmp(pair.editorKey, mainKey) == 0)
            return pair.fullScreenKey;
    }
    // A key with no full-screen counterpart is returned unchanged, so the panel then reads and
    // writes that same key.
    return mainKey;
}

QIcon swatch(const QColor &colour)
{
    // 28 by 16 matches the icon size addColour gives each colour button.
    QPixmap pixmap(28, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(128, 128, 128));
    // An invalid colour, such as the one an unreadable stored colour yields, draws an empty
    // outlined box.
    painter.setBrush(colour.isValid() ? colour : QColor(Qt::transparent));
    // The half-pixel offset puts the one-pixel grey outline on whole pixels, and 27 by 15 keeps it
    // inside the 28 by 16 pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 27, 15), 3, 3);
    return QIcon(pixmap);
}

QColor chooseColourWithDialog(const QColor &current, QWidget *parent)
{
    // getColor returns an invalid colour when the dialog is cancelled, which addColour takes as no
    // change.
    return QColorDialog::getColor(current, parent, QString(), QColorDialog::DontUseNativeDialog);
}

} // namespace

// Qt::Tool makes the panel a floating tool window, and the chooser starts as the colour dialog.
FullScreenSettingsPanel::FullScreenSettingsPanel(FullScreenMode &mode, UserDefaults &defaults,
                                                 QWidget *parent)
    : QDialog(parent, Qt::Tool), mode_(mode), defaults_(defaults),
      chooseColour_(&chooseColourWithDialog)
{
    setObjectName(QStringLiteral("FullScreenSettingsPanel"));
    setWindowTitle(text("PANEL_TITLE"));
    setModal(false);
    // The pages are built in tab order, so their refreshers run in the order screen, text, typing,
    // clock.
    auto *tabs = new QTabWidget(this);
    tabs->addTab(screenPage(), text("PANEL_TAB_SCREEN"));
    tabs->addTab(textPage(), text("PANEL_TAB_TEXT"));
    tabs->addTab(typingPage(), text("PANEL_TAB_TYPING"));
    tabs->addTab(clockPage(), text("PANEL_TAB_CLOCK"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    // This runs only after every page has added its refreshers, so each control starts with its
    // stored value.
    refresh();
}

FullScreenSettingsPanel::~FullScreenSettingsPanel() = default;

void FullScreenSettingsPanel::showPanel()
{
    // Loads the values again before showing, so that changes made elsewhere since the last showing
    // appear.
    refresh();
    show();
    raise();
    activateWindow();
}

void FullScreenSettingsPanel::refresh()
{
    // setChecked, setValue and the spin boxes' setValue emit their change signals, and every
    // handler returns early while this flag is set, so loading never writes a setting or runs a
    // set-up step.
    refreshing_ = true;
    for (const std::function<void()> &show : refreshers_)
        show();
    refreshing_ = false;
}

QWidget *FullScreenSettingsPanel::control(const QString &settingKey) const
{
    // findChild searches all descendants by object name and returns null when none matches; colour
    // buttons are named by their label key instead.
    return findChild<QWidget *>(settingKey);
}

// ---------------------------------------------------------------- the fixed lists

QStringList FullScreenSettingsPanel::fontSizeItems()
{
    QStringList items;
    for (int size :
         {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 44, 48, 56, 70, 84})
        items << QString::number(size);
    return items;
}

QStringList FullScreenSettingsPanel::spacingItems()
{
    QStringList items;
    // Gives 21 items, "0" to "20".
    for (int i = 0; i <= 20; ++i)
        items << QString::number(i);
    return items;
}

QStringList FullScreenSettingsPanel::indentItems()
{
    QStringList items;
    // Gives 13 items: 0, 5, 10 up to 60.
    for (int i = 0; i <= 60; i += 5)
        items << QString::number(i);
    return items;
}

QStringList FullScreenSettingsPanel::paddingItems()
{
    // " - " comes first, then 2, 4 up to 200, which makes 101 items; the padding pop-ups store
    // titles as text, so " - " is stored as that string.
    QStringList items{QStringLiteral(" - ")};
    for (int i = 2; i <= 200; i += 2)
        items << QString::number(i);
    return items;
}

// ---------------------------------------------------------------- bound controls

QCheckBox *FullScreenSettingsPanel::addCheck(QFormLayout *form, const char *textKey,
                                             const char *settingKey, std::function<void()> after)
{
    auto *box = new QCheckBox(text(textKey));
    const QString key = QString::fromLatin1(settingKey);
    // The key doubles as the object name so that control() finds the box by its setting.
    box->setObjectName(key);
    form->addRow(box);
    // The refresher reads the setting each time it runs, not once when the control is made.
    refreshers_ << [this, box, key] { box->setChecked(defaults_.boolForKey(key)); };
    connect(box, &QCheckBox::toggled, this, [this, key, after](bool on) {
        if (refreshing_)
            return;
        // setBool takes the value first and the key second.
        defaults_.setBool(on, key);
        // `after` may be empty; several boxes only store their setting.
        if (after)
            after();
    });
    return box;
}

QComboBox *FullScreenSettingsPanel::addTitlePopup(QFormLayout *form, const char *textKey,
                                                  const char *settingKey, const QStringList &items,
                                                  bool asText, std::function<void()> after)
{
    auto *popup = new QComboBox;
    const QString key = QString::fromLatin1(settingKey);
    popup->setObjectName(key);
    popup->addItems(items);
    form->addRow(text(textKey), popup);
    refreshers_ << [this, popup, key, asText] {
        // Integer settings are turned into text so they can match a title; a stored 12 matches the
        // item "12".
        const QString title =
            asText ? defaults_.stringForKey(key) : QString::number(defaults_.integerForKey(key));
        // findText gives -1 when no title matches, and index -1 leaves the pop-up with nothing
        // selected; textPage relies on this for the font family and the typed font size.
        popup->setCurrentIndex(popup->findText(title, Qt::MatchExactly));
    };
    // activated is emitted only for a choice the user makes, not for setCurrentIndex.
    connect(popup, &QComboBox::activated, this, [this, popup, key, asText, after](int index) {
        if (refreshing_ || index < 0)
            return;
        const QString title = popup->itemText(index);
        if (asText)
            defaults_.setString(title, key);
        else
            defaults_.setInteger(title.toLongLong(), key);
        if (after)
            after();
    });
    return popup;
}

QComboBox *FullScreenSettingsPanel::addValuePopup(QFormLayout *form, const char *textKey,
                                                  const char *settingKey, const QStringList &titles,
                                                  const QList<int> &values,
                                                  std::function<void()> after)
{
    auto *popup = new QComboBox;
    const QString key = QString::fromLatin1(settingKey);
    popup->setObjectName(key);
    // values.value(i) gives 0 for a title that has no value at the same position.
    for (int i = 0; i < titles.size(); ++i)
        popup->addItem(titles.at(i), values.value(i));
    form->addRow(text(textKey), popup);
    refreshers_ << [this, popup, key] {
        // A stored value that is not among the values makes findData return -1, so nothing is
        // shown selected.
        popup->setCurrentIndex(popup->findData(int(defaults_.integerForKey(key))));
    };
    connect(popup, &QComboBox::activated, this, [this, popup, key, after](int index) {
        if (refreshing_ || index < 0)
            return;
        defaults_.setInteger(popup->itemData(index).toInt(), key);
        if (after)
            after();
    });
    return popup;
}

QToolButton *FullScreenSettingsPanel::addColour(QFormLayout *form, const char *textKey,
                                                std::function<QColor()> current,
                                                std::function<void(QColor)> store)
{
    auto *button = new QToolButton;
    // A colour has no single setting key, so the button is named after its label key.
    button->setObjectName(QString::fromLatin1(textKey));
    button->setIconSize(QSize(28, 16));
    form->addRow(text(textKey), button);
    // The swatch shows whatever the getter reports when refresh runs.
    refreshers_ << [button, current] { button->setIcon(swatch(current())); };
    connect(button, &QToolButton::clicked, this, [this, button, current, store] {
        // With no chooser the result is an invalid colour, so nothing is stored.
        const QColor chosen = chooseColour_ ? chooseColour_(current(), this) : QColor();
        if (!chosen.isValid())
            return;
        store(chosen);
        // The icon is drawn from the chosen colour directly, without calling the getter again.
        button->setIcon(swatch(chosen));
    });
    return button;
}

QSlider *FullScreenSettingsPanel::addSlider(QFormLayout *form, const char *textKey,
                                            const char *name, int minimum, int maximum,
                                            std::function<int()> current,
                                            std::function<void(int)> store)
{
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(minimum, maximum);
    form->addRow(text(textKey), slider);
    // setValue clamps to the range, so a stored value outside it is shown at the nearest end and,
    // with refreshing_ set, the clamped value is not written.
    refreshers_ << [slider, current] { slider->setValue(current()); };
    // valueChanged fires for each step while the user drags, so store runs many times during one
    // drag.
    connect(slider, &QSlider::valueChanged, this, [this, store](int value) {
        if (!refreshing_)
            store(value);
    });
    return slider;
}

// ---------------------------------------------------------------- pages

QWidget *FullScreenSettingsPanel::screenPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // These sliders are named by setting key, but their values go through the mode's own getters
    // and setters rather than through defaults_.
    addSlider(
        form, "PANEL_TEXT_WIDTH", S::FULLSCREEN_Textview_Width, 10, 100,
        [this] { return int(mode_.margins()); }, [this](int value) { mode_.setMargins(value); });
    addSlider(
        form, "PANEL_TEXT_HEIGHT", S::FULLSCREEN_Textview_Height, 10, 100,
        [this] { return int(mode_.textHeight()); },
        [this](int value) { mode_.setTextHeight(value); });
    // The transparency from 0 to 1 is shown as a percentage: 0.333 rounds to 33, and moving the
    // slider to 33 stores 0.33.
    addSlider(
        form, "PANEL_OPACITY", S::FULLSCREEN_Background_Opacity, 0, 100,
        [this] { return qRound(mode_.transparency() * 100); },
        [this](int value) { mode_.setTransparency(value / 100.0); });
    addColour(
        form, "PANEL_BACKGROUND_COLOUR", [this] { return mode_.backgroundColor(); },
        [this](const QColor &colour) { mode_.setBackgroundColor(colour); });
    addCheck(form, "PANEL_USE_IMAGE", S::FULLSCREEN_Main_Backgroundimage_Use,
             [this] { mode_.applyBackgroundImageUse(); });
    // This button has no setting and no refresher; the mode handles the choice of picture.
    auto *choose = new QPushButton(text("PANEL_CHOOSE_IMAGE"));
    choose->setObjectName(QStringLiteral("PANEL_CHOOSE_IMAGE"));
    connect(choose, &QPushButton::clicked, this, [this] { mode_.selectBackgroundImage(); });
    form->addRow(choose);
    addCheck(form, "PANEL_SHOW_BUTTONS", S::FULLSCREEN_Button_Visible,
             [this] { mode_.placeButtons(); });
    addCheck(form, "PANEL_KEEP_PANELS", S::FULLSCREEN_Show_DockMenu,
             [this] { mode_.applyScreenArea(); });
    addCheck(form, "PANEL_OUTSIDE_SCROLL", S::FULLSCREEN_OUTSIDE_SCROLL,
             [this] { mode_.applyOutsideScrolling(); });
    // Stored only; nothing is set up again.
    addCheck(form, "PANEL_NO_FADES", S::DISABLE_ANIMATIONS, nullptr);
    return page;
}

QWidget *FullScreenSettingsPanel::clockPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    addCheck(form, "PANEL_CLOCK_SHOW", S::CLOCK_Show, [this] { mode_.placeClock(); });
    // The positions are numbered 1 to 4, so a stored 0 shows no selection.
    addValuePopup(form, "PANEL_CLOCK_POSITION", S::CLOCK_Position,
                  {text("PANEL_CLOCK_TOP_LEFT"), text("PANEL_CLOCK_TOP_RIGHT"),
                   text("PANEL_CLOCK_BOTTOM_RIGHT"), text("PANEL_CLOCK_BOTTOM_LEFT")},
                  {1, 2, 3, 4}, [this] { mode_.placeClock(); });
    auto *size = new QSpinBox;
    size->setObjectName(QString::fromLatin1(S::CLOCK_Size));
    // A stored size outside 8 to 200 is clamped for display and is not written back during
    // refresh.
    size->setRange(8, 200);
    form->addRow(text("PANEL_CLOCK_SIZE"), size);
    refreshers_ << [this, size] {
        size->setValue(int(defaults_.integerForKey(QString::fromLatin1(S::CLOCK_Size))));
    };
    connect(size, &QSpinBox::valueChanged, this, [this](int points) {
        if (refreshing_)
            return;
        defaults_.setInteger(points, QString::fromLatin1(S::CLOCK_Size));
        mode_.applyClockSize();
    });
    // The clock colour goes through FullScreenSettings, which supplies its fall-back when the
    // stored one is missing or unreadable.
    addColour(
        form, "PANEL_CLOCK_COLOUR", [this] { return FullScreenSettings::clockColor(defaults_); },
        [this](const QColor &colour) {
            FullScreenSettings::setClockColor(defaults_, colour);
            mode_.applyClockColour();
        });
    return page;
}

QWidget *FullScreenSettingsPanel::textPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // Shared by every text-page control whose setting changes how the text is laid out.
    const auto layout = [this] {
        // Without a full-screen editor the setting is only stored.
        if (FullScreenEditor *editor = mode_.editor()) {
            editor->setTextViewLayout();
            // The caret's height follows the font size.
            editor->cursorSetup();
        }
    };
    // Returns a getter that reads the archived colour under the mapped key each time it runs;
    // missing or unreadable data gives an invalid colour and so an empty swatch.
    const auto colourOf = [this](const char *mainKey) {
        return [this, mainKey] {
            const QByteArray data = defaults_.dataForKey(QString::fromLatin1(editorKey(mainKey)));
            return ArchivedValues::unarchiveColor(data).value_or(QColor());
        };
    };
    // Returns a setter that archives the colour under the mapped key and then calls `after`, which
    // must not be empty; every caller here passes one.
    const auto storeColour = [this](const char *mainKey, std::function<void()> after) {
        return [this, mainKey, after](const QColor &colour) {
            defaults_.setObject(ArchivedValues::archiveObject(QVariant::fromValue(colour)),
                                QString::fromLatin1(editorKey(mainKey)));
            after();
        };
    };
    // Turns an editor set-up step into a closure that runs only while the mode has an editor.
    const auto editorStep = [this](void (EditorView::*step)()) {
        return [this, step] {
            if (FullScreenEditor *editor = mode_.editor())
                (editor->*step)();
        };
    };

    // The family list is read once, when the panel is built.
    QComboBox *family = addTitlePopup(form, "PANEL_FONT", editorKey(K::TextViewFontStyle),
                                      QFontDatabase::families(), true, layout);
    // A stored family that is not installed is drawn in the one the desktop puts in
    // its place: the field names that one (the setting stays as it is).
    refreshers_ << [this, family] {
        // This refresher runs after the pop-up's own, so it acts only when the stored family
        // matched no installed one exactly.
        if (family->currentIndex() >= 0)
            return;
        // QFontInfo reports the family actually used for the requested font, which is the one put
        // in place of a missing family.
        const QFont used = EditorDefaults::fontForSettings(
            defaults_.stringForKey(editorKey(K::TextViewFontStyle)), 0);
        // If even that family is not listed, the pop-up stays without a selection.
        family->setCurrentIndex(family->findText(QFontInfo(used).family(), Qt::MatchExactly));
    };
    QComboBox *size = addTitlePopup(form, "PANEL_FONT_SIZE", editorKey(K::TextViewFontSize),
                                    fontSizeItems(), false, layout);
    // Any size may be typed in as well.
    size->setEditable(true);
    // NoInsert keeps a typed size from being added to the list.
    size->setInsertPolicy(QComboBox::NoInsert);
    // editingFinished fires on Enter or when the field loses focus.
    connect(size->lineEdit(), &QLineEdit::editingFinished, this, [this, size, layout] {
        bool ok = false;
        const int points = size->currentText().trimmed().toInt(&ok);
        const QString key = QString::fromLatin1(editorKey(K::TextViewFontSize));
        // Accepts 1 to 1000 points after trimming, so " 15 " stores 15; text like "abc", 0 or 2000
        // is ignored, and so is the stored value itself, which keeps a plain loss of focus from
        // laying the text out again.
        if (refreshing_ || !ok || points <= 0 || points > 1000 ||
            points == defaults_.integerForKey(key))
            return;
        defaults_.setInteger(points, key);
        layout();
    });
    // Appended after the pop-up's own refresher: a stored size not in the list, such as 15, leaves
    // index -1, and this puts "15" back into the field.
    refreshers_ << [this, size] {
        size->setEditText(QString::number(defaults_.integerForKey(editorKey(K::TextViewFontSize))));
    };
    addColour(form, "PANEL_TEXT_COLOUR", colourOf(K::TextViewFontColor),
              storeColour(K::TextViewFontColor, layout));
    addValuePopup(form, "PANEL_ALIGNMENT", editorKey(K::TextViewTextAlignment),
                  {text("PANEL_ALIGN_LEFT"), text("PANEL_ALIGN_CENTRE"), text("PANEL_ALIGN_RIGHT"),
                   text("PANEL_ALIGN_JUSTIFIED")},
                  {0, 1, 2, 3}, layout);
    addTitlePopup(form, "PANEL_LINE_SPACING", editorKey(K::TextViewLineSpacing), spacingItems(),
                  false, layout);
    addTitlePopup(form, "PANEL_PARAGRAPH_SPACING", editorKey(K::TextViewParagraphSpacing),
                  spacingItems(), false, layout);
    addTitlePopup(form, "PANEL_INDENT", editorKey(K::TextViewHeadlineIndention), indentItems(),
                  false, layout);
    addTitlePopup(form, "PANEL_PADDING_LR", editorKey(K::TextPrefs_Padding_LR), paddingItems(),
                  true, layout);
    addTitlePopup(form, "PANEL_PADDING_TB", editorKey(K::TextPrefs_Padding_TB), paddingItems(),
                  true, layout);
    addCheck(form, "PANEL_CUSTOM_BACKGROUND", editorKey(K::TextPref_UseCustomEditorBackgroundColor),
             editorStep(&EditorView::setTextviewBackgroundColor));
    addColour(form, "PANEL_EDITOR_BACKGROUND", colourOf(K::TextViewBackgroundColor),
              storeColour(K::TextViewBackgroundColor,
                          editorStep(&EditorView::setTextviewBackgroundColor)));
    addColour(
        form, "PANEL_SELECTION_TEXT", colourOf(K::TextViewSelectedColor),
        storeColour(K::TextViewSelectedColor, editorStep(&EditorView::setTextviewSelectedColor)));
    addColour(form, "PANEL_SELECTION_BACKGROUND", colourOf(K::EditorSelectedTextColorBackground),
              storeColour(K::EditorSelectedTextColorBackground,
                          editorStep(&EditorView::setTextviewSelectedColor)));
    // The stored value is the item's position, 0 to 4, not the width shown in its title.
    addValuePopup(form, "PANEL_CARET_WIDTH", editorKey(K::TextPref_CursorWidth),
                  {text("PANEL_STANDARD"), QStringLiteral("2"), QStringLiteral("4"),
                   QStringLiteral("6"), QStringLiteral("8")},
                  {0, 1, 2, 3, 4}, editorStep(&EditorView::cursorSetup));
    addValuePopup(form, "PANEL_CARET_HEIGHT", editorKey(K::TextPref_CursorHeight),
                  {text("PANEL_STANDARD"), QStringLiteral("120 %"), QStringLiteral("150 %")},
                  {0, 1, 2}, editorStep(&EditorView::cursorSetup));
    addCheck(form, "PANEL_CARET_OFFSET", editorKey(K::TextPref_CursorAddOffset),
             editorStep(&EditorView::cursorSetup));
    addCheck(form, "PANEL_CARET_CUSTOM_COLOUR", editorKey(K::TextPref_CursorUseCustomColor),
             editorStep(&EditorView::cursorSetup));
    // The caret colour is also used by the I-beam, so both are set up again.
    addColour(form, "PANEL_CARET_COLOUR", colourOf(K::TextPref_CursorColor),
              storeColour(K::TextPref_CursorColor, [this] {
                  if (FullScreenEditor *editor = mode_.editor()) {
                      editor->cursorSetup();
                      editor->setupIBeam();
                  }
              }));
    addValuePopup(form, "PANEL_IBEAM", editorKey(K::TextPref_IBeamColorSelection),
                  {text("PANEL_IBEAM_SYSTEM"), text("PANEL_IBEAM_TEXT"), text("PANEL_IBEAM_CARET")},
                  {0, 1, 2}, editorStep(&EditorView::setupIBeam));
    return page;
}

QWidget *FullScreenSettingsPanel::typingPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    const auto typography = [this] {
        if (FullScreenEditor *editor = mode_.editor())
            editor->setupTypography();
    };
    const auto dimming = [this] {
        if (FullScreenEditor *editor = mode_.editor())
            editor->setupHighlightLineProperties();
    };
    // These settings change typing behaviour and all re-run the editor's typography set-up.
    addCheck(form, "PANEL_CHECK_SPELLING", editorKey(K::TextViewCheckSpelling), typography);
    addCheck(form, "PANEL_AUTOCORRECT", editorKey(K::TextViewAutocorrectSpelling), typography);
    addCheck(form, "PANEL_SMART_QUOTES", editorKey(K::TextViewQuoteSubstitution), typography);
    addCheck(form, "PANEL_SMART_DASHES", editorKey(K::TextViewDashSubstitution), typography);
    addCheck(form, "PANEL_SMART_COPY_PASTE", editorKey(K::Typo_Smart_CopyPaste), typography);
    // Stored only; nothing is set up again.
    addCheck(form, "PANEL_AUTOPAIR", editorKey(K::TypographyAutoPairBraces), nullptr);
    addCheck(form, "PANEL_TYPEWRITER", editorKey(K::TextViewUseTypeWriterScrolling), nullptr);
    QStringList quoteRows;
    QList<int> quoteValues;
    // Each quote style gets one row, with the row number as its stored value.
    for (int row = 0; row < QuoteStylePairs::count; ++row) {
        const QuoteStylePairs::Pair pair = QuoteStylePairs::pairForStyle(row);
        // Each title shows the opening and closing marks with an ellipsis between them.
        quoteRows << pair.openTag + QStringLiteral(" … ") + pair.closeTag;
        quoteValues << row;
    }
    addValuePopup(form, "PANEL_QUOTE_STYLE", editorKey(K::TypographyUseQuoteStyle), quoteRows,
                  quoteValues, [this] {
                      if (FullScreenEditor *editor = mode_.editor())
                          editor->setTextViewLayout();
                  });

    // The dimming settings use full-screen keys directly, without going through editorKey.
    addCheck(form, "PANEL_DIMMING", D::FULLSCREEN_HighlighLine_USE, dimming);
    auto *delay = new QDoubleSpinBox;
    delay->setObjectName(QString::fromLatin1(D::FULLSCREEN_HighlighLine_RefreshTime));
    // Half-second steps from half a second to one minute.
    delay->setRange(0.5, 60.0);
    delay->setSingleStep(0.5);
    delay->setSuffix(text("PANEL_SECONDS_SUFFIX"));
    form->addRow(text("PANEL_DIMMING_DELAY"), delay);
    refreshers_ << [this, delay] {
        delay->setValue(
            defaults_.doubleForKey(QString::fromLatin1(D::FULLSCREEN_HighlighLine_RefreshTime)));
    };
    // The delay is stored first, so the dimming set-up reads the new value.
    connect(delay, &QDoubleSpinBox::valueChanged, this, [this, dimming](double seconds) {
        if (refreshing_)
            return;
        defaults_.setDouble(seconds, QString::fromLatin1(D::FULLSCREEN_HighlighLine_RefreshTime));
        dimming();
    });
    // The stored level is the item's position, 0 for the faintest to 3 for the strongest.
    addValuePopup(form, "PANEL_DIM_LEVEL", D::FULLSCREEN_HighlighLine_DimLevel,
                  {text("PANEL_DIM_FAINT"), text("PANEL_DIM_LIGHT"), text("PANEL_DIM_MEDIUM"),
                   text("PANEL_DIM_STRONG")},
                  {0, 1, 2, 3}, dimming);
    return page;
}
