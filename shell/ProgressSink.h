#pragma once

#include <QString>

// What a long action shows while it runs: a text and a value from 0 to 100. The window's progress
// bar is one; tests record what is written.
class ProgressSink {
public:
    // The text at rest, before and after a run.
    static inline const QString RestingText = QStringLiteral("Progress Bar");

    virtual ~ProgressSink() = default;
    virtual QString progressText() const = 0;
    virtual void setProgressText(const QString& text) = 0;
    virtual double progressValue() const = 0;
    virtual void setProgressValue(double value) = 0;
};
