#pragma once
// The import preview (object name "TFormImage"). Above, the line naming the
// texture (name, size, kind, levels); then the texture as it is now beside
// the prepared result, both drawn as the main window's views draw (colour,
// alpha, or colour over alpha on a checkerboard, as the user picks); the
// size, kind and level choices of an import that makes the texture anew;
// a line on the quality of the import and the alpha the texture gets; and
// "Import" (accepted, Enter) or "Cancel" (Esc).
#include "editor/core/reshaped_import.h"
#include "pixels/preview/tga_file.h"

#include <QDialog>
#include <QImage>

class QGridLayout;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tr {

class ImageView;

class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportPreviewDialog(QWidget* parent = nullptr);

    // The one preview window of the program, made on first use and kept.
    static ImportPreviewDialog& instance();

    // The texture as it is now: the line naming it ("road: 64x64 DXT1, 1
    // level") and its first level as the main window decodes it.
    void showTexture(const QString& description, const DecodedImage& levelZero);
    // The result: the prepared picture, or level 0 as the new bytes show it.
    void showPicture(const QImage& picture);
    void showPicture(const DecodedImage& picture);
    const QImage& picture() const { return picture_; }
    // Above the result: its shape when the import makes the texture anew;
    // empty when the texture keeps its own.
    void showResultShape(const QString& shape);
    // The line above the buttons: the quality figure and where the
    // texture's alpha comes from (or why the shape chosen cannot be made);
    // empty hides it.
    void showQuality(const QString& text);
    // Whether "Import" may be pressed (not while the shape chosen is refused).
    void allowImport(bool allowed);

    // The shape choices, all at "keep", for the stored texture and a
    // picture of pictureWidth x pictureHeight; hidden by hideShapes (a
    // preview that does not end its import, or a texture that cannot be
    // made anew).
    void offerShapes(const TextureRecord& stored, int pictureWidth, int pictureHeight);
    void hideShapes();
    bool shapesOffered() const;
    // The choices as the reshaped import takes them.
    ImportShape shape() const;

    // The side of each of the two views for a texture of W x H pixels: its
    // own, from 256 up to 512.
    static QSize viewSizeFor(int width, int height);
    // A first size showing both views at that size, inside the screen.
    void fitTo(int width, int height);

    QLabel* textureLabel = nullptr;      // "road: 64x64 DXT1, 1 level", object name "TextureLabel"
    ImageView* beforeView = nullptr;     // the texture now, "BeforeView"
    ImageView* afterView = nullptr;      // the result, "ImageScrollBox"
    QLabel* resultLabel = nullptr;       // "After" or "After: 128x128 DXT5, 8 levels", "ResultLabel"
    QComboBox* viewChoice = nullptr;     // Colour, Alpha, Colour over alpha; "ViewChoice"
    QWidget* shapeChoices = nullptr;     // what follows, shown or hidden together; "ShapeChoices"
    QComboBox* sizeChoice = nullptr;     // Keep, Picture, Other; "SizeChoice"
    QSpinBox* widthBox = nullptr;        // "WidthBox"
    QSpinBox* heightBox = nullptr;       // "HeightBox"
    QComboBox* kindChoice = nullptr;     // Keep, then every kind; "KindChoice"
    QComboBox* levelsChoice = nullptr;   // Keep, Full chain, Count; "LevelsChoice"
    QSpinBox* levelCountBox = nullptr;   // "LevelCountBox"
    QLabel* qualityLabel = nullptr;      // "PSNR 38.2 dB. The texture keeps its alpha", object name "QualityLabel"
    QPushButton* importButton = nullptr; // "Import"
    QPushButton* cancelButton = nullptr; // "Cancel"

    // The entries of sizeChoice and levelsChoice, in order.
    enum SizeEntry { KeepSize, PictureSize, OtherSize };
    enum LevelsEntry { KeepLevels, FullChain, LevelCount };
    // The entries of viewChoice, in order.
    enum ViewEntry { ColourView, AlphaView, CombinedView };

signals:
    // A size, kind or level choice changed.
    void shapeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGridLayout* makeViews();
    void makeShapeChoices();
    QHBoxLayout* makeButtons();
    void choiceChanged();
    void showViews();
    void fitPictures();
    DecodedImage before_, after_;
    QImage picture_;
};

} // namespace tr
