#include "app/Skin.h"

#include "platform/FileSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QWidget>

namespace {

bool takesSkinColour(const QWidget& control) {
    return qobject_cast<const QRadioButton*>(&control) || qobject_cast<const QCheckBox*>(&control) ||
           qobject_cast<const QGroupBox*>(&control) || qobject_cast<const QLabel*>(&control) ||
           control.metaObject() == &QFrame::staticMetaObject;
}

// A style sheet is a few kilobytes; anything much larger is not one, and would stall start-up.
constexpr qsizetype LargestSkinFile = qsizetype{1} << 20;

} // namespace

void setBackgroundColour(QWidget& control, const QColor& colour) {
    QPalette palette = control.palette();
    palette.setColor(control.backgroundRole(), colour);
    control.setPalette(palette);
    control.setAutoFillBackground(control.backgroundRole() == QPalette::Window);
}

bool isOrdinaryFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && !info.isHidden();
}

void ApplySkin(QWidget& window, const QString& skinFile) {
    if (!isOrdinaryFile(skinFile))
        return;
    // A pipe or a device would hold start-up for ever: such a file is reported and leaves no trace.
    files::checkSmallRegularFile(skinFile, LargestSkinFile);

    const QColor buttonFace = QApplication::palette().color(QPalette::Active, QPalette::Button);
    setBackgroundColour(window, buttonFace);
    for (QWidget* control : window.findChildren<QWidget*>())
        if (takesSkinColour(*control))
            setBackgroundColour(*control, buttonFace);

    window.setStyleSheet(QString::fromUtf8(files::readSmallRegularFile(skinFile, LargestSkinFile)));
}
