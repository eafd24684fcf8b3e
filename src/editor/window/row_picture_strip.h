#pragma once
// A strip down the left edge of a grid holding one small picture per row
// (the texture list's thumbnails). It stands in the place of the grid's row
// header, so it scrolls with the rows, takes their height, and a click on
// it picks the row as a click on a cell does; it is no column of the
// table's model, so the columns, their titles and their fitting to the
// grid's width stay as they are.
//
// The strip asks for a row's picture only while that row is painted, that
// is while it can be seen: the source may start the work for a picture it
// does not have yet and answer with a null image, and say when it has it
// (update the strip's viewport).
#include <QHeaderView>
#include <QImage>
#include <functional>

namespace tr {

class RowPictureStrip : public QHeaderView {
    Q_OBJECT
public:
    // Pictures fitted into squares of `edge` pixels.
    RowPictureStrip(int edge, QWidget* parent = nullptr);

    std::function<QImage(int row)> picture;
    int edge() const { return edge_; }
    // Free pixels around a picture, on every side.
    static constexpr int Margin = 1;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    int edge_;
};

} // namespace tr
