/*
 * Tests for the byte scrambling, which adds key codes and wraps the sums into 1..255, for
 * ScrambleText and UnscrambleText built on it, and for the sample snapshot stored through
 * SettingsStore. Wrap rules are fixed by a parameterized table of plain, key and scrambled bytes.
 * The snapshot tests write with TakeSampleSnapshot, read back with recordedSamplePaths, and also
 * open the INI file directly to check that the stored text is scrambled.
 */
#include "filelist/Scrambler.h"
#include "filelist/SampleFiles.h"
#include "platform/SettingsStore.h"
#include "shell/SettingKeys.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace filelist;

namespace {

// Takes int codes so values above 127 can be written as numbers and stored as raw bytes.
QByteArray bytes(std::initializer_list<int> codes) {
    QByteArray result;
    for (const int code : codes)
        result.append(static_cast<char>(code));
    return result;
}

struct WrapCase {
    const char* rule;
    QByteArray plain;
    QByteArray key;
    QByteArray scrambled;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.rule;
}

class WrapTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, ScramblesAndUnscramblesByTheWrapRules) {
    EXPECT_EQ(scrambleBytes(GetParam().plain, GetParam().key), GetParam().scrambled);
    EXPECT_EQ(unscrambleBytes(GetParam().scrambled, GetParam().key), GetParam().plain);
}

// With key "a" (97): 1 + 97 = 98; 158 + 97 = 255 stays. A sum above 255 loses 255, so 159 + 97 =
// 256 becomes 1 and 255 + 122 ("z") = 377 becomes 122. The key restarts at its first code after
// its last, which is why nine plain bytes take eight key codes and then the first one again.
INSTANTIATE_TEST_SUITE_P(
    Codes, WrapTest,
    testing::Values(WrapCase{"plain sum, difference of 1", bytes({1}), "a", bytes({98})},
                    WrapCase{"sum of exactly 255 stays", bytes({158}), "a", bytes({255})},
                    WrapCase{"256 becomes 1", bytes({159}), "a", bytes({1})},
                    WrapCase{"largest sum", bytes({255}), "z", bytes({122})},
                    WrapCase{"key cycles from its first code", bytes({97, 97, 97, 97, 97, 97, 97, 97, 97}),
                             "tamarind", bytes({213, 194, 206, 194, 211, 202, 207, 197, 213})}));

// Unscrambling subtracts, and a difference of 0 gives 255. A plain 0 scrambles to 97, comes back
// as 0, and so returns as 255 rather than 0.
TEST(Wrap, DifferenceOfZeroBecomes255AndNulComesBackAs255) {
    EXPECT_EQ(unscrambleBytes(bytes({97}), "a"), bytes({255}));
    EXPECT_EQ(unscrambleBytes(scrambleBytes(bytes({0}), "a"), "a"), bytes({255}));
}

TEST(Wrap, EveryCodeFrom1To255RoundTripsUnderTheKey) {
    QByteArray all;
    for (int code = 1; code <= 255; ++code)
        all.append(static_cast<char>(code));
    const QByteArray scrambled = scrambleBytes(all, ScramblerKey.toUtf8());
    // No scrambled byte is 0, because the wrap keeps results in 1..255.
    EXPECT_FALSE(scrambled.contains('\0'));
    EXPECT_EQ(unscrambleBytes(scrambled, ScramblerKey.toUtf8()), all);
}

TEST(ScrambleText, AsciiGivesTheSingleByteResultAndOtherScriptsSurvive) {
    EXPECT_EQ(ScrambleText(QStringLiteral("abc"), ScramblerKey), QString::fromLatin1("\xd5\xc3\xd0"));
    for (const QString& text :
         {QStringLiteral("Résumé – 2021"), QStringLiteral("/opt/程序/Samples/a.tga"), QStringLiteral("")}) {
        const QString scrambled = ScrambleText(text, ScramblerKey);
        // Non-ASCII text is scrambled as its UTF-8 bytes, one character per byte, so the length
        // grows, and unscrambling still gives back the original text.
        EXPECT_EQ(scrambled.size(), text.toUtf8().size());
        EXPECT_EQ(UnscrambleText(scrambled, ScramblerKey), text);
    }
}

class SnapshotTest : public testing::Test {
protected:
    QString iniPath() const { return tree.path(QStringLiteral("settings.ini")); }
    TempFolder tree{QStringLiteral("Program Ünïcode 程序")};
};

TEST_F(SnapshotTest, RoundTripsThroughARealSettingsFile) {
    const QString program = tree.folder(QStringLiteral("bin"));
    const QStringList names = {QStringLiteral("a.tga"), QStringLiteral("Ä b.tga"), QStringLiteral("c.txt")};
    for (const QString& name : names)
        tree.file(QStringLiteral("bin/Samples/") + name);
    tree.folder(QStringLiteral("bin/Samples/not a file"));
    {
        // The scope closes the store before the INI file is opened directly below.
        SettingsStore settings(iniPath());
        TakeSampleSnapshot(settings, program + QStringLiteral("/Samples"));
    }
    const QString stored =
        QSettings(iniPath(), QSettings::IniFormat).value(QStringLiteral("Pellucine/Snapshot")).toString();
    // "Samples" is in every recorded path, so its absence shows that the stored text is scrambled.
    EXPECT_FALSE(stored.contains(QLatin1String("Samples")));

    const SettingsStore reread(iniPath());
    // The folder inside Samples is not recorded, and each record comes back as the full path under
    // the program folder.
    QStringList recorded = recordedSamplePaths(reread);
    recorded.sort();
    QStringList expected;
    for (const QString& name : names)
        expected.append(program + QStringLiteral("/Samples/") + name);
    expected.sort();
    EXPECT_EQ(recorded, expected);
}

TEST_F(SnapshotTest, NoSamplesStoresTheEmptyText) {
    const QString program = tree.folder(QStringLiteral("bin"));
    SettingsStore settings(iniPath());
    TakeSampleSnapshot(settings, program + QStringLiteral("/Samples"));
    EXPECT_TRUE(settings.contains(setting_key::Snapshot));
    // With no samples the key is still written, holding empty text rather than being absent, and
    // it gives no paths.
    EXPECT_EQ(settings.read(setting_key::Snapshot, QStringLiteral("unset")), QString());
    EXPECT_TRUE(recordedSamplePaths(settings).isEmpty());
}

TEST_F(SnapshotTest, RecordIsSplitAtEveryBar) {
    SettingsStore settings(iniPath());
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("/p/Samples/a.tga"), {"/p/Samples/a.tga"}},
        {QStringLiteral("/a||/b|"), {"/a", "", "/b", ""}},
    };
    for (const auto& [plain, pieces] : cases) {
        settings.write(setting_key::Snapshot, ScrambleText(plain, ScramblerKey));
        EXPECT_EQ(recordedSamplePaths(settings), pieces);
    }
}

} // namespace
