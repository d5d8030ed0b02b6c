#include "resources/EmbeddedConverterData.h"

#include <QResource>

// Outside any namespace: the resource's initialiser is a global function.
static void initConverterResource() {
    Q_INIT_RESOURCE(pellucine_converter);
}

QByteArrayView embeddedConverterData() {
    initConverterResource();
    // Stored uncompressed, so the resource's data are the converter's bytes as they are.
    const QResource resource(QStringLiteral(":/pellucine-convert"));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return QByteArrayView(reinterpret_cast<const char*>(resource.data()), resource.size());
}
