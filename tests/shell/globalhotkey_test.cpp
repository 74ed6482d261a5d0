/*
 * Checks the global hot key against a fake grabber that logs its grab and release requests instead
 * of touching the display. Nothing is grabbed without a stored shortcut; a stored one is grabbed
 * on construction; a new one releases the old combination before grabbing; clearing the shortcut
 * releases it; and a refused grab leaves nothing registered. It also checks that a press on the
 * grabber emits triggered, that modifiers survive the round trip through the preferences' flag
 * encoding, and the X11 grabber's key and modifier mappings.
 */
#include "platform/userdefaults.h"
#include "shell/generalpreferences.h"
#include "shell/globalhotkey.h"
#include "shell/x11hotkeygrabber.h"

#include <QKeySequence>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Holds keys on paper: records what it was asked to hold.
class FakeGrabber : public HotKeyGrabber
{
public:
    // Every request is logged in portable text, refused ones too, so tests compare the log with
    // plain strings.
    bool grab(QKeyCombination combination) override
    {
        log.append("grab " + QKeySequence(combination).toString(QKeySequence::PortableText));
        if (refuse)
            return false;
        held = combination;
        return true;
    }
    void release() override
    {
        // Releasing with nothing held adds no entry, so the log shows only real releases.
        if (held)
            log.append("release");
        held.reset();
    }
    bool isHolding() const override { return held.has_value(); }
    // Lets a test fire the grabber's trigger() the way a key press would.
    void press() { trigger(); }

    std::optional<QKeyCombination> held;
    QStringList log;
    bool refuse = false;
};

// Stores a combination through the same recorder encoding the preferences use.
void saveShortcut(QKeyCombination combination)
{
    GeneralPreferences::saveShortcut(UserDefaults::standard(),
                                     GeneralPreferences::recorderValueForCombination(combination));
}

class GlobalHotKeyTest : public testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
};
} // namespace

TEST_F(GlobalHotKeyTest, NothingIsHeldWithoutAStoredHotKey)
{
    auto grabber = std::make_unique<FakeGrabber>();
    FakeGrabber *fake = grabber.get();
    GlobalHotKey hotKey(UserDefaults::standard(), std::move(grabber));
    // An empty log means the constructor asked for neither a grab nor a release.
    EXPECT_TRUE(fake->log.isEmpty());
    EXPECT_FALSE(hotKey.registeredCombination());
}

// The stored combination is held from the start; a new one replaces it (the old one
// is let go first); clearing it in the preferences lets go of it at once.
TEST_F(GlobalHotKeyTest, ChangingTheHotKeyLetsGoOfTheOldOne)
{
    saveShortcut(Qt::CTRL | Qt::ALT | Qt::Key_H);
    auto grabber = std::make_unique<FakeGrabber>();
    FakeGrabber *fake = grabber.get();
    GlobalHotKey hotKey(UserDefaults::standard(), std::move(grabber));
    EXPECT_EQ(fake->log, QStringList{"grab Ctrl+Alt+H"});
    EXPECT_EQ(hotKey.registeredCombination(), Qt::CTRL | Qt::ALT | Qt::Key_H);

    saveShortcut(Qt::META | Qt::SHIFT | Qt::Key_F5);
    // What the preferences' shortcutChanged() reaches.
    hotKey.setupGlobalShortcut();
    // (Qt decides the order in which the modifiers are written.)
    const QString metaShiftF5 =
        QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_F5).toString(QKeySequence::PortableText);
    // The old combination is released before the new one is grabbed.
    EXPECT_EQ(fake->log, (QStringList{"grab Ctrl+Alt+H", "release", "grab " + metaShiftF5}));
    EXPECT_EQ(fake->held, Qt::META | Qt::SHIFT | Qt::Key_F5);

    // No setupGlobalShortcut call follows, so saving the empty shortcut alone must reach the hot
    // key and release the key.
    GeneralPreferences::saveShortcut(UserDefaults::standard(), {});
    EXPECT_EQ(fake->log.last(), "release");
    EXPECT_FALSE(fake->held);
    EXPECT_FALSE(hotKey.registeredCombination());
}

TEST_F(GlobalHotKeyTest, ARefusedCombinationIsNotRegistered)
{
    saveShortcut(Qt::CTRL | Qt::Key_Space);
    auto grabber = std::make_unique<FakeGrabber>();
    grabber->refuse = true;
    GlobalHotKey hotKey(UserDefaults::standard(), std::move(grabber));
    // The grab was refused, so nothing is registered even though a shortcut is stored.
    EXPECT_FALSE(hotKey.registeredCombination());
}

TEST_F(GlobalHotKeyTest, PressingItSaysItWasTriggered)
{
    saveShortcut(Qt::CTRL | Qt::ALT | Qt::Key_H);
    auto grabber = std::make_unique<FakeGrabber>();
    FakeGrabber *fake = grabber.get();
    GlobalHotKey hotKey(UserDefaults::standard(), std::move(grabber));
    QSignalSpy triggered(&hotKey, &GlobalHotKey::triggered);
    fake->press();
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(GlobalHotKeyTest, TheModifierFlagsMapBackToQtModifiers)
{
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ShiftModifier | Qt::AltModifier,
          Qt::MetaModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier,
          Qt::KeyboardModifiers()}) {
        // Each set, including no modifiers at all, must come back unchanged after encoding to
        // flags and decoding.
        EXPECT_EQ(GlobalHotKey::modifiersForCarbonFlags(
                      GeneralPreferences::carbonFlagsForModifiers(modifiers)),
                  modifiers);
    }
}

TEST(X11HotKeyGrabber, KeysAndModifiersMapToX11)
{
    const struct
    {
        Qt::Key key;
        std::uint32_t keysym;
    } keys[] = {{Qt::Key_H, 'h'},           {Qt::Key_5, '5'},       {Qt::Key_Space, 0x20},
                {Qt::Key_F1, 0xffbe},       {Qt::Key_F12, 0xffc9},  {Qt::Key_Comma, ','},
                {Qt::Key_Adiaeresis, 0xe4}, {Qt::Key_Home, 0xff50}, {Qt::Key_VolumeUp, 0}};
    // A key with no mapping, as in the last row, must give 0; the streamed key number names any
    // row that fails.
    for (const auto &k : keys)
        EXPECT_EQ(X11HotKeyGrabber::keysymForKey(k.key), k.keysym) << int(k.key);
    EXPECT_EQ(X11HotKeyGrabber::maskForModifiers(Qt::ShiftModifier | Qt::ControlModifier |
                                                 Qt::AltModifier | Qt::MetaModifier),
              1 | 4 | 8 | 64);
}
