#include "options/OutputSettings.h"

#include "platform/SettingsStore.h"
#include "shell/SettingKeys.h"

OutputSettings::OutputSettings(SettingsStore& store) : m_store(store) {}

void OutputSettings::readFolderText() {
    setFolderText(readSetting(m_store, setting_key::Text1));
}

void OutputSettings::readChosenFolder() {
    if (settingToBool(readSetting(m_store, setting_key::Option1)))
        selectPlace(Place::ChosenFolder);
    else
        clearPlace(Place::ChosenFolder);
}

void OutputSettings::readBesideInput() {
    if (settingToBool(readSetting(m_store, setting_key::Option2)))
        selectPlace(Place::BesideInput);
    else
        clearPlace(Place::BesideInput);
}

void OutputSettings::readCompression() {
    if (const std::optional<output_paths::Compression> compression =
            output_paths::compressionOf(readSetting(m_store, setting_key::Compression)))
        setCompression(*compression);
}

void OutputSettings::readSkipConverted() {
    setSkipConverted(settingToBool(readSetting(m_store, setting_key::SkipConverted)));
}

void OutputSettings::readKeepSubfolders() {
    setKeepSubfolders(settingToBool(readSetting(m_store, setting_key::KeepSubfolders)));
}

void OutputSettings::setFolderText(const QString& text) {
    if (text == m_choice.folderText)
        return;
    m_choice.folderText = text;
    m_store.write(setting_key::Text1, text);
    emit changed();
}

void OutputSettings::selectPlace(Place place) {
    if (place == m_choice.place)
        return;
    m_choice.place = place;
    m_store.write(setting_key::Option1, boolToSetting(place == Place::ChosenFolder));
    m_store.write(setting_key::Option2, boolToSetting(place == Place::BesideInput));
    emit changed();
}

// A stored clearing leaves no place selected, and writes nothing: the store said so already.
void OutputSettings::clearPlace(Place place) {
    if (place != m_choice.place)
        return;
    m_choice.place = Place::None;
    emit changed();
}

void OutputSettings::setCompression(output_paths::Compression compression) {
    if (compression == m_choice.compression)
        return;
    m_choice.compression = compression;
    m_store.write(setting_key::Compression, output_paths::wordOf(compression));
    emit changed();
}

void OutputSettings::setSkipConverted(bool skip) {
    if (skip == m_choice.skipConverted)
        return;
    m_choice.skipConverted = skip;
    m_store.write(setting_key::SkipConverted, boolToSetting(skip));
    emit changed();
}

void OutputSettings::setKeepSubfolders(bool keep) {
    if (keep == m_choice.keepSubfolders)
        return;
    m_choice.keepSubfolders = keep;
    m_store.write(setting_key::KeepSubfolders, boolToSetting(keep));
    emit changed();
}
