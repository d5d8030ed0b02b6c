/*
 * Checks OutputSettings against a real settings file in a temporary folder. Stored values read
 * through readAll must give the expected OutputChoice. Words the code does not accept leave the
 * field at its default and stay in the store untouched. Every setter writes at once and emits
 * changed only when the value really changes. A second store opened on the same file must read
 * back the same choice, as at the next start.
 */
#include "options/OutputSettings.h"
#include "platform/SettingsStore.h"
#include "shell/SettingKeys.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>

using output_paths::AlphaMode;
using output_paths::Compression;
using output_paths::Extension;
using output_paths::IfExists;
using Place = OutputSettings::Place;

namespace output_paths {
// Lets gtest print a whole choice when a comparison fails. Enums show as their integer values and
// the extension as its stored word, so each differing field is visible.
void PrintTo(const OutputChoice& c, std::ostream* out) {
    *out << "place " << static_cast<int>(c.place) << ", '" << c.folderText.toStdString() << "', keep "
         << c.keepSubfolders << ", compression " << static_cast<int>(c.compression) << ", skip "
         << c.skipConverted << ", '" << c.name.suffix.toStdString() << "' ."
         << output_paths::wordOf(c.name.extension).toStdString() << ", resolution "
         << c.resolution.value_or(0) << ", alpha " << static_cast<int>(c.alpha) << ", srgb " << c.embedSrgb
         << ", if exists " << static_cast<int>(c.ifExists);
}
} // namespace output_paths

namespace {

// Reads every part, in start-up's order.
void readAll(OutputSettings& output) {
    output.readFolderText();
    // Option1 is read here before Option2 below; this is why, in the both_selected row,
    // beside-input wins.
    output.readChosenFolder();
    output.readBesideInput();
    output.readCompression();
    output.readSkipConverted();
    output.readKeepSubfolders();
    output.readResolution();
    output.readAlpha();
    output.readEmbedSrgb();
    output.readNameSuffix();
    output.readExtension();
    output.readIfExists();
}

// One stored-settings row. stored overrides the base values written before reading, expected is
// the choice after readAll, and storedAfter lists only the keys whose stored text the read
// rewrote.
struct StoredCase {
    const char* name;
    std::map<QString, QString> stored;
    output_paths::OutputChoice expected;
    std::map<QString, QString> storedAfter; // what reading changed in the store (in the window's spelling)
};

// Prints only the row's name, which also serves as the test's suffix, to keep failure output
// short.
void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.name;
}

class StoredChoiceTest : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredChoiceTest, ReadsTheChoiceFromTheStore) {
    const StoredCase& c = GetParam();
    TempFolder folder;
    SettingsStore store(folder.path("settings.ini"));
    // The base every row starts from is folder /out/, with the chosen folder selected and
    // beside-input off. A row replaces just the keys it tests; for example, beside_inputs flips
    // both options.
    std::map<QString, QString> stored{{"Text1", "/out/"}, {"Option1", "True"}, {"Option2", "False"}};
    for (const auto& [key, value] : c.stored)
        stored[key] = value;
    for (const auto& [key, value] : stored)
        store.write(key, value);
    // The store is filled before OutputSettings exists, so reading sees it as a previous run left
    // it.
    OutputSettings output(store);
    readAll(output);
    EXPECT_EQ(output.choice(), c.expected);
    // After reading, each key must hold the base value, the row's stored override, or its
    // storedAfter rewrite, in that order of precedence.
    for (const auto& [key, value] : c.storedAfter)
        stored[key] = value;
    for (const auto& [key, value] : stored)
        EXPECT_EQ(store.read(key), value) << key.toStdString();
}

// In these rows, fields left out of expected hold their default member values. "LZW" in other
// letters and "jpeg" both stay uncompressed, and "TIFF" or a suffix with a slash is not taken.
INSTANTIATE_TEST_SUITE_P(
    Stores, StoredChoiceTest,
    testing::Values(
        StoredCase{"defaults", {}, {.place = Place::ChosenFolder, .folderText = "/out/"}, {}},
        StoredCase{"every_option",
                   {{"Compression", "packbits"}, {"SkipConverted", "True"}, {"KeepSubfolders", "True"}},
                   {.place = Place::ChosenFolder,
                    .folderText = "/out/",
                    .keepSubfolders = true,
                    .compression = Compression::PackBits,
                    .skipConverted = true},
                   {}},
        StoredCase{"beside_inputs",
                   {{"Option1", "False"}, {"Option2", "True"}},
                   {.place = Place::BesideInput, .folderText = "/out/"},
                   {}},
        // As the window's two options did: the later selected wins, and says so in the store.
        StoredCase{"both_selected",
                   {{"Option2", "True"}},
                   {.place = Place::BesideInput, .folderText = "/out/"},
                   {{"Option1", "False"}}},
        StoredCase{
            "neither_selected", {{"Option1", "False"}}, {.place = Place::None, .folderText = "/out/"}, {}},
        // A word this version does not offer leaves None, and stays stored as it was.
        StoredCase{"unknown_compression",
                   {{"Compression", "jpeg"}},
                   {.place = Place::ChosenFolder, .folderText = "/out/"},
                   {}},
        StoredCase{"compression_in_other_letters",
                   {{"Compression", "LZW"}},
                   {.place = Place::ChosenFolder, .folderText = "/out/"},
                   {}},
        StoredCase{"result_options",
                   {{"Resolution", "300"},
                    {"Alpha", "flatten"},
                    {"EmbedSrgb", "True"},
                    {"NameSuffix", "_web"},
                    {"ResultExtension", "tif"},
                    {"IfExists", "rename"}},
                   {.place = Place::ChosenFolder,
                    .folderText = "/out/",
                    .name = {.suffix = "_web", .extension = Extension::Tif},
                    .resolution = 300,
                    .alpha = AlphaMode::Flatten,
                    .embedSrgb = true,
                    .ifExists = IfExists::Rename},
                   {}},
        // What the converter would not take, or the window never wrote, leaves each default.
        StoredCase{"result_options_out_of_reach",
                   {{"Resolution", "0"},
                    {"Alpha", "Keep"},
                    {"NameSuffix", "sub/x"},
                    {"ResultExtension", "TIFF"},
                    {"IfExists", "overwrite"}},
                   {.place = Place::ChosenFolder, .folderText = "/out/"},
                   {}}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// Every change is written at once and comes back at the next start; what does not change is not news.
TEST(OutputSettings, WritesEveryChangeAndReadsItBackAtTheNextStart) {
    TempFolder folder;
    SettingsStore store(folder.path("settings.ini"));
    OutputSettings output(store);
    // Counts emissions of changed, one per real change.
    int changes = 0;
    QObject::connect(&output, &OutputSettings::changed, [&changes] { ++changes; });
    output.setFolderText("/results/");
    output.selectPlace(Place::BesideInput);
    output.setCompression(Compression::Zstd);
    output.setSkipConverted(true);
    output.setKeepSubfolders(true);
    output.setResolution(600);
    output.setAlpha(AlphaMode::Remove);
    output.setEmbedSrgb(true);
    output.setNameSuffix("_print");
    output.setExtension(Extension::Tif);
    output.setIfExists(IfExists::Skip);
    // Eleven setters, each moving one value off its default, give exactly eleven signals.
    EXPECT_EQ(changes, 11);
    output.setFolderText("/results/");
    output.selectPlace(Place::BesideInput);
    output.setCompression(Compression::Zstd);
    output.setResolution(600);
    output.setNameSuffix("_print");
    // Setting the same values again emits nothing. A suffix containing a slash is refused without
    // a signal, so the count stays at 11.
    output.setNameSuffix("a/b");
    EXPECT_EQ(changes, 11);

    EXPECT_EQ(store.read(setting_key::Text1), "/results/");
    // Selecting beside-input also wrote the chosen-folder option as false, so the two stored
    // options never both read true.
    EXPECT_EQ(store.read(setting_key::Option1), boolToSetting(false));
    EXPECT_EQ(store.read(setting_key::Option2), boolToSetting(true));
    EXPECT_EQ(store.read(setting_key::Compression), "zstd");
    EXPECT_EQ(store.read(setting_key::Resolution), "600");
    EXPECT_EQ(store.read(setting_key::Alpha), "remove");
    EXPECT_EQ(store.read(setting_key::EmbedSrgb), boolToSetting(true));
    EXPECT_EQ(store.read(setting_key::NameSuffix), "_print");
    EXPECT_EQ(store.read(setting_key::ResultExtension), "tif");
    EXPECT_EQ(store.read(setting_key::IfExists), "skip");

    // A second store on the same file stands for the next start; it must yield an equal choice.
    SettingsStore again(folder.path("settings.ini"));
    OutputSettings restarted(again);
    readAll(restarted);
    EXPECT_EQ(restarted.choice(), output.choice());
}

} // namespace
