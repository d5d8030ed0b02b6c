/*
 * setProgressValue clamps to 0..100 and floors for the bar, so 42.9 shows 42 and 150 shows 100;
 * setProgressText stores, repaints and signals the new text.
 */
#include "app/ProgressBar.h"

#include <algorithm>
#include <cmath>

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setProgressText(const QString& text) {
    m_text = text;
    update();
    emit progressTextChanged(text);
}

void ProgressBar::setProgressValue(double value) {
    m_value = std::clamp(value, 0.0, 100.0);
    setValue(static_cast<int>(std::floor(m_value)));
    update();
}
