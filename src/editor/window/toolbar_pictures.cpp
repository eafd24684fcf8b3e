/*
 * Draws each toolbar icon with QPainter onto a transparent square pixmap. toolbarPicture sets up
 * the painter, and paint picks the shapes for the value, partly through helpers shared by several
 * icons. Shapes drawn later cover earlier ones, so the order of calls is the layering. The helpers
 * leave their pen and brush changed, so whatever follows one has to choose its own.
 */
#include "editor/window/toolbar_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tr {

namespace {

// Edge of every picture, in pixels.
constexpr int Edge = 16;

void page(QPainter& p)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 14);
}

// The handle ends 9 pixels right of and below x, y: at 6, 6 it reaches 15, 15, the last pixel of
// the square.
void magnifier(QPainter& p, int x, int y)
{
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(190, 220, 255));
    p.drawEllipse(x, y, 7, 7);
    p.drawLine(x + 6, y + 6, x + 9, y + 9);
}

void cross(QPainter& p, int x, int y, int size)
{
    p.setPen(QPen(QColor(210, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(x, y, x + size, y + size);
    p.drawLine(x + size, y, x, y + size);
}

// The backward arrow is the forward one mirrored about x = 8: tip 14 becomes 2, 9 becomes 7, 11
// becomes 5.
void arrow(QPainter& p, bool forward, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(forward ? 3 : 13, 12);
    path.cubicTo(forward ? 3 : 13, 5, forward ? 8 : 8, 4, forward ? 11 : 5, 6);
    p.setPen(QPen(colour, 2));
    // With a brush set, drawPath would also fill the open curve, closing it with a straight line.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setBrush(colour);
    const int tip = forward ? 14 : 2;
    const QPoint head[] = {{tip, 7}, {forward ? 9 : 7, 3}, {forward ? 9 : 7, 10}};
    p.drawPolygon(head, 3);
}

void disc(QPainter& p, bool up)
{
    p.setPen(QColor(20, 100, 20));
    p.setBrush(QColor(60, 180, 60));
    p.drawEllipse(1, 1, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const QPoint upHead[] = {{8, 3}, {12, 8}, {4, 8}};
    const QPoint downHead[] = {{8, 13}, {12, 8}, {4, 8}};
    p.drawPolygon(up ? upHead : downHead, 3);
    // The shaft meets the head's base at y = 8: it fills 8 to 12 below an upward head and 4 to 8
    // above a downward one.
    p.drawRect(6, up ? 8 : 4, 4, 4);
}

void paint(QPainter& p, Picture picture)
{
    // A value outside the enumerators matches no case and leaves the pixmap transparent.
    switch (picture) {
    case Picture::RedCross:
        cross(p, 3, 3, 10);
        break;
    case Picture::Clipboard:
        p.setPen(QColor(110, 70, 30));
        p.setBrush(QColor(200, 150, 90));
        p.drawRect(2, 2, 12, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 4, 8, 9);
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(6, 1, 4, 3);
        break;
    case Picture::Printer:
        p.setPen(QColor(70, 70, 70));
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 6);
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 8, 5);
        break;
    case Picture::PageMagnifier:
        page(p);
        magnifier(p, 6, 6);
        break;
    case Picture::PageTickedList:
        page(p);
        p.setPen(QPen(QColor(20, 140, 20), 1.5));
        for (int y : {4, 8, 12}) {
            p.drawLine(5, y, 6, y + 1);
            p.drawLine(6, y + 1, 8, y - 1);
            p.drawLine(9, y, 11, y);
        }
        break;
    case Picture::ArrowForward:
        arrow(p, true, QColor(30, 90, 200));
        break;
    case Picture::PageGreenArrows:
        page(p);
        p.setPen(QPen(QColor(20, 150, 20), 2));
        // Angles are in sixteenths of a degree: the arcs run from 30 to 180 and from 210 to 360,
        // leaving two gaps of 30 degrees.
        p.drawArc(5, 5, 7, 7, 30 * 16, 150 * 16);
        p.drawArc(5, 5, 7, 7, 210 * 16, 150 * 16);
        break;
    case Picture::Floppy:
        p.setPen(QColor(20, 30, 80));
        p.setBrush(QColor(50, 70, 160));
        p.drawRect(1, 1, 14, 14);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 5);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(4, 9, 8, 6);
        break;
    case Picture::Magnifier:
        magnifier(p, 2, 2);
        break;
    case Picture::PageRedCross:
        page(p);
        cross(p, 6, 6, 7);
        break;
    case Picture::ArrowBack:
        arrow(p, false, QColor(30, 90, 200));
        break;
    case Picture::FolderOpenArrow:
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 5, 12, 9);
        p.setBrush(QColor(250, 225, 130));
        {
            // The block ends the array's scope before the next case label, since a switch may not
            // jump past an initialised variable.
            const QPoint flap[] = {{3, 8}, {15, 8}, {13, 14}, {1, 14}};
            p.drawPolygon(flap, 4);
        }
        p.setPen(QPen(QColor(20, 150, 20), 2));
        p.drawLine(9, 1, 13, 5);
        p.drawLine(13, 5, 13, 2);
        break;
    case Picture::DiscUp:
        disc(p, true);
        break;
    case Picture::DiscDown:
        disc(p, false);
        break;
    }
}

} // namespace

QIcon toolbarPicture(Picture picture)
{
    QPixmap pixmap(Edge, Edge);
    // A new QPixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, picture);
    painter.end();
    return QIcon(pixmap);
}

QIcon findPicture() { return toolbarPicture(Picture::PageMagnifier); }

} // namespace tr
