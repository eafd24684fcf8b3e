#pragma once
// A picture view as the preview panel uses it: the picture centred, scaled
// smoothly, never scrolled; either at its actual size or fitted to the
// view's height with its aspect ratio kept. It keeps the decoded picture so
// "Save Alpha-Channel" can write what the view shows.
#include "pixels/preview/tga_file.h"

#include <QImage>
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

    bool hasPicture() const { return !picture_.bgra.empty(); }
    const DecodedImage& picture() const { return picture_; }
    const QImage& image() const { return image_; }

    void setFitHeight(bool fit);
    bool fitHeight() const { return fitHeight_; }
    // Where the picture is drawn, in view coordinates.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DecodedImage picture_;
    QImage image_;
    bool fitHeight_ = false;
};

} // namespace tr
