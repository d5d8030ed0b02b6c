#pragma once

#include <QByteArray>

// The converter the program carries, read whole. Throws StepFailure when it carries none.
QByteArray readEmbeddedConverter();
