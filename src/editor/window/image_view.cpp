#include "editor/window/image_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tr {

namespace {

// Margin around a notice, in pixels.
constexpr int NoticeMargin = 6;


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
// What an arrow key or a scroll bar's arrow scrolls, in view pixels.
constexpr int ScrollStep = 16;

double clampedShare(double share) { return std::clamp(share, 0.0, 1.0); }

} // namespace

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

ImageView::ImageView(QWidget* parent)
    : QWidget(parent), horizontal_(new QScrollBar(Qt::Horizontal, this)), vertical_(new QScrollBar(Qt::Vertical, this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // A click gives the view the arrow keys that scroll its picture.
    setFocusPolicy(Qt::ClickFocus);
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        bar->hide();
        bar->setSingleStep(ScrollStep);
        bar->setFocusPolicy(Qt::NoFocus);
        // The hand is the picture's, not the bars'.
        bar->setCursor(Qt::ArrowCursor);
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void ImageView::loadTga(const std::vector<uint8_t>& tga) { setPicture(decodeTga(tga)); }

void ImageView::setPicture(const DecodedImage& picture)
{
    const QSize before = image_.size();
    picture_ = picture;
    rebuildImage();
    notice_.clear();
    // The same texture shown again (a level of its size, after an import)
    // stays where the user scrolled it; another one starts at its middle.
    if (image_.size() == before)
        placeScrollBars(std::nullopt);
    else
        placeScrollBars(Anchor{QRectF(rect()).center(), QPointF(0.5, 0.5)});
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
    const Anchor anchor = wheelAnchor_ ? *wheelAnchor_ : anchorAt(QRectF(pictureArea()).center());
    zoom_ = std::clamp(zoom, MinimumZoom, MaximumZoom);
    placeScrollBars(anchor);
    update();
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    // A notch is one step; a touchpad's small turns add up to one.
    wheelTurn_ += event->angleDelta().y();
    const int steps = wheelTurn_ / WheelNotch;
    wheelTurn_ -= steps * WheelNotch;
    if (steps != 0) {
        // Every step of this turn keeps the texel under the mouse there.
        wheelAnchor_ = anchorAt(event->position());
        for (int i = 0; i < std::abs(steps); ++i)
            emit wheelZoom(steps > 0 ? 1 : -1);
        wheelAnchor_.reset();
    }
    event->accept();
}

void ImageView::clear()
{
    picture_ = DecodedImage{};
    image_ = QImage();
    notice_.clear();
    placeScrollBars(std::nullopt);
    update();
}

void ImageView::showNotice(const QString& text)
{
    clear();
    notice_ = text;
}

void ImageView::setFitHeight(bool fit)
{
    const Anchor middle = anchorAt(QRectF(pictureArea()).center());
    fitHeight_ = fit;
    placeScrollBars(middle);
    update();
}

QSize ImageView::drawnSize() const { return drawnSize(height()); }

QSize ImageView::drawnSize(int viewHeight) const
{
    if (image_.isNull())
        return {};
    const QSize size = image_.size();
    if (fitHeight_ && size.height() > 0)
        return QSize(int(qint64(size.width()) * viewHeight / size.height()), viewHeight);
    return QSize(std::max(1, int(size.width() * zoom_)), std::max(1, int(size.height() * zoom_)));
}

QRect ImageView::pictureArea() const
{
    return QRect(0, 0, width() - (vertical_->isHidden() ? 0 : vertical_->width()),
                 height() - (horizontal_->isHidden() ? 0 : horizontal_->height()));
}

QRect ImageView::pictureRect() const
{
    const QSize size = drawnSize();
    if (size.isEmpty())
        return {};
    const QRect area = pictureArea();
    const int x = size.width() > area.width() ? -horizontal_->value() : (area.width() - size.width()) / 2;
    const int y = size.height() > area.height() ? -vertical_->value() : (area.height() - size.height()) / 2;
    return QRect(QPoint(x, y), size);
}

bool ImageView::scrollable() const { return horizontal_->maximum() > 0 || vertical_->maximum() > 0; }

ImageView::Anchor ImageView::anchorAt(const QPointF& at) const
{
    const QRect shown = pictureRect();
    if (shown.isEmpty())
        return {at, QPointF(0.5, 0.5)};
    return {at, QPointF(clampedShare((at.x() - shown.left()) / shown.width()),
                        clampedShare((at.y() - shown.top()) / shown.height()))};
}

void ImageView::placeScrollBars(const std::optional<Anchor>& anchor)
{
    const QSize size = drawnSize();
    const int barWidth = vertical_->sizeHint().width();
    const int barHeight = horizontal_->sizeHint().height();
    // A bar takes room from the other direction, which may then need a
    // bar of its own. Fitted to the height, neither is shown: a bar would
    // take the height the picture is fitted to.
    bool across = false;
    bool down = false;
    if (!fitHeight_ && !size.isEmpty())
        for (int pass = 0; pass < 2; ++pass) {
            across = size.width() > width() - (down ? barWidth : 0);
            down = size.height() > height() - (across ? barHeight : 0);
        }
    horizontal_->setVisible(across);
    vertical_->setVisible(down);
    const QRect area = pictureArea();
    horizontal_->setGeometry(0, area.height(), area.width(), barHeight);
    vertical_->setGeometry(area.width(), 0, barWidth, area.height());
    horizontal_->setRange(0, std::max(0, size.width() - area.width()));
    horizontal_->setPageStep(std::max(1, area.width()));
    vertical_->setRange(0, std::max(0, size.height() - area.height()));
    vertical_->setPageStep(std::max(1, area.height()));
    if (anchor) {
        horizontal_->setValue(int(std::lround(anchor->share.x() * size.width() - anchor->at.x())));
        vertical_->setValue(int(std::lround(anchor->share.y() * size.height() - anchor->at.y())));
    }
    if (!dragFrom_) {
        if (scrollable())
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
    }
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The texel in the middle of the view as it was stays in the middle;
    // the scroll bars are still those of the old size.
    const QSize old = event->oldSize().isValid() ? event->oldSize() : size();
    const QSize drawn = drawnSize(old.height());
    if (drawn.isEmpty()) {
        placeScrollBars(std::nullopt);
        return;
    }
    const QSizeF area(old.width() - (vertical_->isHidden() ? 0 : vertical_->width()),
                      old.height() - (horizontal_->isHidden() ? 0 : horizontal_->height()));
    auto share = [](double scrolled, double view, double picture) {
        return picture > view ? clampedShare((scrolled + view / 2) / picture) : 0.5;
    };
    placeScrollBars(Anchor{QRectF(rect()).center(),
                           QPointF(share(horizontal_->value(), area.width(), drawn.width()),
                                   share(vertical_->value(), area.height(), drawn.height()))});
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !scrollable()) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragFrom_ = event->position().toPoint();
    dragScroll_ = QPoint(horizontal_->value(), vertical_->value());
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The picture follows the hand.
    const QPoint moved = event->position().toPoint() - *dragFrom_;
    horizontal_->setValue(dragScroll_.x() - moved.x());
    vertical_->setValue(dragScroll_.y() - moved.y());
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragFrom_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragFrom_.reset();
    placeScrollBars(std::nullopt);
    event->accept();
}

void ImageView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = nullptr;
    QAbstractSlider::SliderAction step = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
        bar = horizontal_, step = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Right:
        bar = horizontal_, step = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_Up:
        bar = vertical_, step = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Down:
        bar = vertical_, step = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        bar = vertical_, step = QAbstractSlider::SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        bar = vertical_, step = QAbstractSlider::SliderPageStepAdd;
        break;
    default:
        break;
    }
    if (!bar || bar->maximum() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    bar->triggerAction(step);
    event->accept();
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
    // Only the part on screen is drawn: zoomed far in, the whole picture
    // would be millions of view pixels.
    const QRect visible = at.intersected(pictureArea());
    if (visible.isEmpty())
        return;
    painter.setClipRect(visible);
    if (combined_) {
        // The squares stay fixed to the picture as it scrolls.
        const int firstX = at.left() + (visible.left() - at.left()) / CheckSize * CheckSize;
        const int firstY = at.top() + (visible.top() - at.top()) / CheckSize * CheckSize;
        for (int y = firstY; y <= visible.bottom(); y += CheckSize)
            for (int x = firstX; x <= visible.right(); x += CheckSize)
                painter.fillRect(x, y, CheckSize, CheckSize,
                                 QColor::fromRgb(((x - at.left()) / CheckSize + (y - at.top()) / CheckSize) % 2 ? DarkCheck
                                                                                                             : LightCheck));
    }
    // The texels the visible part shows, whole, and where they go.
    const double scaleX = double(at.width()) / image_.width();
    const double scaleY = double(at.height()) / image_.height();
    const int left = std::max(0, int(std::floor((visible.left() - at.left()) / scaleX)));
    const int top = std::max(0, int(std::floor((visible.top() - at.top()) / scaleY)));
    const int right = std::min(image_.width(), int(std::ceil((visible.right() + 1 - at.left()) / scaleX)));
    const int bottom = std::min(image_.height(), int(std::ceil((visible.bottom() + 1 - at.top()) / scaleY)));
    const QRect texels(left, top, right - left, bottom - top);
    const QRectF target(at.left() + left * scaleX, at.top() + top * scaleY, texels.width() * scaleX,
                        texels.height() * scaleY);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, at.width() < image_.width());
    painter.drawImage(target, image_, texels);
}

} // namespace tr
