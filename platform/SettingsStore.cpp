#include "platform/SettingsStore.h"

#include "platform/StepFailure.h"

#include <QSettings>

namespace {

QString keyInSection(const QString& key) {
    return SettingsStore::SectionName + QLatin1Char('/') + key;
}

} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, ApplicationName)) {}

SettingsStore::SettingsStore(const QString& iniFilePath)
    : m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::read(const QString& key, const QString& defaultValue) const {
    return m_settings->value(keyInSection(key), defaultValue).toString();
}

void SettingsStore::write(const QString& key, const QString& value) {
    m_settings->setValue(keyInSection(key), value);
    m_settings->sync();
}

bool SettingsStore::contains(const QString& key) const {
    return m_settings->contains(keyInSection(key));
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
