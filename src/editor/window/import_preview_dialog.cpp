// The two views share one box size and are fitted into it whatever their
// pictures' sizes, so a texture made larger or smaller than it was still
// compares with it at a glance. They are the main window's own views, so
// "Colour over alpha" here is exactly what the main window will show after
// the import.
#include "editor/window/import_preview_dialog.h"

#include "desktop/window_place.h"
#include "editor/window/image_view.h"
#include "formats/texture_kind_name.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace tr {

namespace {

constexpr int MinViewSide = 256;       // a small texture's views still show it large
constexpr int MaxViewSide = 512;       // a large one's leave room for the screen
constexpr int ShrunkViewSide = 64;     // how small the user may make a view
constexpr int MostTextureSide = 4096;  // the sides a record may have
constexpr int MostLevels = 13;         // levels of a 4096-pixel side down to 1
constexpr double SmallFontScale = 0.9; // the quality line's font against the dialog's
constexpr int ChoiceSpacing = 12;      // between the view choice and the shape choices

// The picture as the views take it: B G R A bytes, rows top first.
DecodedImage decodedOf(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    DecodedImage out;
    out.width = argb.width();
    out.height = argb.height();
    out.bgra.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.bgra.data() + size_t(y) * size_t(out.width) * 4, argb.constScanLine(y), size_t(out.width) * 4);
    return out;
}

// The alpha as the main window's alpha view shows it: its grey level.
DecodedImage alphaAsGrey(const DecodedImage& picture)
{
    DecodedImage out = picture;
    for (size_t i = 0; i + 3 < out.bgra.size(); i += 4)
        out.bgra[i] = out.bgra[i + 1] = out.bgra[i + 2] = out.bgra[i + 3];
    return out;
}

// "DXT1", "PAL8", "8888": the kind's name as the texture's line gives it.
QString kindText(TextureKind kind)
{
    const std::string_view name = textureKindName(kind);
    return QString::fromLatin1(name.data(), qsizetype(name.size())).toUpper();
}

QString sizeText(int width, int height) { return QString::number(width) + "x" + QString::number(height); }

QSpinBox* countBox(QWidget* parent, const char* name, int most, const QString& accessibleName)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(1, most);
    box->setAccessibleName(accessibleName);
    // A value counts when typed out (Enter, leaving the box) or stepped, not
    // at each digit: each change makes the texture anew.
    box->setKeyboardTracking(false);
    return box;
}

QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// The views of the texture as it is and as it will be, with their titles.
QGridLayout* ImportPreviewDialog::makeViews()
{
    beforeView = new ImageView(this);
    beforeView->setObjectName("BeforeView");
    afterView = new ImageView(this);
    afterView->setObjectName("ImageScrollBox");
    for (ImageView* view : {beforeView, afterView}) {
        view->setMinimumSize(ShrunkViewSide, ShrunkViewSide);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        view->installEventFilter(this);
    }
    auto* beforeLabel = new QLabel("Before", this);
    beforeLabel->setObjectName("BeforeLabel");
    beforeLabel->setAlignment(Qt::AlignCenter);
    resultLabel = new QLabel("After", this);
    resultLabel->setObjectName("ResultLabel");
    resultLabel->setAlignment(Qt::AlignCenter);
    auto* views = new QGridLayout;
    views->addWidget(beforeLabel, 0, 0);
    views->addWidget(resultLabel, 0, 1);
    views->addWidget(beforeView, 1, 0);
    views->addWidget(afterView, 1, 1);
    views->setRowStretch(1, 1);
    return views;
}

// The size, kind and level choices, shown on a preview that offers them.
void ImportPreviewDialog::makeShapeChoices()
{
    shapeChoices = new QWidget(this);
    shapeChoices->setObjectName("ShapeChoices");
    sizeChoice = new QComboBox(shapeChoices);
    sizeChoice->setObjectName("SizeChoice");
    widthBox = countBox(shapeChoices, "WidthBox", MostTextureSide, "Width");
    heightBox = countBox(shapeChoices, "HeightBox", MostTextureSide, "Height");
    kindChoice = new QComboBox(shapeChoices);
    kindChoice->setObjectName("KindChoice");
    levelsChoice = new QComboBox(shapeChoices);
    levelsChoice->setObjectName("LevelsChoice");
    levelCountBox = countBox(shapeChoices, "LevelCountBox", MostLevels, "Level count");
    // Two short rows rather than one long one, so the window stays narrow
    // enough for a small screen.
    auto* shapes = new QGridLayout(shapeChoices);
    shapes->setContentsMargins(0, 0, 0, 0);
    auto* sides = new QHBoxLayout;
    sides->addWidget(sizeChoice);
    sides->addWidget(widthBox);
    sides->addWidget(new QLabel("x", shapeChoices));
    sides->addWidget(heightBox);
    sides->addStretch(1);
    shapes->addWidget(buddyLabel("&Size:", sizeChoice, shapeChoices), 0, 0);
    shapes->addLayout(sides, 0, 1, 1, 3);
    shapes->addWidget(buddyLabel("&Kind:", kindChoice, shapeChoices), 1, 0);
    shapes->addWidget(kindChoice, 1, 1);
    auto* levels = new QHBoxLayout;
    levels->addWidget(buddyLabel("&Levels:", levelsChoice, shapeChoices));
    levels->addWidget(levelsChoice);
    levels->addWidget(levelCountBox);
    levels->addStretch(1);
    shapes->addLayout(levels, 1, 2, 1, 2);
    shapes->setColumnStretch(3, 1);
    for (QComboBox* choice : {sizeChoice, kindChoice, levelsChoice})
        connect(choice, &QComboBox::currentIndexChanged, this, [this] { choiceChanged(); });
    for (QSpinBox* box : {widthBox, heightBox, levelCountBox})
        connect(box, &QSpinBox::valueChanged, this, [this] { choiceChanged(); });
}

QHBoxLayout* ImportPreviewDialog::makeButtons()
{
    importButton = new QPushButton("&Import", this);
    importButton->setObjectName("Button1");
    importButton->setDefault(true);
    cancelButton = new QPushButton("&Cancel", this);
    cancelButton->setObjectName("Button2");
    connect(importButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(importButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    return buttons;
}

ImportPreviewDialog::ImportPreviewDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("TFormImage");
    setWindowTitle("Preview");

    textureLabel = new QLabel(this);
    textureLabel->setObjectName("TextureLabel");
    textureLabel->setAlignment(Qt::AlignCenter);
    textureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QGridLayout* views = makeViews();

    viewChoice = new QComboBox(this);
    viewChoice->setObjectName("ViewChoice");
    viewChoice->addItems({"Colour", "Alpha", "Colour over alpha"});
    viewChoice->setCurrentIndex(CombinedView);
    connect(viewChoice, &QComboBox::currentIndexChanged, this, [this] { showViews(); });

    makeShapeChoices();

    auto* choices = new QHBoxLayout;
    choices->addWidget(buddyLabel("&View:", viewChoice, this), 0, Qt::AlignTop);
    choices->addWidget(viewChoice, 0, Qt::AlignTop);
    choices->addSpacing(ChoiceSpacing);
    choices->addWidget(shapeChoices, 1);

    qualityLabel = new QLabel(this);
    qualityLabel->setObjectName("QualityLabel");
    qualityLabel->setAlignment(Qt::AlignCenter);
    QFont small = qualityLabel->font();
    small.setPointSizeF(small.pointSizeF() * SmallFontScale);
    qualityLabel->setFont(small);
    // A long line (a refused shape) is cut, its whole text in the tooltip,
    // rather than widening the window.
    qualityLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    qualityLabel->hide();

    QHBoxLayout* buttons = makeButtons();

    auto* whole = new QVBoxLayout(this);
    whole->addWidget(textureLabel);
    whole->addLayout(views, 1);
    whole->addLayout(choices);
    whole->addWidget(qualityLabel);
    whole->addLayout(buttons);
    hideShapes();
}

ImportPreviewDialog& ImportPreviewDialog::instance()
{
    static ImportPreviewDialog* form = new ImportPreviewDialog; // lives as long as the program
    return *form;
}

void ImportPreviewDialog::showTexture(const QString& description, const DecodedImage& levelZero)
{
    textureLabel->setText(description);
    before_ = levelZero;
    showViews();
}

void ImportPreviewDialog::showPicture(const QImage& picture)
{
    picture_ = picture;
    after_ = decodedOf(picture);
    showViews();
}

void ImportPreviewDialog::showPicture(const DecodedImage& picture)
{
    after_ = picture;
    picture_ = QImage(after_.bgra.data(), after_.width, after_.height, after_.width * 4, QImage::Format_ARGB32).copy();
    showViews();
}

void ImportPreviewDialog::showResultShape(const QString& shape)
{
    resultLabel->setText(shape.isEmpty() ? QString("After") : "After: " + shape);
}

void ImportPreviewDialog::showQuality(const QString& text)
{
    qualityLabel->setText(text);
    qualityLabel->setToolTip(text);
    qualityLabel->setVisible(!text.isEmpty());
}

void ImportPreviewDialog::allowImport(bool allowed) { importButton->setEnabled(allowed); }

void ImportPreviewDialog::offerShapes(const TextureRecord& stored, int pictureWidth, int pictureHeight)
{
    {
        // Filled in silence: the import starts with every choice at keep.
        const QSignalBlocker sizes(sizeChoice), kinds(kindChoice), levels(levelsChoice);
        const QSignalBlocker width(widthBox), height(heightBox), count(levelCountBox);
        sizeChoice->clear();
        sizeChoice->addItems({"Keep " + sizeText(stored.width, stored.height),
                              "Picture's " + sizeText(pictureWidth, pictureHeight), "Other"});
        widthBox->setValue(stored.width);
        heightBox->setValue(stored.height);
        kindChoice->clear();
        kindChoice->addItem(stored.layout ? "Keep " + kindText(kindOfLayout(*stored.layout, stored.oneBitAlpha))
                                          : QString("Keep"));
        for (const TextureKind kind : AllTextureKinds)
            kindChoice->addItem(kindText(kind), int(kind));
        levelsChoice->clear();
        levelsChoice->addItems({"Keep " + QString::number(stored.levels.size()), "Full chain", "Count"});
        levelCountBox->setValue(int(stored.levels.size()));
    }
    allowImport(true);
    shapeChoices->show();
    choiceChanged();
}

void ImportPreviewDialog::hideShapes()
{
    {
        const QSignalBlocker sizes(sizeChoice), kinds(kindChoice), levels(levelsChoice);
        sizeChoice->setCurrentIndex(KeepSize);
        kindChoice->setCurrentIndex(0);
        levelsChoice->setCurrentIndex(KeepLevels);
    }
    shapeChoices->hide();
    showResultShape({});
    allowImport(true);
}

bool ImportPreviewDialog::shapesOffered() const { return !shapeChoices->isHidden(); }

ImportShape ImportPreviewDialog::shape() const
{
    ImportShape shape;
    if (!shapesOffered())
        return shape;
    if (sizeChoice->currentIndex() == PictureSize)
        shape.size = ImportShape::Size::Picture;
    if (sizeChoice->currentIndex() == OtherSize) {
        shape.size = ImportShape::Size::Given;
        shape.width = widthBox->value();
        shape.height = heightBox->value();
    }
    if (kindChoice->currentIndex() > 0)
        shape.kind = TextureKind(kindChoice->currentData().toInt());
    if (levelsChoice->currentIndex() == FullChain)
        shape.levels = ImportShape::Levels::Full;
    if (levelsChoice->currentIndex() == LevelCount) {
        shape.levels = ImportShape::Levels::Given;
        shape.levelCount = levelCountBox->value();
    }
    return shape;
}

void ImportPreviewDialog::choiceChanged()
{
    widthBox->setEnabled(sizeChoice->currentIndex() == OtherSize);
    heightBox->setEnabled(sizeChoice->currentIndex() == OtherSize);
    levelCountBox->setEnabled(levelsChoice->currentIndex() == LevelCount);
    emit shapeChanged();
}

void ImportPreviewDialog::showViews()
{
    const bool combined = viewChoice->currentIndex() == CombinedView;
    const bool alpha = viewChoice->currentIndex() == AlphaView;
    for (auto [view, picture] : {std::pair{beforeView, &before_}, std::pair{afterView, &after_}}) {
        view->setCombined(combined);
        if (picture->bgra.empty())
            view->clear();
        else
            view->setPicture(alpha ? alphaAsGrey(*picture) : *picture);
    }
    fitPictures();
}

void ImportPreviewDialog::fitPictures()
{
    for (ImageView* view : {beforeView, afterView}) {
        const DecodedImage& shown = view->picture();
        if (shown.width > 0 && shown.height > 0)
            view->setZoom(std::min(double(view->width()) / shown.width, double(view->height()) / shown.height));
    }
}

bool ImportPreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == beforeView || watched == afterView))
        fitPictures();
    return QDialog::eventFilter(watched, event);
}

QSize ImportPreviewDialog::viewSizeFor(int width, int height)
{
    return {std::clamp(width, MinViewSide, MaxViewSide), std::clamp(height, MinViewSide, MaxViewSide)};
}

void ImportPreviewDialog::fitTo(int width, int height)
{
    // The layout's size with both views at their first size, which the
    // user may then shrink down to ShrunkViewSide.
    const QSize view = viewSizeFor(width, height);
    beforeView->setMinimumSize(view);
    afterView->setMinimumSize(view);
    layout()->activate();
    const QSize first = layout()->totalMinimumSize();
    beforeView->setMinimumSize(ShrunkViewSide, ShrunkViewSide);
    afterView->setMinimumSize(ShrunkViewSide, ShrunkViewSide);
    layout()->activate();
    resize(first);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && !isVisible())
        move(screen->availableGeometry().center() - QPoint(first.width() / 2, first.height() / 2));
    keepInsideScreen(*this);
}

} // namespace tr
