#pragma once

#include <functional>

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
    // An OK message without an icon whose details, a long list, are shown on request, where the user
    // can select and copy them.
    virtual void messageWithDetails(QWidget* owner, const QString& caption, const QString& text,
                                    const QString& details) = 0;
    // The same, with a button of its own beside OK, captioned actionCaption: each press of it calls action
    // over the message, which stays until OK closes it.
    virtual void messageWithAction(QWidget* owner, const QString& caption, const QString& text,
                                   const QString& details, const QString& actionCaption,
                                   const std::function<void()>& action) = 0;
    // A text prompt with a default answer; the empty text on cancel.
    virtual QString prompt(QWidget* owner, const QString& caption, const QString& text,
                           const QString& defaultAnswer) = 0;
    // A folder picker opening at startFolder. A file-system root keeps its separator, other
    // folders have none; the empty text on cancel.
    virtual QString browseForFolder(QWidget* owner, const QString& title, const QString& startFolder) = 0;
    // A multiple-selection open-file dialog: the full paths of the files chosen, in the dialog's
    // order; none on cancel.
    virtual QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) = 0;
    // A save-file dialog opening in startFolder, which asks before a file is replaced: the full path
    // chosen; the empty text on cancel.
    virtual QString saveFile(QWidget* owner, const QString& title, const QString& startFolder) = 0;
    // Shows a folder in the desktop's file manager.
    virtual void openFolder(const QString& folder) = 0;
};

// The system's texts break lines with carriage returns ("\r\r" between paragraphs, "\r\n" too); a
// dialog shows each as a line break.
QString displayedText(const QString& text);
