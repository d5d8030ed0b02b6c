/*
 * Copies the converter the program carries into a byte array; throws FileNotFound when it carries
 * none.
 */
#include "convert/EmbeddedConverter.h"

#include "platform/StepFailure.h"
#include "resources/EmbeddedConverterData.h"

QByteArray readEmbeddedConverter() {
    const QByteArrayView data = embeddedConverterData();
    if (data.isEmpty())
        throw StepFailure(failure::FileNotFound);
    return data.toByteArray();
}
