#include "editor/window/replace_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace tr {

namespace {

// Captions keep their place and grow to their text where the font is wider
// than the one the layout was drawn for, so no caption is cut.
void placeCaption(QWidget* control, const QRect& at)
{
    control->setGeometry(at.left(), at.top(), std::max(at.width(), control->sizeHint().width()), at.height());
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& at)
{
    auto* text = new QLabel(caption, parent);
    text->setObjectName(name);
    placeCaption(text, at);
    return text;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QRect& at)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Only the button made the default below answers Enter, wherever the
    // focus is.
    b->setAutoDefault(false);
    // The designed width grows to what the style needs for the caption, as
    // the labels do: a default button's frame is wider than its plain one.
    b->setGeometry(at.left(), at.top(), std::max(at.width(), b->sizeHint().width()), at.height());
    return b;
}

std::string singleByte(const QString& text) { return text.toLatin1().toStdString(); }

} // namespace

ReplaceDialog::ReplaceDialog(QWidget* parent)
    // A tool window: a small title bar without border icons.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("TFormReplace");
    setWindowTitle(Caption);
    setFixedSize(ClientWidth, ClientHeight);

    label(this, "Label1", "Replace", QRect(14, 17, 40, 13));
    fromEdit_ = new QLineEdit(this);
    fromEdit_->setObjectName("EditFrom");
    fromEdit_->setGeometry(63, 13, 121, 21);
    label(this, "Label2", "with", QRect(190, 17, 19, 13));
    toEdit_ = new QLineEdit(this);
    toEdit_->setObjectName("EditTo");
    toEdit_->setGeometry(217, 13, 121, 21);
    caseSensitiveBox_ = new QCheckBox("Case sensitive", this);
    caseSensitiveBox_->setObjectName("cbCase");
    placeCaption(caseSensitiveBox_, QRect(128, 40, 97, 17));
    replaceAllButton_ = button(this, "mxFlatButton1", "Replace all", QRect(87, 64, 75, 25));
    cancelButton_ = button(this, "mxFlatButton2", "Cancel", QRect(191, 64, 75, 25));
    replaceAllButton_->setDefault(true);
    replaceAllButton_->resize(std::max(replaceAllButton_->width(), replaceAllButton_->sizeHint().width()),
                              replaceAllButton_->height());

    setTabOrder(fromEdit_, toEdit_);
    setTabOrder(toEdit_, caseSensitiveBox_);
    setTabOrder(caseSensitiveBox_, replaceAllButton_);
    setTabOrder(replaceAllButton_, cancelButton_);
    fromEdit_->setFocus();

    for (QWidget* control : std::initializer_list<QWidget*>{fromEdit_, toEdit_, caseSensitiveBox_,
                                                            replaceAllButton_, cancelButton_})
        control->installEventFilter(this);
    connect(replaceAllButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

std::string ReplaceDialog::fromText() const { return singleByte(fromEdit_->text()); }

std::string ReplaceDialog::toText() const { return singleByte(toEdit_->text()); }

bool ReplaceDialog::caseSensitive() const { return caseSensitiveBox_->isChecked(); }

void ReplaceDialog::FormKeyDown(int key)
{
    if (key == Qt::Key_Escape)
        reject();
}

bool ReplaceDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        FormKeyDown(Qt::Key_Escape);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tr
