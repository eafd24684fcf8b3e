#pragma once
// The list "Find texture" shows: every texture found, one row each, with
// its dictionary, name, kind and size. A double click (or Enter, or "Go to")
// on a row closes the list and names the row for the window to go to.
#include "editor/core/texture_search.h"

#include <QDialog>
#include <optional>
#include <vector>

class QTableWidget;

namespace tr {

class FoundTexturesDialog : public QDialog {
    Q_OBJECT
public:
    FoundTexturesDialog(QWidget* parent, const std::vector<FoundTexture>& found, const QString& text);

    QTableWidget* table() const { return table_; }
    // The row gone to; nothing when the list was closed otherwise.
    std::optional<int> chosen() const { return chosen_; }

private:
    void goTo(int row);

    QTableWidget* table_ = nullptr;
    std::optional<int> chosen_;
};

} // namespace tr
