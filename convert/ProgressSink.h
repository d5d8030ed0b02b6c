#pragma once

#include <QString>

// What a long wait may show: a text and a value from 0 to 100. The window's progress bar is one;
// tests record what is written.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
};
