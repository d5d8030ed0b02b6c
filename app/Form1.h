#pragma once

#include <memory>

#include <QString>
#include <QWidget>

#include "ErrorReport.h"

class ConversionRun;
class FileListController;
class Dialogs;
class OutputOptions;
class ProgressBar;
class QCloseEvent;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class SettingsStore;

// The main window: it owns every control, runs the start-up sequence Form_Load when it is
// constructed, and ends the program at once when it is closed.
//
// Each subsystem keeps its handlers in its own folder and is wired with a line or two in the
// constructor, at the marked spot before Form_Load: construct its controller from the window's
// accessors (controls by their designer names, dialogs(), settings(), errorReport(),
// programFolder()) and let it connect the signals it handles and install its event filters.
// The controller lives as long as the window (a member here, or a QObject child of it).
//
// Pointers: the window's pointer value (pointer::set on the window) is what the busy test
// reads. Form1 gives no control a pointer of its own; Qt's own ones (the I-beam of Text1) and
// those the file list sets on ListView1 must not win while the window's value is not 0.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // programFolder is where the skin, "HAND-M.CUR", "drag.ico" and "Samples" are looked up.
    Form1(Dialogs& dialogs, SettingsStore& settings, QString programFolder, QWidget* parent = nullptr);
    ~Form1() override;

    QTreeWidget& listView1() const { return *m_listView1; }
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
    QLineEdit& text1() const { return *m_text1; }
    ProgressBar& progressBar1() const { return *m_progressBar1; }

    Dialogs& dialogs() const { return m_dialogs; }
    SettingsStore& settings() const { return m_settings; }
    ErrorReport& errorReport() { return m_report; }
    const QString& programFolder() const { return m_programFolder; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void Form_Unload();

    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    const QString m_programFolder;
    ErrorReport m_report;

    // Owned by the window as its children.
    QTreeWidget* m_listView1 = nullptr;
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
    QPushButton* m_pushButton2 = nullptr;
    ProgressBar* m_progressBar1 = nullptr;

    std::unique_ptr<OutputOptions> m_outputOptions;
    std::unique_ptr<ConversionRun> m_conversionRun;
    std::unique_ptr<FileListController> m_fileList;
};
