/*
 * Reads a stored setting, falling back to the key's computed default.
 */
#include "shell/SettingKeys.h"

#include "platform/SettingsStore.h"

QString readSetting(const SettingsStore& settings, const SettingKey& key) {
    const QString defaultValue = key.defaultValue();
    return settings.read(key.name, defaultValue);
}
