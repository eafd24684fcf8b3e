#include "editor/window/image_view.h"

#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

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
        const uint8_t* source = picture.bgra.data() + size_t(y) * size_t(picture.width) * 4;
        for (int x = 0; x < picture.width; ++x, source += 4)
            line[x] = qRgb(source[2], source[1], source[0]);
    }
    return image;
}

// The picture's B G R A bytes with their alpha, for blending.
QImage blendedImage(const DecodedImage& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* source = picture.bgra.data() + size_t(y) * size_t(picture.width) * 4;
        for (int x = 0; x < picture.width; ++x, source += 4)
            line[x] = qRgba(source[2], source[1], source[0], source[3]);
    }
    return image;
}

// The two greys of the checkerboard behind a combined picture.
constexpr QRgb LightCheck = 0xFFCCCCCC;
constexpr QRgb DarkCheck = 0xFF999999;
// One wheel notch, in eighths of a degree.
constexpr int WheelNotch = 120;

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
    rebuildImage();
    notice_.clear();
    update();
}

void ImageView::rebuildImage()
{
    image_ = picture_.bgra.empty() ? QImage() : combined_ ? blendedImage(picture_) : opaqueImage(picture_);
}

void ImageView::setCombined(bool combined)
{
    combined_ = combined;
    rebuildImage();
    update();
}

void ImageView::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, MinimumZoom, MaximumZoom);
    update();
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    // A notch is one step; a touchpad's small turns add up to one.
    wheelTurn_ += event->angleDelta().y();
    const int steps = wheelTurn_ / WheelNotch;
    wheelTurn_ -= steps * WheelNotch;
    for (int i = 0; i < std::abs(steps); ++i)
        emit wheelZoom(steps > 0 ? 1 : -1);
    event->accept();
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
    if (fitHeight_ && size.height() > 0)
        size = QSize(int(qint64(size.width()) * height() / size.height()), height());
    else
        size = QSize(std::max(1, int(size.width() * zoom_)), std::max(1, int(size.height() * zoom_)));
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
    const QRect at = pictureRect();
    if (combined_) {
        painter.save();
        painter.setClipRect(at);
        for (int y = at.top(); y <= at.bottom(); y += CheckSize)
            for (int x = at.left(); x <= at.right(); x += CheckSize)
                painter.fillRect(x, y, CheckSize, CheckSize,
                                 QColor::fromRgb(((x - at.left()) / CheckSize + (y - at.top()) / CheckSize) % 2 ? DarkCheck
                                                                                                             : LightCheck));
        painter.restore();
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, at.width() < image_.width());
    painter.drawImage(at, image_);
}

} // namespace tr
