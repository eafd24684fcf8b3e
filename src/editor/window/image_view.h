#pragma once
// A picture view as the preview panel uses it: the picture fitted to the
// view's height with its aspect ratio kept, or at a zoom (1 is the actual
// size; the wheel steps it by halves and doubles, keeping the texel under
// the mouse where it is; other zoom steps keep the view's middle).
//
// A picture smaller than the view is centred. One larger than the view at
// its zoom gets scroll bars: a drag with the left button pans it (the
// cursor a hand), the arrow keys scroll it, and a new picture of another
// size starts at its middle, so what shows first is what the centred view
// showed. Fitted to the height, a picture wider than the view is cut at
// the sides instead (a scroll bar would take the height it is fitted to);
// a drag still pans it.
// Enlarged pixels stay sharp squares, as a texture's texels are; only a
// picture drawn smaller than it is is scaled smoothly. It keeps the decoded
// picture so "Save Alpha-Channel" can write what the view shows.
//
// Pixels are drawn opaque, never blended over the window: the colour view
// shows a texture's colours as they are stored, whatever their alpha, and
// the alpha view's grey picture (alpha in every channel) shows each alpha
// as its grey level, black where the texture is fully transparent. The
// combined drawing instead lays the colours, weighed by their alpha, over a
// checkerboard, so a picture that lives in its alpha (fonts, radar tiles,
// masks) shows as the game draws it.
//
// Instead of a picture the view can show a short notice (why the current
// texture has no picture), so it never keeps showing another texture.
#include "pixels/preview/tga_file.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QScrollBar;

namespace tr {

// The picture's B G R bytes as opaque pixels; its alpha bytes are dropped.
QImage opaqueImage(const DecodedImage& picture);

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    // Decodes an in-memory TGA image and shows it; on an error the view
    // keeps its previous picture and the error is raised.
    void loadTga(const std::vector<uint8_t>& tga);
    void setPicture(const DecodedImage& picture);
    void clear();
    // Clears the picture and shows the text in its place.
    void showNotice(const QString& text);

    bool hasPicture() const { return !picture_.bgra.empty(); }
    const DecodedImage& picture() const { return picture_; }
    // The picture as drawn: every pixel opaque, or with its alpha when combined.
    const QImage& image() const { return image_; }
    const QString& notice() const { return notice_; }

    void setFitHeight(bool fit);
    bool fitHeight() const { return fitHeight_; }
    // Zoom when not fitted: 1 the actual size, within MinimumZoom..MaximumZoom.
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    static constexpr double MinimumZoom = 1.0 / 8;
    static constexpr double MaximumZoom = 32;
    // Colours over a checkerboard, weighed by alpha, instead of opaque.
    void setCombined(bool combined);
    bool combined() const { return combined_; }
    // The edge of a checkerboard square, in view pixels.
    static constexpr int CheckSize = 8;
    // Where the picture is drawn, in view coordinates: beyond the view's
    // edges where it is larger.
    QRect pictureRect() const;
    // The part of the view the picture is drawn in: all but the scroll bars.
    QRect pictureArea() const;
    QScrollBar* horizontalScrollBar() const { return horizontal_; }
    QScrollBar* verticalScrollBar() const { return vertical_; }

signals:
    // The wheel asked for a zoom step: +1 larger, -1 smaller.
    void wheelZoom(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A point of the view and the place of the picture under it, as shares
    // of the picture's width and height.
    struct Anchor {
        QPointF at;
        QPointF share;
    };
    void rebuildImage();
    // The picture's size as drawn, in view pixels.
    QSize drawnSize() const;
    QSize drawnSize(int viewHeight) const;
    bool scrollable() const;
    Anchor anchorAt(const QPointF& at) const;
    // Scroll bars shown, ranged and placed for the drawn size; with anchor,
    // scrolled so the anchor's place of the picture is under its point.
    void placeScrollBars(const std::optional<Anchor>& anchor);

    DecodedImage picture_;
    QImage image_;
    QString notice_;
    bool fitHeight_ = false;
    double zoom_ = 1;
    bool combined_ = false;
    int wheelTurn_ = 0; // eighths of a degree not yet taken as a step
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    std::optional<Anchor> wheelAnchor_; // where the mouse is while the wheel zooms
    std::optional<QPoint> dragFrom_;    // the press of a pan, in view coordinates
    QPoint dragScroll_;                 // the scroll bars' values at that press
};

} // namespace tr
