/*
 * Adapts a RecordTable to Qt views by registering itself as the table's listener. Views pull cells
 * through data(), which maps a view column to a table field and asks the table for its text, so no
 * cell is stored here. Changes travel the other way: the table's notifications become model
 * resets, dataChanged or currentRowChanged. The table is not owned and may go first, which leaves
 * a model with no rows.
 */
#include "table/record_table_model.h"

namespace tr {

RecordTableModel::RecordTableModel(RecordTable& table, std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(&table), columns_(std::move(columns))
{
    // Keeps fields_ parallel to columns_: entry i is the table field shown in view column i.
    for (const Column& c : columns_)
        fields_.push_back(table_->fieldIndex(c.field.toStdString()));
    table_->addListener(this);
}

RecordTableModel::~RecordTableModel()
{
    // Null after tableDestroyed(), when there is no list left to leave.
    if (table_)
        table_->removeListener(this);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() || !table_ ? 0 : table_->count();
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!table_ || !index.isValid() || index.row() >= table_->count())
        return {};
    const int field = fields_[size_t(index.column())];
    if (role == Qt::DisplayRole) {
        const std::string text = table_->displayText(index.row(), field);
        // Passing the length keeps any zero bytes inside the text.
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    if (role == Qt::TextAlignmentRole && (table_->fields()[size_t(field)].type == FieldType::Integer ||
                                           table_->fields()[size_t(field)].type == FieldType::LargeInteger))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& c = columns_[size_t(section)];
    return c.title.isEmpty() ? c.field : c.title;
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    // Cells are shown, selected and never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RecordTableModel::tableReset()
{
    // RecordTable::sort() notifies once its rows are already reordered, so the reset opens and
    // closes with nothing between.
    beginResetModel();
    endResetModel();
}

void RecordTableModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void RecordTableModel::currentChanged(int row) { emit currentRowChanged(row); }

void RecordTableModel::tableDestroyed()
{
    beginResetModel();
    // Cleared inside the reset, so views asking again at its end get zero rows.
    table_ = nullptr;
    endResetModel();
}

} // namespace tr
