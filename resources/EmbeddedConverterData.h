#pragma once

#include <QByteArrayView>

// The converter's bytes as the program carries them; empty when the build embedded none.
QByteArrayView embeddedConverterData();
