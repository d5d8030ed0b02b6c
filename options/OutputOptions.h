#pragma once

#include <QObject>
#include <QString>

#include "options/OutputSettings.h"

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

// The output options' controls: one chosen folder (Option1, with the folder in Text1 and "..." in
// Frame4, and whether subfolders are kept there) or the folder of each input file (Option2); and how
// the results are written (the TIFF compression, and whether files already converted are skipped) and,
// in a group of their own, named (a suffix, ".tiff" or ".tif"), what they carry (the resolution, the
// alpha, the sRGB profile) and what becomes of a result already there.
// They are the views of the output settings: each shows its part and hands the user's changes on,
// and load() has the settings read the store at start-up, step by step.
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
        QLineEdit& resolution;
        QComboBox& alpha;
        QAbstractButton& embedSrgb;
        QLineEdit& nameSuffix;
        QComboBox& extension;
        QComboBox& ifExists;
    };

    // settings: the store LastFolderDot is read from and written to, as "..." remembers its folder.
    OutputOptions(const Controls& controls, OutputSettings& output, SettingsStore& settings, Dialogs& dialogs,
                  ErrorReport& report);

    // Has the output settings read the store, each step under the start-up's line numbers.
    void load(GuardedProcedure& formLoad);

    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void PushButton9_Click();

private:
    void connectWritingOptions();
    void connectResultOptions();
    // Shows the settings' choice on every control that does not show it yet.
    void show();
    void showResolution();
    // What only the chosen folder takes (Frame4 and "Keep subfolders") is enabled exactly with Option1.
    void enableForOption1();

    Controls m_controls;
    OutputSettings& m_output;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    ErrorReport& m_report;
    // Where the folder browser of "..." starts; reloaded from LastFolderDot at every press.
    QString m_browseFolder;
};
