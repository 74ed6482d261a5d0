/*
 * Drives the full-screen mode end to end, using a real note editor as the return view that the
 * mode takes its text from and hands it back to. Covered are opening and closing with and without
 * fades, handing back text and selection, the three ways of leaving, layout from the settings, and
 * the background colour and picture. Also covered are the picture dialog's start folder, refusal
 * of an oversized picture, scrolling from the background and the settings panel. Every test opens
 * the mode through open(), and TearDown destroys the mode before the return view and clears the
 * compositing override.
 */
#include "editor/editordefaults.h"
#include "editor/fullscreenclock.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreengeometry.h"
#include "editor/fullscreenmode.h"
#include "editor/fullscreensettings.h"
#include "editor/fullscreensettingspanel.h"
#include "editor/fullscreenwindow.h"
#include "editor/noteeditor.h"
#include "platform/delayedperform.h"
#include "platform/log.h"
#include "platform/userdefaults.h"
#include "platform/window/windoweffects.h"
#include "shared/appsupportfilepaths.h"
#include "shared/window/archivedvalues.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QImageReader>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

using S = FullScreenSettings;

QString key(const char *name)
{
    // The FullScreenSettings key constants are Latin-1 C strings; UserDefaults takes QString keys.
    return QString::fromLatin1(name);
}

class FullScreenModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        // Compositing is off unless a test turns it on before open(), so by default the mode opens
        // and closes without fades.
        WindowEffects::setCompositedForTesting(false);
        returnView = std::make_unique<NoteEditor>();
        returnView->resize(400, 300);
        returnView->setUp();
        returnView->setString(QStringLiteral("Hello world"));
        returnView->show();
    }
    void TearDown() override
    {
        // The mode was given a plain pointer to the return view in open(), so it is destroyed
        // first.
        mode.reset();
        returnView.reset();
        WindowEffects::setCompositedForTesting(std::nullopt);
        UserDefaults::resetStandardForTesting();
    }
    UserDefaults &defaults() { return UserDefaults::standard(); }

    // With "Hello world" as the text, the default range {6, 5} is location 6, length 5, selecting
    // "world".
    FullScreenMode &open(EditRange selection = {6, 5})
    {
        // Each call destroys the mode from the previous call, so a reference returned earlier must
        // not be used after the next open().
        mode = std::make_unique<FullScreenMode>(defaults());
        mode->showFullScreenOnDemand(returnView->string(), selection, returnView.get());
        return *mode;
    }

    std::unique_ptr<NoteEditor> returnView;
    std::unique_ptr<FullScreenMode> mode;
};

} // namespace

TEST_F(FullScreenModeTest, WithoutFadesTheStateSwitchesAsTheCallsReturn)
{
    struct Case
    {
        const char *name;
        bool disableAnimations;
        bool composited;
    };
    // Animations off, or a desktop that cannot show them.
    const Case cases[] = {
        {"animations off", true, true}, {"no compositing", false, false}, {"both", true, false}};
    // In each case no fade runs, so the state is Active as soon as open() returns and Closed as
    // soon as closeFullScreenOnDemand returns.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults().setBool(c.disableAnimations, key(S::DISABLE_ANIMATIONS));
        WindowEffects::setCompositedForTesting(c.composited);
        FullScreenMode &m = open();
        EXPECT_TRUE(m.fullscreenIsActive());
        EXPECT_EQ(m.state(), FullScreenMode::State::Active);
        ASSERT_TRUE(m.window()->isVisible());
        EXPECT_DOUBLE_EQ(m.window()->windowOpacity(), 1.0);
        EXPECT_EQ(m.editor()->string(), QStringLiteral("Hello world"));
        EXPECT_EQ(m.editor()->selectedRange(), (EditRange{6, 5}));
        EXPECT_EQ(m.currentTextData().text, QStringLiteral("Hello world"));
        // currentTextData carries the text and the selection's start, here 6.
        EXPECT_EQ(m.currentTextData().position, 6);

        m.closeFullScreenOnDemand();
        EXPECT_FALSE(m.fullscreenIsActive());
        EXPECT_EQ(m.state(), FullScreenMode::State::Closed);
        EXPECT_FALSE(m.window()->isVisible());
        // Closing also stops the clock.
        EXPECT_FALSE(m.clock()->isRunning());
    }
}

TEST_F(FullScreenModeTest, FadesInAndOutWhereTheDesktopShowsThem)
{
    WindowEffects::setCompositedForTesting(true);
    FullScreenMode &m = open();
    QSignalSpy states(&m, &FullScreenMode::stateChanged);
    // With compositing the mode stays in Opening with the window nearly transparent until the fade
    // ends; the wait allows up to 30 s.
    EXPECT_EQ(m.state(), FullScreenMode::State::Opening);
    EXPECT_FALSE(m.fullscreenIsActive());
    EXPECT_LT(m.window()->windowOpacity(), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.fullscreenIsActive(); }, 30000));
    EXPECT_DOUBLE_EQ(m.window()->windowOpacity(), 1.0);

    // The typed "!" replaces the selected "world", giving "Hello !".
    QTest::keyClicks(m.editor(), QStringLiteral("!"));
    m.closeFullScreenOnDemand();
    // The text is back at once; the mode stays active while the window fades out.
    EXPECT_EQ(returnView->string(), QStringLiteral("Hello !"));
    EXPECT_EQ(m.state(), FullScreenMode::State::Closing);
    EXPECT_TRUE(m.fullscreenIsActive());
    // During Closing the mode still counts as active, but the editor is read-only because its text
    // has already gone back.
    EXPECT_TRUE(m.editor()->isReadOnly());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.state() == FullScreenMode::State::Closed; }, 30000));
    EXPECT_FALSE(m.window()->isVisible());
    EXPECT_FALSE(m.fullscreenIsActive());
}

TEST_F(FullScreenModeTest, ClosingWhileFadingInStillHandsTheTextBack)
{
    WindowEffects::setCompositedForTesting(true);
    // {11, 0} puts the caret after "Hello world", so the typed "!" is appended.
    FullScreenMode &m = open({11, 0});
    QTest::keyClicks(m.editor(), QStringLiteral("!"));
    ASSERT_EQ(m.state(), FullScreenMode::State::Opening);
    QSignalSpy back(&m, &FullScreenMode::textHandedBack);
    // Closing during Opening hands the text back at once; textHandedBack's first argument is true
    // because the text changed.
    m.closeFullScreenOnDemand();
    EXPECT_EQ(returnView->string(), QStringLiteral("Hello world!"));
    ASSERT_EQ(back.count(), 1);
    EXPECT_TRUE(back.at(0).at(0).toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.state() == FullScreenMode::State::Closed; }, 30000));
}

TEST_F(FullScreenModeTest, LeavingUnchangedKeepsTheReturnViewsTextButTakesTheSelection)
{
    FullScreenMode &m = open({0, 5});
    m.editor()->setSelectedRange({6, 3});
    // The return view's document revision is recorded, so the test can show that unchanged text
    // leaves the document untouched while the selection {6, 3} is still copied back.
    const int revision = returnView->document()->revision();
    QSignalSpy back(&m, &FullScreenMode::textHandedBack);
    m.closeFullScreenOnDemand();
    EXPECT_EQ(returnView->document()->revision(), revision);
    EXPECT_EQ(returnView->selectedRange(), (EditRange{6, 3}));
    ASSERT_EQ(back.count(), 1);
    EXPECT_FALSE(back.at(0).at(0).toBool());

    // Closing again, or without handing back, changes nothing more.
    m.closeFullScreenOnDemand();
    // A second close emits no further textHandedBack.
    EXPECT_EQ(back.count(), 1);
}

TEST_F(FullScreenModeTest, ChangedTextGoesBackAndAbandoningLeavesTheReturnViewAlone)
{
    // Delayed-perform time is moved by hand through clock.advance in this test, so the pending
    // sync can be held and then checked after its delay.
    DelayedPerform::ManualClock clock;
    int syncs = 0;
    QObject observer;
    FullScreenMode &m = open({11, 0});
    // Counts syncDue signals from the editor, so the test can show that none arrive after the
    // abandoned mode closed.
    QObject::connect(m.editor(), &FullScreenEditor::syncDue, &observer, [&syncs] { ++syncs; });
    QTest::keyClicks(m.editor(), QStringLiteral(" again"));
    QSignalSpy back(&m, &FullScreenMode::textHandedBack);
    m.closeFullScreenOnDemand();
    EXPECT_EQ(returnView->string(), QStringLiteral("Hello world again"));
    // The caret lands at 11 + 6 = 17, after " again".
    EXPECT_EQ(returnView->selectedRange(), (EditRange{17, 0}));
    ASSERT_EQ(back.count(), 1);
    EXPECT_TRUE(back.at(0).at(0).toBool());

    // Opening again destroys the first mode; m is not used from here on.
    FullScreenMode &other = open({0, 0});
    QTest::keyClicks(other.editor(), QStringLiteral("Lost "));
    // The change is reported; its sync would come 0.5 s later.
    clock.advance(100);
    ASSERT_TRUE(other.editor()->syncPending());
    const int syncsBefore = syncs;
    // closeWithoutHandingBack leaves the return view's text as it was and cancels the pending
    // sync; advancing twice the sync delay then produces no syncDue.
    other.closeWithoutHandingBack();
    EXPECT_EQ(returnView->string(), QStringLiteral("Hello world again"));
    EXPECT_EQ(other.state(), FullScreenMode::State::Closed);
    // Nothing is announced after the mode closed.
    EXPECT_FALSE(other.editor()->syncPending());
    clock.advance(FullScreenEditor::syncDelayMs * 2);
    EXPECT_EQ(syncs, syncsBefore);
}

TEST_F(FullScreenModeTest, AReadOnlyReturnViewGivesAReadOnlyMode)
{
    // A read-only return view makes the full-screen editor read-only, so typed keys leave the text
    // unchanged.
    returnView->setReadOnly(true);
    FullScreenMode &m = open({0, 0});
    EXPECT_TRUE(m.editor()->isReadOnly());
    QTest::keyClicks(m.editor(), QStringLiteral("typed"));
    EXPECT_EQ(m.editor()->string(), QStringLiteral("Hello world"));
}

TEST_F(FullScreenModeTest, EscapeTheLeaveButtonAndTheDesktopsCloseLeaveTheMode)
{
    // The three ways are the Escape key, the leave button found by its object name, and the
    // window's own close. Each must hand back the "." typed before it.
    const std::function<void(FullScreenMode &)> ways[] = {
        [](FullScreenMode &m) { QTest::keyClick(m.editor(), Qt::Key_Escape); },
        [](FullScreenMode &m) {
            m.window()->findChild<QToolButton *>(QStringLiteral("FullScreenLeaveButton"))->click();
        },
        [](FullScreenMode &m) { m.window()->close(); },
    };
    for (const auto &leave : ways) {
        FullScreenMode &m = open({11, 0});
        QTest::keyClicks(m.editor(), QStringLiteral("."));
        leave(m);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return m.state() == FullScreenMode::State::Closed; }, 30000));
        EXPECT_FALSE(m.window()->isVisible());
        EXPECT_TRUE(returnView->string().endsWith(QLatin1Char('.')));
        // Restores the text, so every round starts from "Hello world" with the caret at 11.
        returnView->setString(QStringLiteral("Hello world"));
    }
}

TEST_F(FullScreenModeTest, OpeningLaysOutTheTextAreaClockAndButtonsFromTheSettings)
{
    // Width 80 percent; the height is left at the 50 the expected frame is built with.
    defaults().setInteger(80, key(S::FULLSCREEN_Textview_Width));
    defaults().setBool(true, key(S::CLOCK_Show));
    defaults().setInteger(3, key(S::CLOCK_Position));
    FullScreenMode &m = open();
    const QSize screen = m.screenSize();
    ASSERT_FALSE(screen.isEmpty());
    EXPECT_EQ(m.editor()->geometry(), FullScreenGeometry::textAreaFrame(screen, 80, 50));
    EXPECT_EQ(m.clock()->pos(),
              FullScreenGeometry::clockOrigin(screen, m.clock()->size(), true, 3));
    EXPECT_TRUE(m.clock()->isRunning());
    EXPECT_FALSE(m.clock()->text().isEmpty());
    const QFrame *buttons = m.window()->findChild<QFrame *>(QStringLiteral("FullScreenButtons"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->pos(), FullScreenGeometry::buttonsOrigin(screen, buttons->size(), true));

    // setMargins stores the width percent and resizes the editor at once. The width is screen
    // width / 100 first, then times the percent: a 1440 wide screen gives 14 × 30 = 420.
    m.setMargins(30);
    EXPECT_EQ(defaults().integerForKey(key(S::FULLSCREEN_Textview_Width)), 30);
    EXPECT_EQ(m.editor()->width(), (screen.width() / 100) * 30);
    defaults().setBool(false, key(S::FULLSCREEN_Button_Visible));
    // placeButtons reads the visibility setting again; hidden buttons are placed wholly off the
    // screen.
    m.placeButtons();
    EXPECT_FALSE(QRect(QPoint(), screen).intersects(buttons->geometry()));
}

TEST_F(FullScreenModeTest, BackgroundIsTheColourAtTheOpacityOrThePicture)
{
    // The colour's own alpha of 10 plays no part: rgb() drops alpha, and the painted alpha comes
    // from the 0.5 opacity setting.
    FullScreenSettings::setBackgroundColor(defaults(), QColor(20, 40, 60, 10));
    defaults().setDouble(0.5, key(S::FULLSCREEN_Background_Opacity));
    FullScreenMode &m = open();
    QColor painted = m.window()->backgroundColour();
    EXPECT_EQ(painted.rgb(), QColor(20, 40, 60).rgb());
    EXPECT_NEAR(painted.alphaF(), 0.5, 0.01);
    // setTransparency both repaints and stores the new opacity.
    m.setTransparency(0.8);
    EXPECT_NEAR(m.window()->backgroundColour().alphaF(), 0.8, 0.01);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey(key(S::FULLSCREEN_Background_Opacity)), 0.8);

    // A picture that cannot be read leaves the colour, and says so.
    QTemporaryDir dir;
    defaults().setString(dir.filePath("missing.png"), key(S::FULLSCREEN_Main_Backgroundimage_Path));
    defaults().setBool(true, key(S::FULLSCREEN_Main_Backgroundimage_Use));
    {
        // LogCapture collects log output only while this block runs; an unreadable file leaves no
        // image and logs its message.
        LogCapture log;
        m.applyBackgroundImageUse();
        EXPECT_TRUE(log.contains(QStringLiteral("The picture could not be read")));
    }
    EXPECT_TRUE(m.window()->backgroundImage().isNull());

    // A picture is composed to the screen's size; switching pictures off brings the
    // colour back.
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    const QString file = dir.filePath("picture.png");
    ASSERT_TRUE(picture.save(file));
    // Replaces the file dialog with a function that returns the saved file. Choosing stores the
    // path and a non-empty bookmark, and the 64 × 32 picture is composed to the full screen size.
    m.setImageChooserForTesting([&](QWidget *, const QString &) { return file; });
    m.selectBackgroundImage();
    EXPECT_EQ(defaults().stringForKey(key(S::FULLSCREEN_Main_Backgroundimage_Path)), file);
    EXPECT_FALSE(defaults().dataForKey(key(S::FULLSCREEN_Main_Backgroundimage_Bookmark)).isEmpty());
    EXPECT_EQ(m.window()->backgroundImage().size(), m.screenSize());
    // Turning Use off and applying again removes the picture.
    defaults().setBool(false, key(S::FULLSCREEN_Main_Backgroundimage_Use));
    m.applyBackgroundImageUse();
    EXPECT_TRUE(m.window()->backgroundImage().isNull());
}

// The picture dialog starts in the folder of the picture chosen last (not in the
// support folder, where the preferences keep their copy), else at home.
TEST_F(FullScreenModeTest, ThePictureDialogStartsInTheLastPicturesFolderElseAtHome)
{
    FullScreenMode &m = open();
    QStringList starts;
    QString answer;
    m.setImageChooserForTesting([&](QWidget *, const QString &start) {
        starts << start;
        return answer;
    });
    // Nothing is stored yet, so this first call starts at home.
    m.selectBackgroundImage();

    QTemporaryDir dir;
    // canonicalFilePath resolves links in the temporary path, so the expected start folder is in
    // resolved form.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    answer = folder + "/picture.png";
    m.selectBackgroundImage();
    answer.clear();
    m.selectBackgroundImage();

    // The copy in the support folder, or a folder that is gone, starts at home.
    defaults().setString(AppSupportFilePaths::appSupportFilePath() + "/fullscreen.png",
                         key(S::FULLSCREEN_Main_Backgroundimage_Path));
    // The support folder is created so that it exists. Its home start then comes from its being
    // the support folder, not from its being missing.
    QDir().mkpath(AppSupportFilePaths::appSupportFilePath());
    m.selectBackgroundImage();
    defaults().setString(folder + "/gone/picture.png",
                         key(S::FULLSCREEN_Main_Backgroundimage_Path));
    m.selectBackgroundImage();
    // Calls in order: nothing stored, then the call that stores folder/picture.png (still nothing
    // stored while it runs), then the folder of that stored picture, then the support folder and
    // the gone folder, both at home.
    EXPECT_EQ(starts, (QStringList{QDir::homePath(), QDir::homePath(), folder, QDir::homePath(),
                                   QDir::homePath()}));
}

TEST_F(FullScreenModeTest, AnEnormousPictureIsRefusedBeforeItIsDecoded)
{
    // A PNG whose header claims 40000 × 40000 pixels (6.4 GB): the reader's
    // allocation limit turns it away instead of the program trying to hold it.
    const auto crc = [](const QByteArray &bytes) {
        // The checksum each PNG chunk ends with, computed one bit at a time and inverted at the
        // start and end.
        quint32 c = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    // Writes a chunk as the data length in four big-endian bytes, the type, the data, then the
    // checksum over type and data (not over the length), also big-endian.
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        QByteArray out;
        const quint32 length = quint32(data.size());
        out.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8));
        out.append(char(length));
        const quint32 sum = crc(type + data);
        out.append(type).append(data);
        out.append(char(sum >> 24))
            .append(char(sum >> 16))
            .append(char(sum >> 8))
            .append(char(sum));
        return out;
    };
    const QByteArray ihdr("\x00\x00\x9C\x40\x00\x00\x9C\x40\x08\x06\x00\x00\x00", 13);
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    // The signature and the three chunks make a file that is complete in form, so the refusal has
    // to come from what the header claims.
    png += chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(16, '\0')) + chunk("IEND", {});
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    LogCapture log;
    // readBackgroundImage is static and can be called without a mode; on refusal it gives a null
    // image and logs.
    EXPECT_TRUE(FullScreenMode::readBackgroundImage(path).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("The picture could not be read")));

    // Also when something else in the process lifted the reader's own limit.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    EXPECT_TRUE(FullScreenMode::readBackgroundImage(path).isNull());
    QImageReader::setAllocationLimit(limit);
}

TEST_F(FullScreenModeTest, ScrollingOverTheBackgroundScrollsTheTextOnlyWhenAsked)
{
    QString text;
    // 400 lines make the text taller than the editor, so the scroll bar has room to move.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    returnView->setString(text);
    FullScreenMode &m = open({0, 0});
    QScrollBar *bar = m.editor()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto scroll = [&] {
        const QPointF at(2, 2); // the top-left corner: background
        // A wheel event at (2, 2) in window coordinates, which is background, with an angle delta
        // of -120 (one notch toward the end), is sent to the window, not to the editor.
        QWheelEvent wheel(at, m.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m.window(), &wheel);
    };
    // Scrolling from outside is off by default; applyOutsideScrolling must be called to pick up
    // the changed setting.
    scroll();
    EXPECT_EQ(bar->value(), 0);
    defaults().setBool(true, key(S::FULLSCREEN_OUTSIDE_SCROLL));
    m.applyOutsideScrolling();
    scroll();
    EXPECT_GT(bar->value(), 0);
}

TEST_F(FullScreenModeTest, SettingsPanelOffersTheFixedListsAndAppliesAChoice)
{
    EXPECT_EQ(FullScreenSettingsPanel::fontSizeItems().size(), 22);
    EXPECT_EQ(FullScreenSettingsPanel::fontSizeItems().first(), QStringLiteral("8"));
    EXPECT_EQ(FullScreenSettingsPanel::fontSizeItems().last(), QStringLiteral("84"));
    EXPECT_EQ(FullScreenSettingsPanel::spacingItems().size(), 21);
    EXPECT_EQ(FullScreenSettingsPanel::spacingItems().last(), QStringLiteral("20"));
    const QStringList indents = FullScreenSettingsPanel::indentItems();
    EXPECT_EQ(indents.size(), 13);
    EXPECT_EQ(indents.at(1), QStringLiteral("5"));
    const QStringList paddings = FullScreenSettingsPanel::paddingItems();
    EXPECT_EQ(paddings.size(), 101);
    // " - " heads the padding list and is what the field shows for the seeded padding below.
    EXPECT_EQ(paddings.first(), QStringLiteral(" - "));
    EXPECT_EQ(paddings.at(1), QStringLiteral("2"));
    EXPECT_EQ(paddings.last(), QStringLiteral("200"));

    // The main key is set before open(), so the full-screen spacing seeded from it reads 4.
    defaults().setInteger(4, QStringLiteral("TextViewLineSpacing"));
    FullScreenMode &m = open();
    m.togglePreferences();
    FullScreenSettingsPanel *panel = m.settingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // It shows the full-screen values, seeded from the main editor's.
    auto *spacing =
        qobject_cast<QComboBox *>(panel->control(QStringLiteral("Fullscreen_LineSpacing")));
    ASSERT_NE(spacing, nullptr);
    EXPECT_EQ(spacing->currentText(), QStringLiteral("4"));
    auto *padding =
        qobject_cast<QComboBox *>(panel->control(QStringLiteral("Fullscreen_Padding_TB")));
    ASSERT_NE(padding, nullptr);
    EXPECT_EQ(padding->currentText(), QStringLiteral(" - "));

    // Choosing writes the full-screen key alone and lays the text out again.
    spacing->setCurrentIndex(spacing->findText(QStringLiteral("12")));
    // setCurrentIndex alone does not emit activated, which QComboBox sends only on a user's
    // choice, so the signal is emitted by hand to simulate one.
    Q_EMIT spacing->activated(spacing->currentIndex());
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("Fullscreen_LineSpacing")), 12);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("TextViewLineSpacing")), 4);
    // The first block's line height of 12 shows the text was laid out again with the new spacing.
    EXPECT_EQ(m.editor()->document()->begin().blockFormat().lineHeight(), 12);
    padding->setCurrentIndex(padding->findText(QStringLiteral("24")));
    Q_EMIT padding->activated(padding->currentIndex());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Fullscreen_Padding_TB")),
              QStringLiteral("24"));

    auto *corner = qobject_cast<QComboBox *>(panel->control(key(S::CLOCK_Position)));
    ASSERT_NE(corner, nullptr);
    defaults().setBool(true, key(S::CLOCK_Show));
    // The corner box's item data holds the corner number; choosing 2 stores it and moves the clock
    // to the top-right position.
    corner->setCurrentIndex(corner->findData(2));
    Q_EMIT corner->activated(corner->currentIndex());
    EXPECT_EQ(defaults().integerForKey(key(S::CLOCK_Position)), 2);
    EXPECT_EQ(m.clock()->pos(),
              FullScreenGeometry::clockOrigin(m.screenSize(), m.clock()->size(), true, 2));

    // The toggle hides the panel; it is shown again, then closing the mode hides it too.
    m.togglePreferences();
    EXPECT_FALSE(panel->isVisible());
    m.togglePreferences();
    m.closeFullScreenOnDemand();
    EXPECT_FALSE(panel->isVisible());
}

// The seeded family is often not installed (it comes from another desktop): the
// field then names the family the text is drawn in, and the setting stays.
TEST_F(FullScreenModeTest, TheFontFieldNamesTheFamilyInUseWhenTheStoredOneIsMissing)
{
    const QString missing = QStringLiteral("No Such Family Lorewick");
    // The assertion makes sure the test family is really absent.
    ASSERT_FALSE(QFontDatabase::families().contains(missing));
    defaults().setString(missing, QStringLiteral("Fullscreen_FontStyle"));
    FullScreenMode &m = open();
    m.togglePreferences();
    FullScreenSettingsPanel *panel = m.settingsPanel();
    ASSERT_NE(panel, nullptr);
    auto *family =
        qobject_cast<QComboBox *>(panel->control(QStringLiteral("Fullscreen_FontStyle")));
    ASSERT_NE(family, nullptr);
    // QFontInfo gives the family the editor's font resolved to, which is what the field must show;
    // the stored missing name is left as it was.
    const QString used = QFontInfo(m.editor()->font()).family();
    ASSERT_FALSE(used.isEmpty());
    EXPECT_EQ(family->currentText(), used);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Fullscreen_FontStyle")), missing);

    // An installed family is shown as it is stored.
    const QString installed = QFontDatabase::families().value(0);
    defaults().setString(installed, QStringLiteral("Fullscreen_FontStyle"));
    // Hiding and reopening the panel makes it read the stored family again.
    m.togglePreferences();
    m.togglePreferences();
    EXPECT_EQ(family->currentText(), installed);
}
