#include "options/OutputOptions.h"

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "shell/DialogTexts.h"
#include "shell/ErrorReport.h"
#include "shell/PathHelpers.h"
#include "shell/SettingKeys.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Selects or clears an option as the stored state says. An auto-exclusive option refuses to be
// cleared while it is its group's selected one, but the stored state may clear both.
void setSelected(QRadioButton& option, bool selected) {
    if (selected || !option.isChecked()) {
        option.setChecked(selected);
        return;
    }
    option.setAutoExclusive(false);
    option.setChecked(false);
    option.setAutoExclusive(true);
}

// The combo box's entries stand in the order of the names, each with its word as its data.
void fillCompressions(QComboBox& box) {
    for (const output_paths::CompressionName& name : output_paths::compressionNames)
        box.addItem(QString::fromLatin1(name.caption.data(), static_cast<qsizetype>(name.caption.size())),
                    output_paths::wordOf(name.compression));
}

} // namespace

OutputOptions::OutputOptions(const Controls& controls, SettingsStore& settings, Dialogs& dialogs,
                             ErrorReport& report)
    : m_controls(controls), m_settings(settings), m_dialogs(dialogs), m_report(report) {
    // An option's click event comes when it becomes selected, by the user or by code.
    connect(&m_controls.option1, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            Option1_Click();
    });
    connect(&m_controls.option2, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            Option2_Click();
    });
    connect(&m_controls.text1, &QLineEdit::textChanged, this, &OutputOptions::Text1_Change);
    connect(&m_controls.pushButton9, &QPushButton::clicked, this, &OutputOptions::PushButton9_Click);

    fillCompressions(m_controls.compression);
    connect(&m_controls.compression, &QComboBox::currentIndexChanged, this, [this] {
        m_settings.write(setting_key::Compression, m_controls.compression.currentData().toString());
    });
    connect(&m_controls.skipConverted, &QAbstractButton::toggled, this,
            [this](bool skip) { m_settings.write(setting_key::SkipConverted, boolToSetting(skip)); });
    connect(&m_controls.keepSubfolders, &QAbstractButton::toggled, this,
            [this](bool keep) { m_settings.write(setting_key::KeepSubfolders, boolToSetting(keep)); });
}

void OutputOptions::load(GuardedProcedure& formLoad) {
    formLoad.step(136, [&] { m_controls.text1.setText(readSetting(m_settings, setting_key::Text1)); });
    formLoad.step(138, [&] {
        setSelected(m_controls.option1, settingToBool(readSetting(m_settings, setting_key::Option1)));
    });
    formLoad.step(140, [&] {
        setSelected(m_controls.option2, settingToBool(readSetting(m_settings, setting_key::Option2)));
    });
    formLoad.step(142, [&] { enableForOption1(); });
    formLoad.step(148, [&] {
        // A word this version does not offer leaves the design's choice, None.
        const int index = m_controls.compression.findData(readSetting(m_settings, setting_key::Compression));
        if (index >= 0)
            m_controls.compression.setCurrentIndex(index);
    });
    formLoad.step(150, [&] {
        m_controls.skipConverted.setChecked(
            settingToBool(readSetting(m_settings, setting_key::SkipConverted)));
    });
    formLoad.step(152, [&] {
        m_controls.keepSubfolders.setChecked(
            settingToBool(readSetting(m_settings, setting_key::KeepSubfolders)));
    });
}

output_paths::OutputChoice OutputOptions::choice() const {
    using Place = output_paths::OutputChoice::Place;
    const Place place = m_controls.option1.isChecked()   ? Place::ChosenFolder
                        : m_controls.option2.isChecked() ? Place::BesideInput
                                                         : Place::None;
    const std::optional<output_paths::Compression> compression =
        output_paths::compressionOf(m_controls.compression.currentData().toString());
    return {.place = place,
            .folderText = m_controls.text1.text(),
            .keepSubfolders = m_controls.keepSubfolders.isChecked(),
            .compression = compression.value_or(output_paths::Compression::None),
            .skipConverted = m_controls.skipConverted.isChecked()};
}

void OutputOptions::Option1_Click() {
    writeOptions();
    enableForOption1();
}

void OutputOptions::Option2_Click() {
    writeOptions();
    enableForOption1();
}

void OutputOptions::writeOptions() {
    m_settings.write(setting_key::Option1, boolToSetting(m_controls.option1.isChecked()));
    m_settings.write(setting_key::Option2, boolToSetting(m_controls.option2.isChecked()));
}

void OutputOptions::enableForOption1() {
    m_controls.frame4.setEnabled(m_controls.option1.isChecked());
    m_controls.keepSubfolders.setEnabled(m_controls.option1.isChecked());
}

void OutputOptions::Text1_Change() {
    m_settings.write(setting_key::Text1, m_controls.text1.text());
}

void OutputOptions::PushButton9_Click() {
    GuardedProcedure procedure(m_report, procedure_id::BrowseOutputFolder);
    procedure.step(100, [&] { m_browseFolder = readSetting(m_settings, setting_key::LastFolderDot); });
    const QString chosen = procedure.value(
        102,
        [&] {
            return m_dialogs.browseForFolder(&m_controls.window, dialog_text::FolderBrowserTitle,
                                             m_browseFolder);
        },
        QString());
    if (procedure.test(104, [&] { return chosen.isEmpty(); }))
        return;
    procedure.step(106, [&] { m_browseFolder = chosen; });
    procedure.step(108, [&] { m_settings.write(setting_key::LastFolderDot, m_browseFolder); });
    procedure.step(110, [&] {
        m_controls.text1.setText(chosen.endsWith(paths::separator()) ? chosen : chosen + paths::separator());
    });
}
