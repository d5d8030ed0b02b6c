/*
 * Builds real folders, files and symbolic links under a QTemporaryDir, each named by a path
 * relative to the root, and returns the full path so a test can use it.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

// A real folder tree in a temporary folder, built by relative paths with "/".
class TempTree {
public:
    TempTree() = default;
    // m_temp is declared before m_root, so it already exists when its path is read here.
    explicit TempTree(const QString& rootName) : m_root(m_temp.path() + QLatin1Char('/') + rootName) {
        QDir().mkpath(m_root);
    }

    bool isValid() const { return m_temp.isValid(); }
    const QString& root() const { return m_root; }
    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    QString folder(const QString& relative) const {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    // Parent folders are made first; a file that can't be opened is left unwritten, and its path
    // is returned all the same.
    QString file(const QString& relative, const QByteArray& content = "x") const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile out(path(relative));
        if (out.open(QIODevice::WriteOnly))
            out.write(content);
        return path(relative);
    }
    QString link(const QString& relative, const QString& target) const {
        [[maybe_unused]] const int made =
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData());
        return path(relative);
    }

private:
    QTemporaryDir m_temp;
    QString m_root = m_temp.path();
};
