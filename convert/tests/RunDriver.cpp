// One conversion run in the real window, offscreen, for tests that need two programs at once.
//
//   pellucine-run-driver OUTFOLDER [--pause-at-row N FILE] INPUT...
//
// Converts the inputs into OUTFOLDER and prints the closing message. With --pause-at-row, the run
// holds when row N is about to start: it creates FILE.paused and goes on once FILE exists.

#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "filelist/FileListModel.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void waitFor(const QString& file) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (QFile::exists(file))
            loop.quit();
    });
    poll.start(10);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString outFolder = arguments.takeFirst();
    int pauseRow = 0;
    QString goOnFile;
    if (arguments.size() >= 3 && arguments.front() == QLatin1String("--pause-at-row")) {
        pauseRow = arguments.at(1).toInt();
        goOnFile = arguments.at(2);
        arguments = arguments.mid(3);
    }

    QTemporaryDir home;
    ScriptedDialogs dialogs;
    SettingsStore settings(home.filePath(QStringLiteral("settings.ini")));
    Form1 window(dialogs, settings, home.path());
    for (const QString& input : arguments)
        filelist::AddFileRow(window.fileList(), input);
    window.option1().click();
    window.text1().setText(outFolder);

    // The bar's value moves to the row's share just before the row starts.
    const int pauseValue = arguments.isEmpty() ? 0 : pauseRow * 100 / static_cast<int>(arguments.size());
    bool paused = false;
    QObject::connect(&window.progressBar1(), &QProgressBar::valueChanged, &window, [&](int value) {
        if (pauseRow == 0 || paused || value != pauseValue)
            return;
        paused = true;
        QFile(goOnFile + QStringLiteral(".paused")).open(QIODevice::WriteOnly);
        waitFor(goOnFile);
    });
    window.pushButton2().click();

    const QString closing = dialogs.messages.empty() ? QString() : dialogs.messages.back().text;
    std::printf("%s\n", qPrintable(closing));
    return 0;
}
