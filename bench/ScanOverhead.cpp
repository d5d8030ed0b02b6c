// Adds a large folder tree to the real window as a drop of it (or "pellucine FOLDER") adds it, and reports
// how long the rows took and how long the window ever left its events waiting meanwhile. For
// scan-accessibility.sh. Not a test: it reports times.
//
//   pellucine-scan-bench make FOLDER FOLDERS FILES   writes FOLDERS subfolders of FILES empty .tga
//                                                    files each into FOLDER
//   pellucine-scan-bench run FOLDER                  shows the window, waits for FOLDER.go to appear
//                                                    (an assistive client is ready), drops FOLDER on
//                                                    the list and prints: rows, milliseconds to add
//                                                    them, the longest wait of a 10 ms timer in
//                                                    milliseconds; FOLDER.done appears at the end

#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/SettingsStore.h"
#include "shell/WindowActivity.h"
#include "tests/support/DropOnList.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

int make(const QString& folder, int folders, int files) {
    for (int f = 0; f < folders; ++f) {
        const QString subfolder = QStringLiteral("%1/textures%2").arg(folder).arg(f, 3, 10, QLatin1Char('0'));
        if (!QDir().mkpath(subfolder))
            return 1;
        for (int i = 0; i < files; ++i) {
            QFile file(QStringLiteral("%1/t%2.tga").arg(subfolder).arg(i, 5, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
        }
    }
    return 0;
}

// The longest time between two turns of the event loop a 10 ms timer sees while the rows go in.
class EventLatency {
public:
    EventLatency() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_sinceLast.isValid())
                m_longest = std::max(m_longest, m_sinceLast.elapsed());
            m_sinceLast.start();
        });
        m_timer.start(10);
    }
    qint64 longestMilliseconds() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

// As the file manager drops a folder on the list; the scan runs within the drop.
void dropOnList(Form1& window, const QString& folder) {
    dropPathsOnList(*window.listView1().viewport(), {folder});
}

int run(const QString& folder) {
    QTemporaryDir home;
    ScriptedDialogs dialogs;
    SettingsStore settings(home.filePath(QStringLiteral("settings.ini")));
    Form1 window(dialogs, settings, home.path());
    window.show();

    // Waits for the client, then adds the folder as a path given to the program is added.
    QTimer waitForClient;
    QElapsedTimer adding;
    std::optional<EventLatency> latency;
    QObject::connect(&waitForClient, &QTimer::timeout, [&] {
        if (!QFileInfo::exists(folder + QStringLiteral(".go")))
            return;
        waitForClient.stop();
        latency.emplace();
        adding.start();
        dropOnList(window, folder);
    });
    waitForClient.start(20);
    QObject::connect(&window.activity(), &WindowActivity::changed, [&](WindowActivity::State state) {
        if (state != WindowActivity::State::Idle)
            return;
        const qint64 elapsed = adding.elapsed();
        std::printf("%d %lld %lld\n", window.fileList().rowCount(), static_cast<long long>(elapsed),
                    static_cast<long long>(latency->longestMilliseconds()));
        std::fflush(stdout);
        QFile(folder + QStringLiteral(".done")).open(QIODevice::WriteOnly);
        // A little longer, so that the client's last queries are answered too.
        QTimer::singleShot(500, qApp, &QCoreApplication::quit);
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 5 && arguments[1] == QLatin1String("make"))
        return make(arguments[2], arguments[3].toInt(), arguments[4].toInt());
    if (arguments.size() == 3 && arguments[1] == QLatin1String("run"))
        return run(arguments[2]);
    std::fprintf(stderr, "usage: pellucine-scan-bench make FOLDER FOLDERS FILES | run FOLDER\n");
    return 2;
}
