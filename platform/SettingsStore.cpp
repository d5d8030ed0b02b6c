#include "platform/SettingsStore.h"

#include "platform/FileSystem.h"
#include "platform/StepFailure.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

#ifndef Q_OS_WIN
// Where the platform keeps a user's INI settings of this application.
QString userSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           SettingsStore::ApplicationName + QStringLiteral(".ini");
}
#endif

} // namespace

#ifdef Q_OS_WIN
// Windows programs keep a user's settings in the registry: the section is the application's key there.
SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, ApplicationName,
                                             SectionName)) {}
#else
SettingsStore::SettingsStore() : SettingsStore(userSettingsFile()) {}
#endif

SettingsStore::SettingsStore(const QString& iniFilePath) {
    // Reading a pipe or a device would wait for ever, and writing would go through it or replace it:
    // such a store is not touched at all.
    if (files::isSomethingOtherThanAFile(iniFilePath)) {
        m_unusable = QStringLiteral("The settings file is not a regular file, so defaults are used and "
                                    "nothing is saved: ") +
                     iniFilePath;
        return;
    }
    m_settings = std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat);
    m_settings->beginGroup(SectionName);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::read(const QString& key, const QString& defaultValue) const {
    if (!m_settings)
        return defaultValue;
    return m_settings->value(key, defaultValue).toString();
}

void SettingsStore::write(const QString& key, const QString& value) {
    if (!m_settings)
        return;
    m_settings->setValue(key, value);
    m_settings->sync();
    // The status keeps the first error for good: it is told once.
    if (m_settings->status() != QSettings::NoError && m_unsavedHandler && !m_unsavedTold) {
        m_unsavedTold = true;
        m_unsavedHandler(m_settings->fileName());
    }
}

void SettingsStore::setUnsavedHandler(std::function<void(const QString& settingsFile)> handler) {
    m_unsavedHandler = std::move(handler);
}

bool SettingsStore::contains(const QString& key) const {
    return m_settings && m_settings->contains(key);
}

bool settingToBool(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double number = trimmed.toDouble(&isNumber);
    if (!isNumber)
        throw StepFailure(failure::TypeMismatch);
    return number != 0.0;
}

QString boolToSetting(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
