#pragma once
// TFormImage: the import preview. It shows the prepared picture at full
// size, centred, and closes with "Import" (accepted) or "Cancel".
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tr {

class TFormImage : public QDialog {
    Q_OBJECT
public:
    explicit TFormImage(QWidget* parent = nullptr);

    // The one preview window of the program, made on first use and kept.
    static TFormImage& instance();

    void showPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    // Client area min(512, max(W, 256)) by min(512, max(H + 50, 306)) for a
    // texture of W x H pixels.
    static QSize clientSizeFor(int width, int height);
    void fitTo(int width, int height);

    QScrollArea* ImageScrollBox = nullptr;
    QPushButton* Button1 = nullptr; // "Import"
    QPushButton* Button2 = nullptr; // "Cancel"

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layOut();
    QLabel* label_ = nullptr;
    QImage picture_;
};

} // namespace tr
