#pragma once
// Geometry shared by the pages that were drawn in dialog units and by the
// two list pages (devices, projects), whose list, "Selected" group box and
// name field follow the page's size the same way.

#include <QFontMetrics>
#include <QRect>
#include <QSize>

class QTreeWidget;
class QWidget;

// A quarter of the font's average character width across, an eighth of its
// height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFontMetrics& metrics);

    QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }
    QSize Size(int width, int height) const { return QSize(X(width), Y(height)); }

    // Distances that were drawn in pixels for the 8-point dialog font (6
    // pixels average width, 13 high) grow with our font as dialog units do,
    // so a text that fitted them then fits them now.
    int DesignX(int pixels) const { return qRound(pixels * m_baseX / kDesignBaseX); }
    int DesignY(int pixels) const { return qRound(pixels * m_baseY / kDesignBaseY); }

private:
    static constexpr double kDesignBaseX = 6.0;
    static constexpr double kDesignBaseY = 13.0;

    int X(int units) const { return qRound(units * m_baseX / 4.0); }
    int Y(int units) const { return qRound(units * m_baseY / 8.0); }

    double m_baseX;
    double m_baseY;
};

// The group box ends 12 pixels above the page's bottom, the name field 21,
// the list leaves room for the field and 49 pixels more; each reaches as far
// right as its left edge is from the left.
void StretchListPage(QWidget* list, QWidget* group, QWidget* name, const QSize& page);

// A column is its widest text plus this.
inline constexpr int kColumnTextPad = 10;

// Columns only ever grow, so a language or font switch never cuts a text.
void WidenColumnsToHeaders(QTreeWidget* list);
// Widens each column whose widest cell is wider than the column.
void WidenColumnsToCells(QTreeWidget* list);
