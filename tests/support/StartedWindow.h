#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "app/Form1.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempFolder.h"

// A real Form1 started as the program starts it: a settings file, a program folder and a home folder
// in a temporary folder, the dialogs scripted. restart() closes nothing and keeps the files; it
// starts a second program run on the same settings file.
class StartedWindow {
public:
    StartedWindow() {
        QDir(m_root.path()).mkpath(QStringLiteral("program"));
        QDir(m_root.path()).mkpath(QStringLiteral("home"));
    }

    QString settingsFile() const { return m_root.filePath(QStringLiteral("settings.ini")); }
    QString programFolder() const { return m_root.filePath(QStringLiteral("program")); }
    QString rootFolder() const { return m_root.path(); }
    // HOME while the window runs: its desktop folder is homeFolder() + "/Desktop".
    QString homeFolder() const { return m_root.filePath(QStringLiteral("home")); }

    // A store on the same file, opened afresh: what a later run would read.
    QString stored(const QString& key) const { return SettingsStore(settingsFile()).read(key); }
    bool isStored(const QString& key) const { return SettingsStore(settingsFile()).contains(key); }
    void store(const QString& key, const QString& value) { SettingsStore(settingsFile()).write(key, value); }

    void writeProgramFile(const QString& relativePath, const QByteArray& contents) {
        const QString path = QDir(programFolder()).filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
    }

    Form1& start() {
        m_window.reset();
        m_settings = std::make_unique<SettingsStore>(settingsFile());
        Form1Seams seams{.endProgram = [this] { ++programEnds; }};
        if (converter)
            seams.run.converter = converter;
        seams.run.waitTick = waitTick;
        seams.run.startFromMemory = startFromMemory;
        m_window = std::make_unique<Form1>(dialogs, *m_settings, programFolder(), std::move(seams));
        return *m_window;
    }
    Form1& restart() { return start(); }
    Form1& window() { return *m_window; }

    ScriptedDialogs dialogs;
    // How often closing the window would have ended the program.
    int programEnds = 0;
    // A stand-in for the converter the program carries, when set before start().
    std::function<QByteArray()> converter;
    std::chrono::milliseconds waitTick = PollingPeriod;
    // Starts the converter from memory at once, as where the temporary folder is mounted noexec.
    bool startFromMemory = false;

private:
    QTemporaryDir m_root;
    const ScopedEnvironment m_home{"HOME", homeFolder()};
    const ScopedEnvironment m_userDirectories{"XDG_CONFIG_HOME", homeFolder() + QStringLiteral("/.config")};
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Form1> m_window;
};
