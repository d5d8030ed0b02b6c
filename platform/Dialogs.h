#pragma once

#include <QString>
#include <QStringList>

class QWidget;

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Warning };
enum class MessageAnswer { Ok, Yes, No };

// Every modal dialog the window shows goes through this seam, so tests can script the answers
// and record what was asked. The real one is QtDialogs. Qt Core only: the owner is only passed on.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual MessageAnswer message(QWidget* owner, const QString& caption, const QString& text,
                                  MessageButtons buttons, MessageIcon icon) = 0;
    // A text prompt with a default answer; the empty text on cancel.
    virtual QString prompt(QWidget* owner, const QString& caption, const QString& text,
                           const QString& defaultAnswer) = 0;
    // A folder picker opening at startFolder. A file-system root keeps its separator, other
    // folders have none; the empty text on cancel.
    virtual QString browseForFolder(QWidget* owner, const QString& title, const QString& startFolder) = 0;
    // A multiple-selection open-file dialog. The selection text is one full path, or the folder,
    // a NUL, and the chosen names separated by NULs; the empty text on cancel.
    virtual QString openFiles(QWidget* owner, const QString& title, const QString& filter) = 0;
    // Shows a folder in the desktop's file manager.
    virtual void openFolder(const QString& folder) = 0;
};

// The system's texts break lines with carriage returns ("\r\r" between paragraphs, "\r\n" too); a
// dialog shows each as a line break.
QString displayedText(const QString& text);

// The open-file dialog's selection text for the files chosen: the one path; or the folder holding
// them all, a NUL, and each file's path below it, separated by NULs. Files chosen in one folder
// give that folder and their names; files from several folders give the folder they share.
QString selectionTextOf(const QStringList& chosenFiles);
