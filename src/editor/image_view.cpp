#include "editor/image_view.h"

#include <QPainter>

namespace tr {

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void ImageView::loadTga(const std::vector<uint8_t>& tga) { setPicture(decodeTga(tga)); }

void ImageView::setPicture(const DecodedImage& picture)
{
    picture_ = picture;
    // The view shares the picture's bytes; picture_ outlives image_'s use.
    image_ = QImage(picture_.bgra.data(), picture_.width, picture_.height, picture_.width * 4,
                    QImage::Format_ARGB32);
    update();
}

void ImageView::clear()
{
    picture_ = DecodedImage{};
    image_ = QImage();
    update();
}

void ImageView::setFitHeight(bool fit)
{
    fitHeight_ = fit;
    update();
}

QRect ImageView::pictureRect() const
{
    if (image_.isNull())
        return {};
    QSize size = image_.size();
    if (fitHeight_ && size.height() > 0)
        size = QSize(int(qint64(size.width()) * height() / size.height()), height());
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), image_);
}

} // namespace tr
