// A user's run through the real window: the samples loaded by their button, converted into a folder in
// a real run of the converter the program carries, and the closing message awaited. The dialogs are the
// only part scripted. Saves a picture of the window after the run.
//
//   pellucine-window-check OUTPUT-FOLDER PICTURE.png
// Exits 0 when the run closed with "Done.", else 1, after saying why on standard error.

#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// However slow the machine (wine starts each process slowly), the run has this long.
constexpr int Generous = 300'000;

int fail(const QString& why) {
    std::fprintf(stderr, "window check: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return fail(QStringLiteral("usage: pellucine-window-check OUTPUT-FOLDER PICTURE.png"));
    const QString outputFolder = QDir(arguments[1]).absolutePath();
    QDir().mkpath(outputFolder);

    QTemporaryDir settingsFolder;
    SettingsStore settings(settingsFolder.filePath(QStringLiteral("settings.ini")));
    ScriptedDialogs dialogs; // "open the samples folder?" gets No
    Form1 window(dialogs, settings, QCoreApplication::applicationDirPath());
    window.show();

    QTest::mouseClick(&window.pushButton7(), Qt::LeftButton);
    const int rows = window.fileList().rowCount();
    if (rows == 0)
        return fail(QStringLiteral("no samples were loaded"));
    dialogs.messages.clear();

    window.option1().click();
    window.text1().setText(QDir::toNativeSeparators(outputFolder));
    QTest::mouseClick(&window.pushButton2(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, Generous))
        return fail(QStringLiteral("no closing message after %1 s").arg(Generous / 1000));

    window.grab().save(arguments[2]);
    const QString closing = dialogs.messages.front().text;
    std::printf("window check: %d rows; the run closed with: %s\n", rows, qPrintable(QString(closing).replace('\n', ' ')));
    if (!closing.startsWith(QStringLiteral("Done.")))
        return fail(QStringLiteral("the run did not end with \"Done.\""));
    return 0;
}
