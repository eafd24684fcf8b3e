#pragma once
// The resource chooser of "Mass Extract TXDs" (object name "TDualListDlg").
// The entry names stand in the left list; the user moves those to export
// into the right one.
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace tr {

class ResourceChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit ResourceChooserDialog(QWidget* parent = nullptr);

    QListWidget* availableList() const { return availableList_; }
    QListWidget* chosenList() const { return chosenList_; }
    QPushButton* includeButton() const { return includeButton_; }
    QPushButton* includeAllButton() const { return includeAllButton_; }
    QPushButton* excludeButton() const { return excludeButton_; }
    QPushButton* excludeAllButton() const { return excludeAllButton_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    QStringList chosenItems() const;

    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExcAllBtnClick();

    // Moves the selected items of source, last to first, to the end of
    // destination: several arrive in reverse order.
    static void TransferSelection(QListWidget& source, QListWidget& destination);
    static int FirstSelectedIndex(const QListWidget& list);
    void FocusItemAt(QListWidget& list, int index);
    void UpdateMoveButtons();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* availableList_;
    QListWidget* chosenList_;
    QPushButton* includeButton_;
    QPushButton* includeAllButton_;
    QPushButton* excludeButton_;
    QPushButton* excludeAllButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

} // namespace tr
