/*
 * Tests UserDefaults, a key-value store backed by a JSON file. Persistent values shadow fall-backs
 * registered in memory, typed reads coerce whatever was stored, and every supported kind of value
 * comes back exact after a restart. A store file that cannot be read, has the wrong shape or holds
 * a bad value is renamed to a "defaults.json.corrupt-*" copy, reported through the log and
 * loadProblem, and the store starts from its fall-backs. The fixture gives each test a fresh
 * folder, and expectSame compares QVariants by type as well as value.
 */
#include "platform/log.h"
#include "platform/userdefaults.h"
#include "support/filemodes.h"
#include "support/nonregularfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <unistd.h>

namespace {

// Each test gets its own QTemporaryDir, removed when the test ends, so store files and set-aside
// copies never carry over between tests.
class UserDefaultsTest : public testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/defaults.json"); }

    // Puts raw bytes at the store path before a UserDefaults opens it. ASSERT_TRUE in a void
    // helper returns only from the helper, so a failed open skips the write but not the rest of
    // the test.
    void writeStore(const QByteArray &content)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Lists the set-aside copies. Dirs is included because a folder standing at the store path is
    // set aside as a folder.
    QStringList asideFiles() const
    {
        return QDir(dir.path())
            .entryList({QStringLiteral("defaults.json.corrupt-*")},
                       QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Gives a marker text instead of an empty array when the file cannot be opened, so a missing
    // file never matches expected content.
    static QByteArray readFile(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
};

// Equal in value and in type, all the way down (QVariant's == calls 1 and true equal).
void expectSame(const QVariant &actual, const QVariant &expected, const QString &where = {})
{
    // The label grows with each recursive call, for example "Nested[0].rows[3] after", so a
    // failure names the exact element.
    SCOPED_TRACE(where.toStdString());
    ASSERT_EQ(actual.isValid(), expected.isValid());
    // Comparing type names first catches a qint64 that came back as a double, or a QStringList
    // that came back as a QVariantList, before any value is compared.
    ASSERT_EQ(QString::fromLatin1(actual.typeName()), QString::fromLatin1(expected.typeName()));
    switch (expected.typeId()) {
    case QMetaType::QVariantList: {
        const QVariantList a = actual.toList(), e = expected.toList();
        ASSERT_EQ(a.size(), e.size());
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSame(a.at(i), e.at(i), where + QStringLiteral("[%1]").arg(i));
        break;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap a = actual.toMap(), e = expected.toMap();
        // QVariantMap keeps its keys sorted, so an extra or a missing key fails here before any
        // value is walked.
        ASSERT_EQ(a.keys(), e.keys());
        for (auto it = e.begin(); it != e.end(); ++it)
            expectSame(a.value(it.key()), it.value(), where + QLatin1Char('.') + it.key());
        break;
    }
    case QMetaType::Double: {
        const double a = actual.toDouble(), e = expected.toDouble();
        // NaN never equals itself, so it is checked with isnan. For other doubles, signbit
        // separates -0.0 from 0.0, which == treats as equal.
        if (std::isnan(e)) {
            EXPECT_TRUE(std::isnan(a));
        } else {
            EXPECT_EQ(a, e);
            EXPECT_EQ(std::signbit(a), std::signbit(e));
        }
        break;
    }
    default:
        EXPECT_EQ(actual, expected);
    }
}

// Tests the order of lookup: a stored value wins over a fall-back, and a fall-back wins over
// nothing.
TEST_F(UserDefaultsTest, PersistentValueOverFallBackOverAbsent)
{
    UserDefaults defaults(path());
    defaults.registerDefaults({{"Font", "Serif"}});

    EXPECT_TRUE(defaults.contains("Font"));
    EXPECT_EQ(defaults.stringForKey("Font"), "Serif");

    // The value comes first and the key second in every setter.
    defaults.setString("Mono", "Font");
    EXPECT_EQ(defaults.stringForKey("Font"), "Mono");

    // Removing the stored value uncovers the registered fall-back again; the key does not become
    // absent.
    defaults.removeObject("Font");
    EXPECT_EQ(defaults.stringForKey("Font"), "Serif");

    EXPECT_FALSE(defaults.contains("Missing"));
    EXPECT_FALSE(defaults.object("Missing").isValid());
    EXPECT_FALSE(defaults.optionalString("Missing").has_value());
    // An absent key gives a null QString, which the empty-string case below must not be confused
    // with.
    EXPECT_TRUE(defaults.stringForKey("Missing").isNull());

    // The empty string is a value, not absence, and stays one after a restart.
    defaults.setString(QString(""), "Empty");
    const UserDefaults reopened(path());
    // Both the live store and a fresh one reading the same file are checked, so the empty string
    // must survive both saving and loading.
    for (const UserDefaults *store : {static_cast<const UserDefaults *>(&defaults), &reopened}) {
        EXPECT_TRUE(store->contains("Empty"));
        ASSERT_TRUE(store->optionalString("Empty").has_value());
        EXPECT_TRUE(store->optionalString("Empty")->isEmpty());
        EXPECT_FALSE(store->stringForKey("Empty").isNull());
    }
    // Fall-backs are never written to the file.
    EXPECT_FALSE(UserDefaults(path()).contains("Font"));
}

// Registration merges key by key: the second call replaces Size and keeps Wrap from the first.
TEST_F(UserDefaultsTest, LaterRegistrationReplacesAKey)
{
    UserDefaults defaults(path());
    defaults.registerDefaults({{"Size", 12}, {"Wrap", true}});
    defaults.registerDefaults({{"Size", 14}});
    EXPECT_EQ(defaults.integerForKey("Size"), 14);
    EXPECT_TRUE(defaults.boolForKey("Wrap"));
}

// One stored value, with what each typed reader should give for it.
struct CoercionRow
{
    const char *name;
    QVariant value;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    QString asString; // null: stringForKey gives no string
};

// All rows reuse one key, each setObject replacing the last. A string is true only for yes, true
// (in any case) or "1", so "2" reads false though its integer is 2. A number is true when it is
// not zero. The integer and double readers take the leading number, so "1e3" gives 1 and 1000.
// "3.75" gives 3 and 3.75. Data, lists, maps and absent values give a null string.
TEST_F(UserDefaultsTest, TypedReadsCoerceLikeThePlatform)
{
    constexpr qint64 maxInt = std::numeric_limits<qint64>::max();
    constexpr qint64 minInt = std::numeric_limits<qint64>::min();
    const CoercionRow rows[] = {
        {"YES", "YES", true, 0, 0, "YES"},
        {"yes", "yes", true, 0, 0, "yes"},
        {"true", "true", true, 0, 0, "true"},
        {"TRUE any case", "True", true, 0, 0, "True"},
        {"string 1", "1", true, 1, 1, "1"},
        {"NO", "NO", false, 0, 0, "NO"},
        {"string 0", "0", false, 0, 0, "0"},
        {"other string", "maybe", false, 0, 0, "maybe"},
        {"other number string", "2", false, 2, 2, "2"},
        {"lone minus", " - ", false, 0, 0, " - "},
        {"leading integer", "  -12abc", false, -12, -12, "  -12abc"},
        {"plus sign", "+7", false, 7, 7, "+7"},
        {"decimal string", "3.75", false, 3, 3.75, "3.75"},
        {"exponent string", "1e3", false, 1, 1000, "1e3"},
        {"exponent beyond double", "1e400", false, 1, std::numeric_limits<double>::infinity(),
         "1e400"},
        {"exponent below double", "-1e-400", false, -1, 0, "-1e-400"},
        {"hex is not read", "0x1A", false, 0, 0, "0x1A"},
        {"empty string", "", false, 0, 0, ""},
        {"integer overflow", "99999999999999999999", false, maxInt, 1e20, "99999999999999999999"},
        {"negative overflow", "-99999999999999999999", false, minInt, -1e20,
         "-99999999999999999999"},
        {"integer", 42, true, 42, 42, "42"},
        {"zero", 0, false, 0, 0, "0"},
        {"double", 2.9, true, 2, 2.9, "2.9"},
        {"negative double truncates", -2.9, true, -2, -2.9, "-2.9"},
        {"shortest double text", 0.1, true, 0, 0.1, "0.1"},
        {"whole double", 3.0, true, 3, 3, "3"},
        {"huge double clamps", 1e300, true, maxInt, 1e300, "1e+300"},
        {"bool true", true, true, 1, 1, "1"},
        {"bool false", false, false, 0, 0, "0"},
        {"data", QByteArray("1"), false, 0, 0, QString()},
        {"list", QVariantList{1}, false, 0, 0, QString()},
        {"map", QVariantMap{{"a", 1}}, false, 0, 0, QString()},
        {"absent", QVariant(), false, 0, 0, QString()},
    };
    UserDefaults defaults(path());
    for (const CoercionRow &row : rows) {
        SCOPED_TRACE(row.name);
        // For the "absent" row this stores an invalid QVariant, and the row expects the answers of
        // a missing key: false, 0, 0 and a null string.
        defaults.setObject(row.value, "Key");
        EXPECT_EQ(defaults.boolForKey("Key"), row.asBool);
        EXPECT_EQ(defaults.integerForKey("Key"), row.asInteger);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("Key"), row.asDouble);
        EXPECT_EQ(defaults.stringForKey("Key"), row.asString);
        EXPECT_EQ(defaults.stringForKey("Key").isNull(), row.asString.isNull());
    }
}

// A German default locale uses a decimal comma; the store must still read "1.5" as 1.5 and write
// 1.5 as "1.5".
TEST_F(UserDefaultsTest, DecimalStringsIgnoreTheUserLocale)
{
    // The default locale is put back at the end. Only EXPECT checks sit in between, so a failed
    // check does not skip that step.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German));
    UserDefaults defaults(path());
    defaults.setString("1.5", "Zoom");
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("Zoom"), 1.5);
    defaults.setDouble(1.5, "Zoom");
    EXPECT_EQ(defaults.stringForKey("Zoom"), "1.5");
    QLocale::setDefault(previous);
}

// Each collection reader answers only for its own kind. A QStringList counts as a list and a
// QVariantHash as a map. Asking for the other kind gives an empty answer, and dataForKey gives a
// null array for a list.
TEST_F(UserDefaultsTest, CollectionReadsAnswerOnlyTheirOwnType)
{
    UserDefaults defaults(path());
    defaults.setObject(QStringList{"a", "b"}, "Strings");
    defaults.setObject(QVariantList{"a", 1}, "Mixed");
    defaults.setObject(QVariantHash{{"k", "v"}}, "Hash");

    EXPECT_EQ(defaults.arrayForKey("Strings"), QVariantList({"a", "b"}));
    EXPECT_EQ(defaults.arrayForKey("Mixed").size(), 2);
    EXPECT_EQ(defaults.dictionaryForKey("Hash"), QVariantMap({{"k", "v"}}));
    EXPECT_TRUE(defaults.dictionaryForKey("Strings").isEmpty());
    EXPECT_TRUE(defaults.arrayForKey("Hash").isEmpty());
    EXPECT_TRUE(defaults.dataForKey("Strings").isNull());
}

// Every kind of value is written by one store and read by a second store on the same file; both
// reads must match type and value exactly.
TEST_F(UserDefaultsTest, EveryKindOfValueSurvivesARestartExactly)
{
    // All 256 byte values, including zero and bytes that are not valid UTF-8, so Data has to be
    // stored in a form that keeps any bytes.
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    // Negative zero, the smallest subnormal, infinity and NaN are doubles that JSON cannot hold as
    // plain numbers. LooksTagged is a real map whose key matches a tag used in the file, for
    // example {"int": "7"}, so it must not be read back as a tagged integer.
    const QVariantMap values{
        {"Bool", true},
        {"False", false},
        {"Int", qint64(-5)},
        {"Big", std::numeric_limits<qint64>::max()},
        {"Small", std::numeric_limits<qint64>::min()},
        {"Double", 0.1},
        {"NegativeZero", -0.0},
        {"Tiny", 5e-324},
        {"Infinity", std::numeric_limits<double>::infinity()},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"String", QString::fromUtf8("Grüße \xF0\x9F\x93\x9D \"quoted\"\n")},
        {"Data", allBytes},
        {"EmptyData", QByteArray()},
        {"Date", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 678), Qt::UTC)},
        {"EmptyList", QVariantList()},
        {"EmptyMap", QVariantMap()},
        // Shapes a tagged value could be mistaken for.
        {"LooksTagged", QVariantMap{{"int", "7"}}},
        {"Nested", QVariantList{QVariantMap{{"rows", QVariantList{qint64(1), "two", 3.5,
                                                                  QByteArray("\x00\x01", 2)}},
                                            {"on", false}},
                                QVariantList{QVariantList{}}}},
    };
    {
        UserDefaults defaults(path());
        for (auto it = values.begin(); it != values.end(); ++it) {
            ASSERT_TRUE(defaults.setObject(it.value(), it.key()));
            expectSame(defaults.object(it.key()), it.value(), it.key() + " before");
        }
    }
    UserDefaults reopened(path());
    for (auto it = values.begin(); it != values.end(); ++it)
        expectSame(reopened.object(it.key()), it.value(), it.key() + " after");
    // The file holds exactly these keys and nothing extra.
    EXPECT_EQ(reopened.persistentDomain().size(), values.size());
}

// An int comes back as qint64, a float as double and a QStringList as QVariantList. The live store
// already gives the widened types, so a value reads the same before and after a restart.
TEST_F(UserDefaultsTest, NarrowTypesAreWidenedAsTheyWillReadBack)
{
    UserDefaults defaults(path());
    defaults.setObject(int(3), "Int");
    defaults.setObject(float(0.5f), "Float");
    defaults.setObject(QStringList{"x"}, "List");
    const UserDefaults reopened(path());
    for (const UserDefaults *store : {static_cast<const UserDefaults *>(&defaults), &reopened}) {
        expectSame(store->object("Int"), QVariant(qint64(3)), "Int");
        expectSame(store->object("Float"), QVariant(0.5), "Float");
        expectSame(store->object("List"), QVariantList{"x"}, "List");
    }
}

// QPointF has no form in the file. setObject returns false, logs the key and leaves the earlier 1
// in place. A list is refused as a whole when even one element cannot be stored.
TEST_F(UserDefaultsTest, ValuesTheFileCannotHoldAreRefused)
{
    UserDefaults defaults(path());
    defaults.setInteger(1, "Point");
    LogCapture log;
    EXPECT_FALSE(defaults.setObject(QPointF(1, 2), "Point"));
    EXPECT_FALSE(defaults.setObject(QVariantList{1, QPointF(1, 2)}, "Point"));
    EXPECT_TRUE(log.contains("Point"));
    EXPECT_EQ(defaults.integerForKey("Point"), 1);
}

// valueChanged fires only when what a read gives changes. Setting the same value again, or
// removing what is gone, sends nothing. registerDefaults signals B because B goes from nothing to
// "x". Setting "x" over that fall-back is silent, and "y" signals. That makes three As and two Bs.
TEST_F(UserDefaultsTest, AChangedValueNotifiesItsKey)
{
    UserDefaults defaults(path());
    QSignalSpy spy(&defaults, &UserDefaults::valueChanged);

    defaults.setInteger(1, "A");
    defaults.setInteger(1, "A"); // same value: nothing to tell
    defaults.setInteger(2, "A");
    defaults.removeObject("A");
    defaults.removeObject("A"); // already gone
    defaults.registerDefaults({{"B", "x"}});
    defaults.setString("x", "B"); // reads the same as before
    defaults.setString("y", "B");

    QStringList keys;
    for (const QList<QVariant> &call : spy)
        keys.append(call.at(0).toString());
    EXPECT_EQ(keys, QStringList({"A", "A", "A", "B", "B"}));
}

// observe calls back only for its own key, and only while the context object lives. Once the
// context is destroyed, a change of Watched no longer reaches the counter.
TEST_F(UserDefaultsTest, ObserveCallsForItsKeyUntilItsContextGoes)
{
    UserDefaults defaults(path());
    int calls = 0;
    auto context = std::make_unique<QObject>();
    defaults.observe(context.get(), "Watched", [&calls] { ++calls; });
    defaults.setInteger(1, "Watched");
    defaults.setInteger(1, "Other");
    EXPECT_EQ(calls, 1);
    context.reset();
    defaults.setInteger(2, "Watched");
    EXPECT_EQ(calls, 1);
}

// The file stops in the middle of a value. Loading logs the path, keeps the exact bytes in one
// aside copy, and serves the fall-back.
TEST_F(UserDefaultsTest, ACorruptFileIsKeptAsideAndTheFallBacksServe)
{
    const QByteArray damaged = "{ \"format\": 1, \"values\": { \"Font\": ";
    writeStore(damaged);
    LogCapture log;
    UserDefaults defaults(path());
    defaults.registerDefaults({{"Font", "Serif"}});

    EXPECT_EQ(defaults.stringForKey("Font"), "Serif");
    EXPECT_TRUE(log.contains(path()));
    ASSERT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(readFile(dir.path() + "/" + asideFiles().at(0)), damaged);

    // Saving starts a fresh file and leaves the damaged one alone.
    defaults.setString("Mono", "Font");
    EXPECT_EQ(UserDefaults(path()).stringForKey("Font"), "Mono");
    ASSERT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(readFile(dir.path() + "/" + asideFiles().at(0)), damaged);

    // A second damaged file in the same second gets a name of its own.
    writeStore("second");
    UserDefaults again(path());
    EXPECT_EQ(asideFiles().size(), 2);
    EXPECT_FALSE(again.contains("Font"));
}

// Each shape is valid JSON that the store does not accept: a top-level array, a missing format, a
// tag with bad text, an unknown tag, and a bare number or bad data under a key. Each holds at most
// the one key A, so the domain comes out empty. The file is set aside and logged either way.
TEST_F(UserDefaultsTest, FilesOfAnotherShapeCountAsCorrupt)
{
    const QByteArray shapes[] = {
        "[]",
        R"({"values": {}})",
        R"({"format": 1, "values": {"A": {"int": "seven"}}})",
        R"({"format": 1, "values": {"A": {"unknown": "1"}}})",
        R"({"format": 1, "values": {"A": 12}})",
        R"({"format": 1, "values": {"A": {"data": "***"}}})",
    };
    for (const QByteArray &shape : shapes) {
        SCOPED_TRACE(shape.toStdString());
        // Every round starts with an empty folder, so the count of aside copies belongs to this
        // shape alone.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeStore(shape);
        LogCapture log;
        UserDefaults defaults(path());
        EXPECT_TRUE(defaults.persistentDomain().isEmpty());
        EXPECT_EQ(asideFiles().size(), 1);
        EXPECT_FALSE(log.messages().isEmpty());
    }
}

// A folder at the store path cannot be opened as a file. It is set aside, which is why asideFiles
// also lists folders, and a later save creates a real file there.
TEST_F(UserDefaultsTest, AStoreThatCannotBeReadIsMovedAsideToo)
{
    QDir().mkpath(path()); // a folder where the file should be: opening it fails
    LogCapture log;
    UserDefaults defaults(path());
    EXPECT_TRUE(log.contains(path()));
    EXPECT_EQ(asideFiles().size(), 1);
    defaults.setBool(true, "Saved");
    EXPECT_TRUE(UserDefaults(path()).boolForKey("Saved"));
}

// The folder is read-only, so the garbage can neither be parsed nor renamed. The value set during
// this run lives only in memory, and the file must keep its old bytes.
TEST_F(UserDefaultsTest, AFileThatCanBeNeitherReadNorMovedIsNeverOverwritten)
{
    // The folder is read-only, so nothing can be renamed in it.
    writeStore("garbage");
    const FileModesBind modes;
    // The test stops here unless modes.active() holds.
    ASSERT_TRUE(modes.active());
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    LogCapture log;
    {
        UserDefaults defaults(path());
        defaults.setBool(true, "Lost");
        EXPECT_TRUE(defaults.boolForKey("Lost")); // held in memory for this run
    }
    // Write permission is given back so the check can run and QTemporaryDir can remove the folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readFile(path()), "garbage");
    EXPECT_FALSE(log.messages().isEmpty());
}

// The standard store lives in the folder named by the environment variable.
// resetStandardForTesting drops both fall-backs and written values, and it also clears the file,
// since a fresh store on the same path no longer sees Written.
TEST(UserDefaultsStandard, LivesInTheRedirectedFolderAndResetsForTests)
{
    const QString folder = qEnvironmentVariable("LOREWICK_DEFAULTS_DIR");
    ASSERT_FALSE(folder.isEmpty()); // the test main redirects it
    EXPECT_EQ(UserDefaults::defaultStoreDirectory(), QDir::cleanPath(folder));
    EXPECT_EQ(UserDefaults::standard().storeFilePath(), QDir::cleanPath(folder) + "/defaults.json");

    UserDefaults::standard().registerDefaults({{"Fallback", 1}});
    UserDefaults::standard().setInteger(2, "Written");
    UserDefaults::resetStandardForTesting();
    EXPECT_FALSE(UserDefaults::standard().contains("Fallback"));
    EXPECT_FALSE(UserDefaults::standard().contains("Written"));
    EXPECT_FALSE(UserDefaults(UserDefaults::standard().storeFilePath()).contains("Written"));
}

} // namespace

// A value that cannot be read costs only its own key. loadProblem names the dropped key and the
// aside copy, which keeps the original bytes, so the value can still be recovered.
TEST_F(UserDefaultsTest, OneBadValueCostsOnlyItsKeyAndIsReported)
{
    const QByteArray stored =
        R"({"format": 1, "values": {"DiarySaveDestinations": ["a", "b"], "Broken": {"int": "seven"}, "Font": "Mono"}})";
    writeStore(stored);
    LogCapture log;
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.stringForKey("Font"), "Mono");
    EXPECT_EQ(defaults.arrayForKey("DiarySaveDestinations").size(), 2);
    EXPECT_FALSE(defaults.contains("Broken"));
    const std::optional<UserDefaults::LoadProblem> problem = defaults.loadProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->droppedKeys, QStringList{"Broken"});
    // The file as it was is kept for whoever wants the value back.
    ASSERT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(problem->keptAs, dir.path() + "/" + asideFiles().at(0));
    EXPECT_EQ(readFile(problem->keptAs), stored);
}

// A file that is not JSON loses no single keys. loadProblem has an empty droppedKeys list, the
// aside path and a reason.
TEST_F(UserDefaultsTest, AnUnreadableFileIsReportedWithWhereItWent)
{
    writeStore("{ not json");
    LogCapture log;
    UserDefaults defaults(path());
    const std::optional<UserDefaults::LoadProblem> problem = defaults.loadProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->droppedKeys.isEmpty());
    ASSERT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(problem->keptAs, dir.path() + "/" + asideFiles().at(0));
    EXPECT_FALSE(problem->reason.isEmpty());

    // A clean file reports nothing.
    QFile::remove(path());
    defaults.setString("x", "Clean");
    EXPECT_FALSE(UserDefaults(path()).loadProblem().has_value());
}

// The settings file may be a FIFO (whose open would wait for a writer for good, and
// with it the program's start), a link to a device that never ends, or a file far
// longer than any settings: none is read, the store starts from the fall-backs, the
// reason says what was wrong, the file is set aside, and saving starts a fresh file.
TEST_F(UserDefaultsTest, AFifoADeviceOrAHugeFileIsSetAsideUnreadWithoutWaiting)
{
    enum class Kind { Fifo, EndlessDevice, Huge };
    const struct
    {
        Kind kind;
        const char *reason;
    } cases[] = {{Kind::Fifo, "not a regular file"},
                 {Kind::EndlessDevice, "not a regular file"},
                 {Kind::Huge, "larger than 64 MiB"}};
    for (const auto &test : cases) {
        SCOPED_TRACE(int(test.kind));
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        switch (test.kind) {
        case Kind::Fifo:
            ASSERT_TRUE(TestSupport::makeFifo(path()));
            break;
        case Kind::EndlessDevice:
            ASSERT_TRUE(QFile::link("/dev/zero", path()));
            break;
        case Kind::Huge:
            // qint64(8) << 30 is 8 GiB, far above the 64 MiB limit. A sparse file of that size
            // takes almost no disk.
            ASSERT_TRUE(TestSupport::makeSparseFile(path(), qint64(8) << 30));
            break;
        }
        LogCapture log;
        std::unique_ptr<UserDefaults> defaults;
        // Starts true, so if the lambda never runs the check below still fails.
        bool blocked = true;
        EXPECT_TRUE(TestSupport::fitsInMemory(qint64(2) << 30, [&] {
            blocked = TestSupport::blocksOnFifo(
                path(), [&] { defaults = std::make_unique<UserDefaults>(path()); });
        }));
        EXPECT_FALSE(blocked) << "the start waited on the FIFO";
        ASSERT_TRUE(defaults);
        defaults->registerDefaults({{"Font", "Serif"}});
        EXPECT_EQ(defaults->stringForKey("Font"), "Serif");
        const std::optional<UserDefaults::LoadProblem> problem = defaults->loadProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->reason.contains(test.reason)) << problem->reason.toStdString();
        EXPECT_TRUE(problem->droppedKeys.isEmpty());
        const QStringList aside =
            QDir(dir.path())
                .entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(problem->keptAs, dir.path() + "/" + aside.at(0));

        defaults->setString("Mono", "Font");
        EXPECT_EQ(UserDefaults(path()).stringForKey("Font"), "Mono");
    }
}
