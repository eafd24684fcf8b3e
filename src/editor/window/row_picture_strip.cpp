#include "editor/window/row_picture_strip.h"

#include <QItemSelectionModel>
#include <QPainter>

namespace tr {

RowPictureStrip::RowPictureStrip(int edge, QWidget* parent) : QHeaderView(Qt::Vertical, parent), edge_(edge)
{
    // Every row is as high as a picture; the user does not drag rows taller.
    setSectionResizeMode(QHeaderView::Fixed);
    // Our painting draws the highlight; the flag makes a change of the
    // selection repaint the strip.
    setHighlightSections(true);
    setSectionsClickable(true);
    setFixedWidth(edge_ + 2 * Margin);
}

void RowPictureStrip::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    // Below the last row the strip has the grid's colour, not a header's.
    const int last = count() > 0 ? logicalIndex(count() - 1) : -1;
    const int end = last >= 0 ? sectionViewportPosition(last) + sectionSize(last) : 0;
    if (end < viewport()->height()) {
        QPainter painter(viewport());
        painter.fillRect(QRect(0, end, viewport()->width(), viewport()->height() - end), palette().color(QPalette::Base));
    }
}

QSize RowPictureStrip::sizeHint() const { return {edge_ + 2 * Margin, QHeaderView::sizeHint().height()}; }

void RowPictureStrip::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // A selected row is highlighted across the strip too, so it reads as
    // one line with its cells.
    const bool selected = selectionModel() && selectionModel()->isRowSelected(logicalIndex, rootIndex());
    painter->fillRect(rect, palette().color(selected ? QPalette::Highlight : QPalette::Base));
    if (!picture)
        return;
    const QImage shown = picture(logicalIndex);
    if (shown.isNull())
        return;
    const QSize size = shown.size().boundedTo(rect.size() - QSize(2 * Margin, 2 * Margin));
    const QPoint at(rect.left() + (rect.width() - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2);
    painter->drawImage(QRect(at, size), shown);
}

} // namespace tr
