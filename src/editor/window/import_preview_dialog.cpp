// The preview keeps the declared layout of the window: the picture view
// fills the client area above a 50-pixel band in which the two buttons sit,
// 34 pixels above the bottom edge. The buttons are anchored to the bottom
// only, so when the window grows they keep their distance to the bottom and
// their place relative to the width, as at the declared width of 256.
#include "editor/window/import_preview_dialog.h"

#include <QFont>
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
constexpr int QualityLineHeight = 16;     // between the picture view and the buttons
constexpr double SmallFontScale = 0.9;    // the quality line's font against the dialog's
constexpr int ImportButtonLeft = 26, CancelButtonLeft = 154;
constexpr int MinTextureSide = 256;       // the view never shrinks below the declared 256
constexpr int MaxClientSide = 512;

} // namespace

ImportPreviewDialog::ImportPreviewDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("TFormImage");
    setWindowTitle("Preview");
    pictureView = new QScrollArea(this);
    pictureView->setObjectName("ImageScrollBox");
    pictureView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pictureView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pictureView->setAlignment(Qt::AlignCenter);
    pictureView->setFrameShape(QFrame::NoFrame);
    label_ = new QLabel;
    label_->setAlignment(Qt::AlignCenter);
    pictureView->setWidget(label_);
    pictureView->setWidgetResizable(true);

    qualityLabel = new QLabel(this);
    qualityLabel->setObjectName("QualityLabel");
    qualityLabel->setAlignment(Qt::AlignCenter);
    // A size smaller, so the longest line fits the declared width of 256.
    QFont small = qualityLabel->font();
    small.setPointSizeF(small.pointSizeF() * SmallFontScale);
    qualityLabel->setFont(small);
    qualityLabel->hide();

    importButton = new QPushButton("Import", this);
    importButton->setObjectName("Button1");
    importButton->setDefault(true);
    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("Button2");
    connect(importButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(DeclaredClientWidth, DeclaredClientHeight);
    layOut();
}

ImportPreviewDialog& ImportPreviewDialog::instance()
{
    static ImportPreviewDialog* form = new ImportPreviewDialog; // lives as long as the program
    return *form;
}

void ImportPreviewDialog::showPicture(const QImage& picture)
{
    picture_ = picture;
    label_->setPixmap(QPixmap::fromImage(picture_)); // 100 %, centred
}

void ImportPreviewDialog::showQuality(const QString& text)
{
    qualityLabel->setText(text);
    qualityLabel->setToolTip(text); // the whole line where a narrow window cuts it
    qualityLabel->setVisible(!text.isEmpty());
}

QSize ImportPreviewDialog::clientSizeFor(int width, int height)
{
    return {std::min(MaxClientSide, std::max(width, MinTextureSide)),
            std::min(MaxClientSide, std::max(height + ButtonBand, DeclaredClientHeight))};
}

void ImportPreviewDialog::fitTo(int width, int height)
{
    resize(clientSizeFor(width, height));
    layOut();
}

void ImportPreviewDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layOut();
}

void ImportPreviewDialog::showEvent(QShowEvent* event)
{
    // Rebuild the view's display of the current picture.
    label_->setPixmap(QPixmap::fromImage(picture_));
    QDialog::showEvent(event);
}

void ImportPreviewDialog::layOut()
{
    const int w = width(), h = height();
    pictureView->setGeometry(0, 0, w, std::max(0, h - ButtonBand));
    qualityLabel->setGeometry(0, std::max(0, h - ButtonBand), w, QualityLineHeight);
    auto place = [&](QPushButton* b, int declaredLeft) {
        const int centre = (2 * declaredLeft + ButtonWidth) * w / (2 * DeclaredClientWidth);
        b->setGeometry(centre - ButtonWidth / 2, h - ButtonTopFromBottom, ButtonWidth, ButtonHeight);
    };
    place(importButton, ImportButtonLeft);
    place(cancelButton, CancelButtonLeft);
}

} // namespace tr
