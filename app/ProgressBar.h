#pragma once

#include <QProgressBar>
#include <QString>

#include "shell/ProgressSink.h"

// ProgressBar1: a bar from 0 to 100 that shows a text of its own instead of a percentage.
// The value takes fractions (the conversion's creep adds them) and is held within 0 to 100.
class ProgressBar : public QProgressBar, public ProgressSink {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    QString progressText() const override { return m_text; }
    void setProgressText(const QString& text) override;
    double progressValue() const override { return m_value; }
    void setProgressValue(double value) override;

    // Shown verbatim: a file name with "%p" in it must not turn into a percentage.
    QString text() const override { return m_text; }

signals:
    void progressTextChanged(const QString& text);

private:
    QString m_text = RestingText;
    double m_value = 0.0;
};
