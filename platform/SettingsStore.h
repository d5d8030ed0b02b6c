#pragma once

#include <functional>
#include <memory>

#include <QString>

class QSettings;

// The per-user settings store: text values under one application and one section, each read
// with a default. Every write reaches the file (or the registry) at once, since nothing is saved at
// shutdown.
// A settings file that is a pipe, a device or a folder is never opened: every read gives its
// default, writes are dropped, and unusableReason() says why, for the window to tell once at start.
// A write that can't reach the file (a read-only folder, a full disk) keeps its value for this run
// and calls the unsaved handler, once per store.
class SettingsStore {
public:
    static inline const QString ApplicationName = QStringLiteral("Quillfern");
    static inline const QString SectionName = QStringLiteral("Pellucine");

    // The user's own store: "Quillfern.ini" in the platform's per-user configuration folder, its keys
    // in the section [Pellucine]; on Windows, the registry key
    // HKEY_CURRENT_USER\Software\Quillfern\Pellucine, one value a key.
    SettingsStore();
    // A store kept in the given INI file; tests use one in a temporary folder.
    explicit SettingsStore(const QString& iniFilePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString read(const QString& key, const QString& defaultValue = QString()) const;
    void write(const QString& key, const QString& value);
    bool contains(const QString& key) const;
    // Why the store is not used at all; empty when it is.
    const QString& unusableReason() const { return m_unusable; }

    // Told the settings file's path the first time a write can't be saved.
    void setUnsavedHandler(std::function<void(const QString& settingsFile)> handler);

private:
    std::unique_ptr<QSettings> m_settings; // none when the file is unusable
    QString m_unusable;
    std::function<void(const QString&)> m_unsavedHandler;
    bool m_unsavedTold = false;
};

// A stored option text as a Boolean: "True"/"False" in any letter case and numbers (0 is false,
// any other number true). Any other text throws StepFailure("Type mismatch").
bool settingToBool(const QString& text);
QString boolToSetting(bool value);
