/*
 * Shows one decoded picture centred in a widget, or a text notice in its place. A picture is kept
 * twice: as decoded data for callers and as an opaque image for painting. Setting a picture drops
 * the notice and setting a notice drops the picture, and painting looks at the notice first.
 */
#include "editor/image_view.h"

#include <QPainter>

namespace tr {

namespace {

// Margin around a notice, in pixels.
constexpr int NoticeMargin = 6;

// The picture's B G R bytes as opaque pixels; its alpha bytes are dropped.
QImage opaqueImage(const DecodedImage& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Source rows are packed width * 4 bytes apart; size_t keeps the offset from overflowing
        // int.
        const uint8_t* source = picture.bgra.data() + size_t(y) * size_t(picture.width) * 4;
        for (int x = 0; x < picture.width; ++x, source += 4)
            line[x] = qRgb(source[2], source[1], source[0]);
    }
    return image;
}

} // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void ImageView::loadTga(const std::vector<uint8_t>& tga) { setPicture(decodeTga(tga)); }

void ImageView::setPicture(const DecodedImage& picture)
{
    picture_ = picture;
    image_ = opaqueImage(picture_);
    notice_.clear();
    update();
}

void ImageView::clear()
{
    picture_ = DecodedImage{};
    image_ = QImage();
    notice_.clear();
    update();
}

void ImageView::showNotice(const QString& text)
{
    // Must come before the text is stored, because it empties the notice too.
    clear();
    notice_ = text;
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
    // Multiplied in 64 bits before dividing: a 256 by 64 picture in a view 128 high becomes 256 *
    // 128 / 64 = 512 wide.
    if (fitHeight_ && size.height() > 0)
        size = QSize(int(qint64(size.width()) * height() / size.height()), height());
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!notice_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(NoticeMargin, NoticeMargin, -NoticeMargin, -NoticeMargin),
                         Qt::AlignCenter | Qt::TextWordWrap, notice_);
        return;
    }
    if (image_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), image_);
}

} // namespace tr
