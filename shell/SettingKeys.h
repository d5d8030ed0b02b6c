#pragma once

#include <QString>

#include "shell/PathHelpers.h"

class SettingsStore;

// A key of the settings store with the default its readers take when it is absent.
struct SettingKey {
    QString name;
    QString (*defaultValue)();

    // Writers, and tests, name the key by its text.
    operator const QString&() const { return name; }
};

// Every key of the settings store, with its default.
namespace setting_key {
inline const SettingKey Text1{QStringLiteral("Text1"), [] { return paths::DefaultOutputFolder(); }};
inline const SettingKey Option1{QStringLiteral("Option1"), [] { return QStringLiteral("1"); }};
inline const SettingKey Option2{QStringLiteral("Option2"), [] { return QStringLiteral("0"); }};
inline const SettingKey Snapshot{QStringLiteral("Snapshot"), [] { return QString(); }};
inline const SettingKey Extension{QStringLiteral("Extension"), [] { return QStringLiteral("tga"); }};
inline const SettingKey LastFolder{QStringLiteral("LastFolder"), [] { return QString(); }};
inline const SettingKey LastFolderDot{QStringLiteral("LastFolderDot"), [] { return QString(); }};
// The converter's word for the TIFF compression ("none", "lzw", "deflate", "zstd", "packbits").
inline const SettingKey Compression{QStringLiteral("Compression"), [] { return QStringLiteral("none"); }};
// Boolean texts, as the options' keys are.
inline const SettingKey SkipConverted{QStringLiteral("SkipConverted"), [] { return QStringLiteral("0"); }};
inline const SettingKey KeepSubfolders{QStringLiteral("KeepSubfolders"), [] { return QStringLiteral("0"); }};
// Pixels per inch, a whole number; empty for what each TGA says.
inline const SettingKey Resolution{QStringLiteral("Resolution"), [] { return QString(); }};
// The converter's words: --alpha's ("keep", "associated", "remove", "flatten"), --extension's ("tiff",
// "tif") and --if-exists' ("replace", "skip", "rename").
inline const SettingKey Alpha{QStringLiteral("Alpha"), [] { return QStringLiteral("keep"); }};
inline const SettingKey EmbedSrgb{QStringLiteral("EmbedSrgb"), [] { return QStringLiteral("0"); }};
inline const SettingKey NameSuffix{QStringLiteral("NameSuffix"), [] { return QString(); }};
inline const SettingKey ResultExtension{QStringLiteral("ResultExtension"),
                                        [] { return QStringLiteral("tiff"); }};
inline const SettingKey IfExists{QStringLiteral("IfExists"), [] { return QStringLiteral("replace"); }};
// The window's size as the user last gave it, "WIDTHxHEIGHT" in pixels; empty for the design's.
inline const SettingKey WindowSize{QStringLiteral("WindowSize"), [] { return QString(); }};
} // namespace setting_key

// The stored text, or the key's default when it is absent. The default is computed first, also
// when the key is stored, so that one that can't be computed (a desktop folder that can't be
// named) fails the read whatever is stored.
QString readSetting(const SettingsStore& settings, const SettingKey& key);
