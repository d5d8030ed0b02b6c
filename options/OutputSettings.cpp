/*
 * Keeps the output choice and mirrors each change into the settings store. Every read* takes one
 * key and hands it to the same setter a control uses, so a stored value equal to the current one
 * does nothing, while a different one is taken, written back and announced through changed(). Each
 * setter compares first, which ends the round trip when OutputOptions::show puts a value on a
 * control and that control's signal calls the setter again.
 */
#include "options/OutputSettings.h"

#include "platform/SettingsStore.h"
#include "shell/SettingKeys.h"

#include <utility>

OutputSettings::OutputSettings(SettingsStore& store) : m_store(store) {}

void OutputSettings::readFolderText() {
    setFolderText(readSetting(m_store, setting_key::Text1));
}

// Runs after readFolderText and before readBesideInput in load(). With both stored as "True",
// ChosenFolder stays, then readBesideInput selects BesideInput and writes Option1 as False. With
// both "False", this clears ChosenFolder to None, and readBesideInput finds nothing to clear.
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

// A word compressionOf does not know, such as a stored "jpeg", leaves the compression as it was.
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

// Empty text stands for no resolution, as setResolution stores it; a text resolutionOf refuses
// keeps the current value.
void OutputSettings::readResolution() {
    const QString stored = readSetting(m_store, setting_key::Resolution);
    if (stored.isEmpty())
        setResolution(std::nullopt);
    else if (const std::optional<int> ppi = output_paths::resolutionOf(stored))
        setResolution(ppi);
}

void OutputSettings::readAlpha() {
    if (const std::optional<output_paths::AlphaMode> alpha =
            output_paths::alphaModeOf(readSetting(m_store, setting_key::Alpha)))
        setAlpha(*alpha);
}

void OutputSettings::readEmbedSrgb() {
    setEmbedSrgb(settingToBool(readSetting(m_store, setting_key::EmbedSrgb)));
}

// Goes through setNameSuffix, so a stored suffix that isNameSuffix refuses is ignored.
void OutputSettings::readNameSuffix() {
    setNameSuffix(readSetting(m_store, setting_key::NameSuffix));
}

void OutputSettings::readExtension() {
    if (const std::optional<output_paths::Extension> extension =
            output_paths::extensionOf(readSetting(m_store, setting_key::ResultExtension)))
        setExtension(*extension);
}

void OutputSettings::readIfExists() {
    if (const std::optional<output_paths::IfExists> ifExists =
            output_paths::ifExistsOf(readSetting(m_store, setting_key::IfExists)))
        setIfExists(*ifExists);
}

// The caller has already made text from the new value, so the store receives what part now holds.
template <typename Value>
void OutputSettings::change(Value& part, Value value, const QString& key, const QString& text) {
    if (value == part)
        return;
    part = std::move(value);
    m_store.write(key, text);
    emit changed();
}

void OutputSettings::setResolution(std::optional<int> pixelsPerInch) {
    change(m_choice.resolution, pixelsPerInch, setting_key::Resolution,
           pixelsPerInch ? QString::number(*pixelsPerInch) : QString());
}

void OutputSettings::setAlpha(output_paths::AlphaMode alpha) {
    change(m_choice.alpha, alpha, setting_key::Alpha, output_paths::wordOf(alpha));
}

void OutputSettings::setEmbedSrgb(bool embed) {
    change(m_choice.embedSrgb, embed, setting_key::EmbedSrgb, boolToSetting(embed));
}

void OutputSettings::setNameSuffix(const QString& suffix) {
    if (output_paths::isNameSuffix(suffix))
        change(m_choice.name.suffix, suffix, setting_key::NameSuffix, suffix);
}

void OutputSettings::setExtension(output_paths::Extension extension) {
    change(m_choice.name.extension, extension, setting_key::ResultExtension, output_paths::wordOf(extension));
}

void OutputSettings::setIfExists(output_paths::IfExists ifExists) {
    change(m_choice.ifExists, ifExists, setting_key::IfExists, output_paths::wordOf(ifExists));
}

// Text1_Change calls this on each keystroke, so the store follows the field character by
// character.
void OutputSettings::setFolderText(const QString& text) {
    if (text == m_choice.folderText)
        return;
    m_choice.folderText = text;
    m_store.write(setting_key::Text1, text);
    emit changed();
}

// Both keys are written, so after each selection the store holds True for at most one of them.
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
    // With Option1 "True" and Option2 "False", ChosenFolder stays: the clearing of BesideInput
    // finds it not selected.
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
