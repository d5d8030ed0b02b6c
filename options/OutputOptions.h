#pragma once

#include <QObject>
#include <QString>

#include "options/OutputPaths.h"

class Dialogs;
class ErrorReport;
class GuardedProcedure;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class SettingsStore;

// The output options: one chosen folder (Option1, with the folder in Text1 and "..." in Frame4,
// and whether subfolders are kept there) or the folder of each input file (Option2); and how the
// results are written (the TIFF compression, and whether files already converted are skipped).
// This room alone reads and writes their settings: load() fills the controls from the store at
// start-up, and every change is written at once. The handlers run for programmatic changes as for
// the user's, so the filling writes what it read back unchanged.
class OutputOptions : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget& window;
        QRadioButton& option1;
        QRadioButton& option2;
        QWidget& frame4;
        QLineEdit& text1;
        QPushButton& pushButton9;
        QAbstractButton& keepSubfolders;
        QComboBox& compression;
        QAbstractButton& skipConverted;
    };

    OutputOptions(const Controls& controls, SettingsStore& settings, Dialogs& dialogs, ErrorReport& report);

    // Fills the controls from the settings store, each step under the start-up's line numbers.
    void load(GuardedProcedure& formLoad);

    // The options as the controls show them now.
    output_paths::OutputChoice choice() const;

    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void PushButton9_Click();

private:
    void writeOptions();
    // What only the chosen folder takes (Frame4 and "Keep subfolders") is enabled exactly with Option1.
    void enableForOption1();

    Controls m_controls;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    ErrorReport& m_report;
    // Where the folder browser of "..." starts; reloaded from LastFolderDot at every press.
    QString m_browseFolder;
};
