#pragma once

#include "filelist/GivenPath.h"

#include <QByteArrayList>
#include <QList>
#include <QString>

// The program's command line: `pellucine [Qt's options] [--] [FILE | FOLDER | file:URI]...`, as a shell
// or the file manager's "Open with" passes it. Qt takes its own options (-style, -platform, ...) from
// the arguments before the first "--"; the program's own are --help and --version; any other option
// before "--" is refused. Every other argument is a path, kept byte for byte, or a local file URI as
// a drop gives it.
struct CommandLine {
    enum class Action { Open, Help, Version, UnknownOption };
    Action action = Action::Open;
    QList<filelist::GivenPath> paths; // for Open
    QString unknownOption;            // for UnknownOption, as given
};

// The arguments after the program's name, split at the first "--", which is dropped.
struct SplitArguments {
    QByteArrayList beforeEnd; // options and paths
    QByteArrayList afterEnd;  // paths only
};
SplitArguments splitAtEndOfOptions(const QByteArrayList& arguments);

// What is answered before Qt starts, so that it needs no window system: help, the version, and an
// option that is neither the program's nor one of Qt's (Action::UnknownOption, with the option).
// Otherwise Action::Open, with no paths yet.
CommandLine earlyCommandLine(const QByteArrayList& beforeEnd);

// The window system Qt will be asked to open, as the arguments before "--" and the environment name it.
struct WindowSystem {
    QString platform; // "xcb", "wayland", "offscreen", ...
    QString display;  // the display it connects to; empty when none is named
};
WindowSystem windowSystemToOpen(const QByteArrayList& beforeEnd);

// The one line said when the window system can't be opened.
QString cannotOpenLine(const WindowSystem& system);

// After Qt took its own options from the arguments before "--": `leftByQt` is what it left of them.
// A relative path is taken from the working folder.
CommandLine readCommandLine(const QByteArrayList& leftByQt, const QByteArrayList& afterEnd);

QString usageText();
QString versionText();
