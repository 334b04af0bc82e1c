// Group shading and alignment of the results list rows.
#include "ui/results/group_shading.h"

#include <QAbstractItemModel>
#include <QTableWidget>

namespace lanjing {

namespace {
constexpr int kGroupColumn = 3;
constexpr int kSizeColumn = 1;
}  // namespace

GroupShadingDelegate::GroupShadingDelegate(QTableWidget* list) : QStyledItemDelegate(list), list_(list) {
    QAbstractItemModel* model = list->model();
    // A row's shade depends on every row above it, so any insertion or removal at first drops the
    // cached shades from first onward.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int) { forgetFrom(first); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int) { forgetFrom(first); });
    // Moves, resets and layout changes can reorder any row, so the whole cache goes.
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { forgetFrom(0); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { forgetFrom(0); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { forgetFrom(0); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Only edits that span the group column can change shades. An edit to column 1
                // alone keeps the cache.
                if (topLeft.column() <= kGroupColumn && bottomRight.column() >= kGroupColumn) forgetFrom(topLeft.row());
            });
}

void GroupShadingDelegate::forgetFrom(int row) const {
    // Truncating to row keeps rows 0..row-1, which depend only on rows above them. A cache already
    // shorter is left as it is, and a negative row clears it.
    if (row < static_cast<int>(grey_.size())) grey_.resize(static_cast<std::size_t>(std::max(row, 0)));
}

QByteArray GroupShadingDelegate::groupOf(int row) const {
    const QTableWidgetItem* item = list_->item(row, kGroupColumn);
    if (!item) return QByteArray();
    const QVariant bytes = item->data(Qt::UserRole);
    // Groups compare by the bytes in Qt::UserRole when that role is set, otherwise by the cell
    // text as UTF-8.
    return bytes.isValid() ? bytes.toByteArray() : item->text().toUtf8();
}

QColor GroupShadingDelegate::rowShade(int row) const {
    // Rows outside the table are white, and the cache is not touched.
    if (row < 0 || row >= list_->rowCount()) return kGroupShadeWhite;
    if (row >= static_cast<int>(grey_.size())) {
        int next = static_cast<int>(grey_.size());
        // The walk resumes at the cache's end, comparing against the last cached row, so earlier
        // work is reused across paint calls.
        QByteArray previous = next > 0 ? groupOf(next - 1) : QByteArray();
        for (; next <= row; ++next) {
            QByteArray group = groupOf(next);
            // Row 0 is white, and each later row flips whenever its group differs from the row
            // above. Groups A, A, B, A give white, white, grey, white.
            grey_.push_back(next == 0 ? false : (group == previous ? grey_.back() : !grey_.back()));
            previous = std::move(group);
        }
    }
    return grey_[static_cast<std::size_t>(row)] ? kGroupShadeGrey : kGroupShadeWhite;
}

void GroupShadingDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->backgroundBrush = rowShade(index.row());
    // The selection covers whole rows, so no single cell is framed as the current one.
    option->state &= ~QStyle::State_HasFocus;
    option->displayAlignment = Qt::AlignVCenter | (index.column() == kSizeColumn ? Qt::AlignHCenter : Qt::AlignLeft);
}

QColor groupShade(const QTableWidget& list, int row) {
    const auto* delegate = dynamic_cast<const GroupShadingDelegate*>(list.itemDelegate());
    // Without a GroupShadingDelegate the result is an invalid QColor.
    return delegate ? delegate->rowShade(row) : QColor();
}

}  // namespace lanjing
