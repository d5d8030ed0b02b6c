#pragma once

#include "filelist/GivenPath.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/ProgramFolder.h"
#include "convert/ConversionRun.h"
#include "shell/ErrorReport.h"
#include "shell/WindowActivity.h"

class FileListController;
class FileListModel;
class Dialogs;
class OutputOptions;
class OutputSettings;
class ProgressBar;
class QCloseEvent;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QResizeEvent;
class QShowEvent;
class QTreeView;
class SettingsStore;
struct RunOrder;
namespace form1_design {
struct Placement;
}

// What tests may replace: closing the window ends the program, and what the run's own seams name.
struct Form1Seams {
    std::function<void()> endProgram = [] { std::_Exit(EXIT_SUCCESS); };
    ConversionRun::Seams run{};
};

// The main window: it owns every control, runs the start-up sequence Form_Load when it is
// constructed, and ends the program at once when it is closed.
//
// Each subsystem keeps its handlers in its own folder and is wired in the constructor, before
// Form_Load: its controller gets the controls it owns and the services it needs, connects the
// signals it handles and installs its event filters. It lives as long as the window.
//
// Busy: the window's activity (idle, scanning or converting) is the one state every handler asks,
// and the window's pointer shows it: the hourglass while busy. The window keeps the window-wide
// rule: the hand over the buttons, the default over the background, and neither while busy. The
// list's own pointer is the file list's.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // programFolder holds the files beside the program (ProgramFiles).
    Form1(Dialogs& dialogs, SettingsStore& settings, QString programFolder, Form1Seams seams = {},
          QWidget* parent = nullptr);
    ~Form1() override;

    QTreeView& listView1() const { return *m_listView1; }
    // The list's rows, which the view shows.
    FileListModel& fileList() const { return *m_rows; }
    WindowActivity& activity() { return m_activity; }
    QPushButton& pushButton1() const { return *m_pushButton1; }
    QPushButton& pushButton2() const { return *m_pushButton2; }
    QPushButton& pushButton4() const { return *m_pushButton4; }
    QPushButton& pushButton6() const { return *m_pushButton6; }
    QPushButton& pushButton7() const { return *m_pushButton7; }
    QPushButton& pushButton9() const { return *m_pushButton9; }
    QGroupBox& frame1() const { return *m_frame1; }
    QGroupBox& frame4() const { return *m_frame4; }
    QRadioButton& option1() const { return *m_option1; }
    QRadioButton& option2() const { return *m_option2; }
    QCheckBox& keepSubfolders() const { return *m_keepSubfolders; }
    QComboBox& compression() const { return *m_compression; }
    QCheckBox& skipConverted() const { return *m_skipConverted; }
    QGroupBox& resultOptions() const { return *m_resultOptions; }
    QLineEdit& resolution() const { return *m_resolution; }
    QComboBox& alpha() const { return *m_alpha; }
    QComboBox& ifExists() const { return *m_ifExists; }
    QLineEdit& nameSuffix() const { return *m_nameSuffix; }
    QComboBox& extension() const { return *m_extension; }
    QCheckBox& embedSrgb() const { return *m_embedSrgb; }
    QLineEdit& text1() const { return *m_text1; }
    ProgressBar& progressBar1() const { return *m_progressBar1; }

    // Paths given to the program, added to the list as a drop of them would add them once the
    // window has first shown.
    void addWhenShown(QList<filelist::GivenPath> givenPaths);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void nameForAssistiveTechnology();
    void buildWritingOptions();
    void buildResultOptions();
    void buildList();
    // Every control at its design place, moved and grown by what the window gained over its design size.
    void layOutControls();
    // The list's columns across its whole width: the files' takes what "Result" leaves.
    void fitListColumns();
    void restoreSize();
    void rememberSize();
    void wireSubsystems();
    RunOrder takeRunOrder() const;
    void watchPointerMoves();
    void showActivity(WindowActivity::State state);
    void coverControlsWhileBusy(bool busy);
    void tellWhenSettingsAreNotSaved();
    void Form_Load();
    void Form_Unload();

    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    const ProgramFiles m_programFiles;
    Form1Seams m_seams;
    QList<filelist::GivenPath> m_givenPaths;
    ErrorReport m_report;
    WindowActivity m_activity;
    // Declared before the controllers, which work on it, and outliving them.
    std::unique_ptr<FileListModel> m_rows;

    // Owned by the window as its children.
    QTreeView* m_listView1 = nullptr;
    QPushButton* m_pushButton1 = nullptr;
    QPushButton* m_pushButton4 = nullptr;
    QPushButton* m_pushButton6 = nullptr;
    QPushButton* m_pushButton7 = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QRadioButton* m_option1 = nullptr;
    QGroupBox* m_frame4 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QPushButton* m_pushButton9 = nullptr;
    QRadioButton* m_option2 = nullptr;
    QCheckBox* m_keepSubfolders = nullptr;
    QLabel* m_compressionLabel = nullptr;
    QComboBox* m_compression = nullptr;
    QCheckBox* m_skipConverted = nullptr;
    QGroupBox* m_resultOptions = nullptr;
    QLabel* m_resolutionLabel = nullptr;
    QLineEdit* m_resolution = nullptr;
    QLabel* m_alphaLabel = nullptr;
    QComboBox* m_alpha = nullptr;
    QLabel* m_ifExistsLabel = nullptr;
    QComboBox* m_ifExists = nullptr;
    QLabel* m_nameSuffixLabel = nullptr;
    QLineEdit* m_nameSuffix = nullptr;
    QComboBox* m_extension = nullptr;
    QCheckBox* m_embedSrgb = nullptr;
    QPushButton* m_pushButton2 = nullptr;
    ProgressBar* m_progressBar1 = nullptr;

    // Every control with its design, for the layout of a window larger than the design.
    std::vector<std::pair<QWidget*, const form1_design::Placement*>> m_placed;
    // The size last written to the settings, or read from them.
    QString m_storedSize;

    // The controls that show the hand, and the backgrounds that show the default pointer.
    QList<QObject*> m_buttons;
    QList<QObject*> m_backgrounds;

    // The output choice, kept apart from its controls: the run takes a copy of it.
    std::unique_ptr<OutputSettings> m_outputSettings;
    std::unique_ptr<OutputOptions> m_outputOptions;
    std::unique_ptr<FileListController> m_fileList;
    std::unique_ptr<ConversionRun> m_conversionRun;
};
