#pragma once
// The "Replace" dialog (object name "TFormReplace"): the text to replace,
// its replacement and whether case matters. "Replace all" accepts, "Cancel"
// and the Esc key reject. The dialog previews the keys of its controls, so
// Esc cancels wherever the focus is. It lives for one Replace command.
#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tr {

class ReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReplaceDialog(QWidget* parent = nullptr);

    static constexpr const char* Caption = "Replace";
    // Client area, in pixels.
    static constexpr int ClientWidth = 352;
    static constexpr int ClientHeight = 105;

    QLineEdit* fromEdit() const { return fromEdit_; }
    QLineEdit* toEdit() const { return toEdit_; }
    QCheckBox* caseSensitiveBox() const { return caseSensitiveBox_; }
    QPushButton* replaceAllButton() const { return replaceAllButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The answers as single-byte text, as the directory table holds it.
    std::string fromText() const;
    std::string toText() const;
    bool caseSensitive() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormKeyDown(int key);

    QLineEdit* fromEdit_;
    QLineEdit* toEdit_;
    QCheckBox* caseSensitiveBox_;
    QPushButton* replaceAllButton_;
    QPushButton* cancelButton_;
};

} // namespace tr
