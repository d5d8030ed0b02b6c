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
#include <QRegularExpressionValidator>

#include <functional>
#include <string_view>

namespace {

// The window's caption for each of the converter's choices, in the order the window offers them.
template <typename Value> struct Caption {
    Value value;
    std::string_view caption;
};

constexpr Caption<output_paths::Compression> compressionCaptions[] = {
    {output_paths::Compression::None, "None"},         {output_paths::Compression::Lzw, "LZW"},
    {output_paths::Compression::Deflate, "Deflate"},   {output_paths::Compression::Zstd, "ZSTD"},
    {output_paths::Compression::PackBits, "PackBits"},
};

// "Flatten" without a colour flattens onto white.
constexpr Caption<output_paths::AlphaMode> alphaCaptions[] = {
    {output_paths::AlphaMode::Keep, "Keep"},
    {output_paths::AlphaMode::Associated, "Premultiplied"},
    {output_paths::AlphaMode::Remove, "Remove"},
    {output_paths::AlphaMode::Flatten, "Flatten on white"},
};

constexpr Caption<output_paths::Extension> extensionCaptions[] = {
    {output_paths::Extension::Tiff, ".tiff"},
    {output_paths::Extension::Tif, ".tif"},
};

constexpr Caption<output_paths::IfExists> ifExistsCaptions[] = {
    {output_paths::IfExists::Replace, "Replace"},
    {output_paths::IfExists::Skip, "Skip"},
    {output_paths::IfExists::Rename, "Keep both"},
};

const QString ResolutionToolTip =
    QStringLiteral("From %1 to %2 pixels per inch; empty for what each TGA says")
        .arg(output_paths::LowestResolution)
        .arg(output_paths::HighestResolution);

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
template <typename Value, std::size_t N> void fill(QComboBox& box, const Caption<Value> (&captions)[N]) {
    for (const Caption<Value>& entry : captions)
        box.addItem(QString::fromLatin1(entry.caption.data(), static_cast<qsizetype>(entry.caption.size())),
                    output_paths::wordOf(entry.value));
}

// Shows the entry of a word, unless it shows already.
void showWord(QComboBox& box, const QString& word) {
    const int index = box.findData(word);
    if (index >= 0 && index != box.currentIndex())
        box.setCurrentIndex(index);
}

// Hands the word of each entry chosen on, as the value it names.
template <typename Value>
void whenChosen(QComboBox& box, QObject& context, std::optional<Value> (*valueOf)(const QString&),
                std::function<void(Value)> take) {
    QObject::connect(&box, &QComboBox::currentIndexChanged, &context, [&box, valueOf, take] {
        if (const std::optional<Value> value = valueOf(box.currentData().toString()))
            take(*value);
    });
}

// Whether the text in the field stands for the resolution chosen: the empty field for none.
bool showsResolution(const QString& text, std::optional<int> resolution) {
    return text.isEmpty() ? !resolution : output_paths::resolutionOf(text) == resolution;
}

void setChecked(QAbstractButton& box, bool checked) {
    if (box.isChecked() != checked)
        box.setChecked(checked);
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
    connectWritingOptions();
    connectResultOptions();
    connect(&m_output, &OutputSettings::changed, this, &OutputOptions::show);
    show();
}

void OutputOptions::connectWritingOptions() {
    fill(m_controls.compression, compressionCaptions);
    whenChosen<output_paths::Compression>(m_controls.compression, *this, output_paths::compressionOf,
                                          [this](auto compression) { m_output.setCompression(compression); });
    connect(&m_controls.skipConverted, &QAbstractButton::toggled, &m_output,
            &OutputSettings::setSkipConverted);
    connect(&m_controls.keepSubfolders, &QAbstractButton::toggled, &m_output,
            &OutputSettings::setKeepSubfolders);
}

void OutputOptions::connectResultOptions() {
    // Digits only; a number the converter would refuse (0, too large) changes nothing.
    m_controls.resolution.setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,7}")), &m_controls.resolution));
    m_controls.resolution.setToolTip(ResolutionToolTip);
    m_controls.resolution.setAccessibleDescription(ResolutionToolTip);
    connect(&m_controls.resolution, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            m_output.setResolution(std::nullopt);
        else if (const std::optional<int> ppi = output_paths::resolutionOf(text))
            m_output.setResolution(ppi);
    });
    connect(&m_controls.resolution, &QLineEdit::editingFinished, this, &OutputOptions::showResolution);

    fill(m_controls.alpha, alphaCaptions);
    whenChosen<output_paths::AlphaMode>(m_controls.alpha, *this, output_paths::alphaModeOf,
                                        [this](auto alpha) { m_output.setAlpha(alpha); });
    connect(&m_controls.embedSrgb, &QAbstractButton::toggled, &m_output, &OutputSettings::setEmbedSrgb);

    // A separator would put the result into another folder.
    m_controls.nameSuffix.setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^/\\\\]*")), &m_controls.nameSuffix));
    connect(&m_controls.nameSuffix, &QLineEdit::textChanged, &m_output, &OutputSettings::setNameSuffix);
    fill(m_controls.extension, extensionCaptions);
    whenChosen<output_paths::Extension>(m_controls.extension, *this, output_paths::extensionOf,
                                        [this](auto extension) { m_output.setExtension(extension); });

    fill(m_controls.ifExists, ifExistsCaptions);
    whenChosen<output_paths::IfExists>(m_controls.ifExists, *this, output_paths::ifExistsOf,
                                       [this](auto ifExists) { m_output.setIfExists(ifExists); });
}

void OutputOptions::load(GuardedProcedure& formLoad) {
    formLoad.step(136, [&] { m_output.readFolderText(); });
    formLoad.step(138, [&] { m_output.readChosenFolder(); });
    formLoad.step(140, [&] { m_output.readBesideInput(); });
    formLoad.step(142, [&] { enableForOption1(); });
    formLoad.step(148, [&] { m_output.readCompression(); });
    formLoad.step(150, [&] { m_output.readSkipConverted(); });
    formLoad.step(152, [&] { m_output.readKeepSubfolders(); });
    formLoad.step(154, [&] { m_output.readResolution(); });
    formLoad.step(156, [&] { m_output.readAlpha(); });
    formLoad.step(158, [&] { m_output.readEmbedSrgb(); });
    formLoad.step(160, [&] { m_output.readNameSuffix(); });
    formLoad.step(162, [&] { m_output.readExtension(); });
    formLoad.step(164, [&] { m_output.readIfExists(); });
}

void OutputOptions::show() {
    const output_paths::OutputChoice& choice = m_output.choice();
    // Only a text that differs is put in: putting it back would move the cursor of the user typing it.
    if (m_controls.text1.text() != choice.folderText)
        m_controls.text1.setText(choice.folderText);
    setSelected(m_controls.option1, choice.place == OutputSettings::Place::ChosenFolder);
    setSelected(m_controls.option2, choice.place == OutputSettings::Place::BesideInput);
    showWord(m_controls.compression, output_paths::wordOf(choice.compression));
    setChecked(m_controls.skipConverted, choice.skipConverted);
    // The converter leaves up-to-date outputs only where results replace what is there.
    m_controls.skipConverted.setEnabled(choice.ifExists == output_paths::IfExists::Replace);
    setChecked(m_controls.keepSubfolders, choice.keepSubfolders);
    showResolution();
    showWord(m_controls.alpha, output_paths::wordOf(choice.alpha));
    setChecked(m_controls.embedSrgb, choice.embedSrgb);
    if (m_controls.nameSuffix.text() != choice.name.suffix)
        m_controls.nameSuffix.setText(choice.name.suffix);
    showWord(m_controls.extension, output_paths::wordOf(choice.name.extension));
    showWord(m_controls.ifExists, output_paths::wordOf(choice.ifExists));
}

// As Text1: a text that already says the choice stays, so that the cursor of the user typing it stays too.
// Once the field is left, a text the converter would not take gives way to the choice.
void OutputOptions::showResolution() {
    const std::optional<int> resolution = m_output.choice().resolution;
    if (!showsResolution(m_controls.resolution.text(), resolution))
        m_controls.resolution.setText(resolution ? QString::number(*resolution) : QString());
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
