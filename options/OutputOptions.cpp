#include "options/OutputOptions.h"

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "shell/DialogTexts.h"
#include "shell/ErrorReport.h"
#include "shell/PathHelpers.h"
#include "shell/SettingKeys.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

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
}

output_paths::OutputChoice OutputOptions::choice() const {
    using Place = output_paths::OutputChoice::Place;
    const Place place = m_controls.option1.isChecked()   ? Place::ChosenFolder
                        : m_controls.option2.isChecked() ? Place::BesideInput
                                                         : Place::None;
    return {place, m_controls.text1.text()};
}

void OutputOptions::Option1_Click() {
    writeOptionsAndEnableFrame();
}

void OutputOptions::Option2_Click() {
    writeOptionsAndEnableFrame();
}

void OutputOptions::writeOptionsAndEnableFrame() {
    m_settings.write(setting_key::Option1, boolToSetting(m_controls.option1.isChecked()));
    m_settings.write(setting_key::Option2, boolToSetting(m_controls.option2.isChecked()));
    m_controls.frame4.setEnabled(m_controls.option1.isChecked());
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
