#include "shell/page_layout.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

DialogUnits::DialogUnits(const QFontMetrics& metrics)
    : m_baseX(metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0),
      m_baseY(metrics.height()) {}

namespace {

// Keeps the left edge and height, reaches to the page's right edge minus the
// same margin, and ends at the given bottom.
void Stretch(QWidget* widget, int pageWidth, int bottom) {
    const QRect r = widget->geometry();
    widget->setGeometry(r.left(), bottom - r.height(), qMax(0, pageWidth - 2 * r.left()), r.height());
}

// Text widths are taken as the list draws them, margins and all, in the font
// it has now.
int HeaderTextWidth(const QTreeWidget* list, int column) { return list->header()->sectionSizeHint(column); }

int CellTextWidth(const QTreeWidget* list, int row, int column) {
    return list->sizeHintForIndex(list->model()->index(row, column)).width();
}

}  // namespace

void StretchListPage(QWidget* list, QWidget* group, QWidget* name, const QSize& page) {
    const int cx = page.width();
    const int cy = page.height();
    Stretch(group, cx, cy - 12);
    Stretch(name, cx, cy - 21);
    const QRect r = list->geometry();
    const int listBottom = cy - name->height() - 49;
    list->setGeometry(r.left(), r.top(), qMax(0, cx - 2 * r.left()), qMax(0, listBottom - r.top()));
}

void WidenColumnsToHeaders(QTreeWidget* list) {
    for (int column = 0; column < list->columnCount(); ++column) {
        const int wanted = HeaderTextWidth(list, column) + kColumnTextPad;
        if (list->columnWidth(column) < wanted)
            list->setColumnWidth(column, wanted);
    }
}

void WidenColumnsToCells(QTreeWidget* list) {
    for (int column = 0; column < list->columnCount(); ++column) {
        int widest = 0;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            widest = std::max(widest, CellTextWidth(list, row, column));
        if (list->columnWidth(column) < widest)
            list->setColumnWidth(column, widest + kColumnTextPad);
    }
}
