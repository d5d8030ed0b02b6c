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

#include <string_view>

namespace {

// The window's captions for the converter's methods, in the order the window offers them.
struct CompressionCaption {
    output_paths::Compression compression;
    std::string_view caption;
};

constexpr CompressionCaption compressionCaptions[] = {
    {output_paths::Compression::None, "None"},         {output_paths::Compression::Lzw, "LZW"},
    {output_paths::Compression::Deflate, "Deflate"},   {output_paths::Compression::Zstd, "ZSTD"},
    {output_paths::Compression::PackBits, "PackBits"},
};

// Selects or clears an option as the choice says. An auto-exclusive option refuses to be cleared
// while it is its group's selected one, but the stored state may clear both.
void setSelected(QRadioButton& option, bool selected) {
    if (selected == option.isChecked())
        return;
    if (selected) {
        option.setChecked(true);
        return;
    }
    option.setAutoExclusive(false);
    option.setChecked(false);
    option.setAutoExclusive(true);
}

// The combo box's entries stand in the order of the captions, each with its word as its data.
void fillCompressions(QComboBox& box) {
    for (const CompressionCaption& entry : compressionCaptions)
        box.addItem(QString::fromLatin1(entry.caption.data(), static_cast<qsizetype>(entry.caption.size())),
                    output_paths::wordOf(entry.compression));
}

} // namespace

OutputOptions::OutputOptions(const Controls& controls, OutputSettings& output, SettingsStore& settings,
                             Dialogs& dialogs, ErrorReport& report)
    : m_controls(controls), m_output(output), m_settings(settings), m_dialogs(dialogs), m_report(report) {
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
        if (const std::optional<output_paths::Compression> compression =
                output_paths::compressionOf(m_controls.compression.currentData().toString()))
            m_output.setCompression(*compression);
    });
    connect(&m_controls.skipConverted, &QAbstractButton::toggled, &m_output,
            &OutputSettings::setSkipConverted);
    connect(&m_controls.keepSubfolders, &QAbstractButton::toggled, &m_output,
            &OutputSettings::setKeepSubfolders);
    connect(&m_output, &OutputSettings::changed, this, &OutputOptions::show);
    show();
}

void OutputOptions::load(GuardedProcedure& formLoad) {
    formLoad.step(136, [&] { m_output.readFolderText(); });
    formLoad.step(138, [&] { m_output.readChosenFolder(); });
    formLoad.step(140, [&] { m_output.readBesideInput(); });
    formLoad.step(142, [&] { enableForOption1(); });
    formLoad.step(148, [&] { m_output.readCompression(); });
    formLoad.step(150, [&] { m_output.readSkipConverted(); });
    formLoad.step(152, [&] { m_output.readKeepSubfolders(); });
}

void OutputOptions::show() {
    const output_paths::OutputChoice& choice = m_output.choice();
    // Only a text that differs is put in: putting it back would move the cursor of the user typing it.
    if (m_controls.text1.text() != choice.folderText)
        m_controls.text1.setText(choice.folderText);
    setSelected(m_controls.option1, choice.place == OutputSettings::Place::ChosenFolder);
    setSelected(m_controls.option2, choice.place == OutputSettings::Place::BesideInput);
    const int index = m_controls.compression.findData(output_paths::wordOf(choice.compression));
    if (index >= 0 && index != m_controls.compression.currentIndex())
        m_controls.compression.setCurrentIndex(index);
    if (m_controls.skipConverted.isChecked() != choice.skipConverted)
        m_controls.skipConverted.setChecked(choice.skipConverted);
    if (m_controls.keepSubfolders.isChecked() != choice.keepSubfolders)
        m_controls.keepSubfolders.setChecked(choice.keepSubfolders);
}

void OutputOptions::Option1_Click() {
    m_output.selectPlace(OutputSettings::Place::ChosenFolder);
    enableForOption1();
}

void OutputOptions::Option2_Click() {
    m_output.selectPlace(OutputSettings::Place::BesideInput);
    enableForOption1();
}

void OutputOptions::enableForOption1() {
    m_controls.frame4.setEnabled(m_controls.option1.isChecked());
    m_controls.keepSubfolders.setEnabled(m_controls.option1.isChecked());
}

void OutputOptions::Text1_Change() {
    m_output.setFolderText(m_controls.text1.text());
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
