#pragma once

#include <QByteArray>
#include <QString>

// The reversible scrambling of the stored sample list. Each UTF-8 byte of the text is shifted by
// the code of the key's next character (the key cycles, starting afresh on every call) and kept
// within 1..255; the scrambled bytes are stored as Latin-1 characters, one per byte. An ASCII
// text thus scrambles exactly as a single-byte code page would.
namespace filelist {

inline const QString ScramblerKey = QStringLiteral("tamarind");

// Both pump pending window events before each character, so a long text keeps the window alive.
QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& scrambled, const QString& key);

// The byte codes underneath: each code c becomes c + k, less 255 from 256 on; back, c - k, plus 255
// at 0 or below. For every code from 1 to 255 the pair undoes itself; 0 comes back as 255.
QByteArray scrambleBytes(const QByteArray& bytes, const QByteArray& key);
QByteArray unscrambleBytes(const QByteArray& bytes, const QByteArray& key);

} // namespace filelist
