#include "EmbeddedConverter.h"

#include "EmbeddedConverterData.h"
#include "StepFailure.h"

QByteArray readEmbeddedConverter() {
    const QByteArrayView data = embeddedConverterData();
    if (data.isEmpty())
        throw StepFailure(failure::FileNotFound);
    return data.toByteArray();
}
