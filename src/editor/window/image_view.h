#pragma once
// A picture view as the preview panel uses it: the picture centred, never
// scrolled; fitted to the view's height with its aspect ratio kept, or at a
// zoom (1 is the actual size; the wheel steps it by halves and doubles).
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
#include <vector>

namespace tr {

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
    // Where the picture is drawn, in view coordinates.
    QRect pictureRect() const;

signals:
    // The wheel asked for a zoom step: +1 larger, -1 smaller.
    void wheelZoom(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuildImage();

    DecodedImage picture_;
    QImage image_;
    QString notice_;
    bool fitHeight_ = false;
    double zoom_ = 1;
    bool combined_ = false;
    int wheelTurn_ = 0; // eighths of a degree not yet taken as a step
};

} // namespace tr
