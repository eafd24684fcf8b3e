#pragma once
// A picture view as the preview panel uses it: the picture centred, scaled
// smoothly, never scrolled; either at its actual size or fitted to the
// view's height with its aspect ratio kept. It keeps the decoded picture so
// "Save Alpha-Channel" can write what the view shows.
//
// Pixels are drawn opaque, never blended over the window: the colour view
// shows a texture's colours as they are stored, whatever their alpha, and
// the alpha view's grey picture (alpha in every channel) shows each alpha
// as its grey level, black where the texture is fully transparent.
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
    // The picture as drawn: every pixel opaque.
    const QImage& image() const { return image_; }
    const QString& notice() const { return notice_; }

    void setFitHeight(bool fit);
    bool fitHeight() const { return fitHeight_; }
    // Where the picture is drawn, in view coordinates.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DecodedImage picture_;
    QImage image_;
    QString notice_;
    bool fitHeight_ = false;
};

} // namespace tr
