#include "app/CursorPicture.h"

#include "platform/StepFailure.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

#include <optional>

namespace {

const QString InvalidPicture = QStringLiteral("Invalid picture");

// A .cur starts with reserved 0, type 2, a count, then 16-byte entries; the first entry's
// bytes 4..7 hold the hotspot's x and y as little-endian words.
std::optional<QPoint> cursorHotspot(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(6 + 16);
    if (head.size() < 6 + 16)
        return std::nullopt;
    const auto word = [&head](int offset) { return qFromLittleEndian<quint16>(head.constData() + offset); };
    if (word(0) != 0 || word(2) != 2 || word(4) == 0)
        return std::nullopt;
    return QPoint(word(6 + 4), word(6 + 6));
}

} // namespace

QCursor loadCursorPicture(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw StepFailure(InvalidPicture);
    const QPixmap picture = QPixmap::fromImage(image);
    if (const auto hotspot = cursorHotspot(path))
        return QCursor(picture, hotspot->x(), hotspot->y());
    return QCursor(picture);
}
