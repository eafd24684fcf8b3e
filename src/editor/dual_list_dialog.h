#pragma once
// TDualListDlg: the resource chooser of "Mass Extract TXDs". The entry names
// stand in the left list; the user moves those to export into the right one.
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace tr {

class TDualListDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDualListDlg(QWidget* parent = nullptr);

    QListWidget* SrcList() const { return srcList_; }
    QListWidget* DstList() const { return dstList_; }
    QPushButton* IncludeBtn() const { return includeBtn_; }
    QPushButton* IncAllBtn() const { return incAllBtn_; }
    QPushButton* ExcludeBtn() const { return excludeBtn_; }
    QPushButton* ExAllBtn() const { return exAllBtn_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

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
    QListWidget* srcList_;
    QListWidget* dstList_;
    QPushButton* includeBtn_;
    QPushButton* incAllBtn_;
    QPushButton* excludeBtn_;
    QPushButton* exAllBtn_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
};

} // namespace tr
