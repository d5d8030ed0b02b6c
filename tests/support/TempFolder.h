#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// A folder of the test's own, gone when the test ends, with helpers for the files, folders and links
// it needs; relative paths use "/".
class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(m_dir.isValid()); }
    // By the file system's own bytes: a name that is not UTF-8 goes too.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(m_dir.path()).toStdString(), ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // A folder with a name of the test's choosing inside the temporary one, for tests that show it.
    explicit TempFolder(const QString& rootName) : TempFolder() {
        m_root = m_dir.filePath(rootName);
        QDir().mkpath(m_root);
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_root; }
    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    QString folder(const QString& relative) const {
        QDir().mkpath(path(relative));
        return path(relative);
    }

    QString write(const QString& relative, const QByteArray& bytes,
                  QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner) const {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(bytes);
        out.close();
        out.setPermissions(permissions);
        return file;
    }
    QString file(const QString& relative, const QByteArray& content = "x") const {
        return write(relative, content);
    }

    QString link(const QString& relative, const QString& target) const {
        EXPECT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()),
            0)
            << relative.toStdString();
        return path(relative);
    }

    // A stand-in program: a shell script the runner can start.
    QString script(const QString& relative, const QByteArray& body) const {
        return write(relative, "#!/bin/sh\n" + body + "\n",
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    QTemporaryDir m_dir;
    QString m_root = m_dir.path();
};

// Sets an environment variable (or removes it, given nothing) for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QString>& value)
        : m_name(name),
          m_saved(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        apply(value ? std::optional(value->toLocal8Bit()) : std::nullopt);
    }
    ~ScopedEnvironment() { apply(m_saved); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    const char* m_name;
    std::optional<QByteArray> m_saved;
};
