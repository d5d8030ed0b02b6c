#pragma once

#include <QObject>
#include <QString>

#include "options/OutputPaths.h"

class Dialogs;
class ErrorReport;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class SettingsStore;

// The output location options: one chosen folder (Option1, with the folder in Text1 and "..."
// in Frame4) or the folder of each input file (Option2). Every change is written to the
// settings store at once. The handlers run for programmatic changes as for the user's, so the
// start-up filling the controls writes what it read back unchanged.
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
    };

    OutputOptions(const Controls& controls, SettingsStore& settings, Dialogs& dialogs, ErrorReport& report);

    // The option and the folder text as the controls show them now.
    output_paths::OutputChoice choice() const;

    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void PushButton9_Click();

private:
    void writeOptionsAndEnableFrame();

    Controls m_controls;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    ErrorReport& m_report;
    // Where the folder browser of "..." starts; reloaded from LastFolderDot at every press.
    QString m_browseFolder;
};
