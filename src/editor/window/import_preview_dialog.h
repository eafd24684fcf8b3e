#pragma once
// The import preview (object name "TFormImage"). It shows the prepared
// picture at full size, centred, a line on the quality of the import and
// the alpha the texture gets, and closes with "Import" (accepted) or
// "Cancel".
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tr {

class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportPreviewDialog(QWidget* parent = nullptr);

    // The one preview window of the program, made on first use and kept.
    static ImportPreviewDialog& instance();

    void showPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // The line above the buttons: the quality figure and where the
    // texture's alpha comes from; empty hides it.
    void showQuality(const QString& text);

    // Client area min(512, max(W, 256)) by min(512, max(H + 50, 306)) for a
    // texture of W x H pixels.
    static QSize clientSizeFor(int width, int height);
    void fitTo(int width, int height);

    QScrollArea* pictureView = nullptr;
    QLabel* qualityLabel = nullptr;      // "PSNR 38.2 dB. The texture keeps its alpha", object name "QualityLabel"
    QPushButton* importButton = nullptr; // "Import"
    QPushButton* cancelButton = nullptr; // "Cancel"

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layOut();
    QLabel* label_ = nullptr;
    QImage picture_;
};

} // namespace tr
