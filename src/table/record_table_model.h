#pragma once
// Shows chosen fields of a RecordTable as the columns of a Qt item model.
// Names from game files are single-byte text and appear as Latin-1. The
// model follows the table's suspend/resume rule: a suspended table sends
// nothing, and resuming resets the model once.
#include "table/record_table.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace tr {

class RecordTableModel : public QAbstractTableModel, private TableListener {
    Q_OBJECT
public:
    struct Column {
        QString field;  // field name in the table
        QString title;  // column title (the field name when empty)
        int width = 64; // initial width in pixels
    };

    RecordTableModel(RecordTable& table, std::vector<Column> columns, QObject* parent = nullptr);
    ~RecordTableModel() override;

    RecordTable& table() const { return *table_; }
    int fieldOfColumn(int column) const { return fields_.at(size_t(column)); }
    // The column showing a field, -1 when none does.
    int columnOfField(int field) const
    {
        const auto at = std::find(fields_.begin(), fields_.end(), field);
        return at == fields_.end() ? -1 : int(at - fields_.begin());
    }
    const Column& column(int column) const { return columns_.at(size_t(column)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The table's current row moved; a bound grid follows it.
    void currentRowChanged(int row);

private:
    void tableReset() override;
    void rowChanged(int row) override;
    void currentChanged(int row) override;
    void tableDestroyed() override;

    RecordTable* table_; // null once the table is gone
    std::vector<Column> columns_;
    std::vector<int> fields_;
};

} // namespace tr
