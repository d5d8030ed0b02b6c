#pragma once

#include <memory>

#include <QString>

class QSettings;

// The per-user settings store: text values under one application and one section, each read
// with a default. Every write reaches the file at once, since nothing is saved at shutdown.
// A settings file that is a pipe, a device or a folder is never opened: the first read throws
// StepFailure saying so, every later read gives its default, and writes are dropped.
class SettingsStore {
public:
    static inline const QString ApplicationName = QStringLiteral("Quillfern");
    static inline const QString SectionName = QStringLiteral("Pellucine");

    // The user's own store: "Quillfern.ini" in the platform's per-user configuration folder.
    SettingsStore();
    // A store kept in the given INI file; tests use one in a temporary folder.
    explicit SettingsStore(const QString& iniFilePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString read(const QString& key, const QString& defaultValue = QString()) const;
    void write(const QString& key, const QString& value);
    bool contains(const QString& key) const;

private:
    std::unique_ptr<QSettings> m_settings; // none when the file is unusable
    QString m_unusable;
    mutable bool m_unusableTold = false;
};

// A stored option text as a Boolean: "True"/"False" in any letter case and numbers (0 is false,
// any other number true). Any other text throws StepFailure("Type mismatch").
bool settingToBool(const QString& text);
QString boolToSetting(bool value);
