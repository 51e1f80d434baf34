#include "evboard/image_button.h"

#include <QPainter>

CImageButton::CImageButton(QString fallbackPath, QWidget* parent)
    : QAbstractButton(parent), m_fallbackPath(std::move(fallbackPath)) {
    // It shows a state and does nothing when pressed: the keyboard passes it by.
    setFocusPolicy(Qt::NoFocus);
}

void CImageButton::SetImage(const QString& path) {
    // A failed load leaves no picture behind.
    if (!m_picture.load(path, "BMP"))
        m_picture.load(m_fallbackPath, "BMP");
    repaint();
}

void CImageButton::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_picture);
}
