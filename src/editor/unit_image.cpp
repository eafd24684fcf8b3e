// The preview keeps the declared layout of the window: the picture view
// fills the client area above a 50-pixel band in which the two buttons sit,
// 34 pixels above the bottom edge. The buttons are anchored to the bottom
// only, so when the window grows they keep their distance to the bottom and
// their place relative to the width, as at the declared width of 256.
#include "editor/unit_image.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace tr {

namespace {

constexpr int DeclaredClientWidth = 256;  // client area of the 264 x 333 window
constexpr int DeclaredClientHeight = 306;
constexpr int ButtonBand = 50;            // below the picture view
constexpr int ButtonTopFromBottom = 34;   // top 272 in the declared 306
constexpr int ButtonWidth = 75, ButtonHeight = 25;
constexpr int Button1Left = 26, Button2Left = 154;
constexpr int MinTextureSide = 256;       // the view never shrinks below the declared 256
constexpr int MaxClientSide = 512;

} // namespace

TFormImage::TFormImage(QWidget* parent) : QDialog(parent)
{
    setObjectName("TFormImage");
    setWindowTitle("Preview");
    ImageScrollBox = new QScrollArea(this);
    ImageScrollBox->setObjectName("ImageScrollBox");
    ImageScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImageScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImageScrollBox->setAlignment(Qt::AlignCenter);
    ImageScrollBox->setFrameShape(QFrame::NoFrame);
    label_ = new QLabel;
    label_->setAlignment(Qt::AlignCenter);
    ImageScrollBox->setWidget(label_);
    ImageScrollBox->setWidgetResizable(true);

    Button1 = new QPushButton("Import", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(DeclaredClientWidth, DeclaredClientHeight);
    layOut();
}

TFormImage& TFormImage::instance()
{
    static TFormImage* form = new TFormImage; // lives as long as the program
    return *form;
}

void TFormImage::showPicture(const QImage& picture)
{
    picture_ = picture;
    label_->setPixmap(QPixmap::fromImage(picture_)); // 100 %, centred
}

QSize TFormImage::clientSizeFor(int width, int height)
{
    return {std::min(MaxClientSide, std::max(width, MinTextureSide)),
            std::min(MaxClientSide, std::max(height + ButtonBand, DeclaredClientHeight))};
}

void TFormImage::fitTo(int width, int height)
{
    resize(clientSizeFor(width, height));
    layOut();
}

void TFormImage::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layOut();
}

void TFormImage::showEvent(QShowEvent* event)
{
    // Rebuild the view's display of the current picture.
    label_->setPixmap(QPixmap::fromImage(picture_));
    QDialog::showEvent(event);
}

void TFormImage::layOut()
{
    const int w = width(), h = height();
    ImageScrollBox->setGeometry(0, 0, w, std::max(0, h - ButtonBand));
    auto place = [&](QPushButton* b, int declaredLeft) {
        const int centre = (2 * declaredLeft + ButtonWidth) * w / (2 * DeclaredClientWidth);
        b->setGeometry(centre - ButtonWidth / 2, h - ButtonTopFromBottom, ButtonWidth, ButtonHeight);
    };
    place(Button1, Button1Left);
    place(Button2, Button2Left);
}

} // namespace tr
