// Draws the rows of the results list: alternate groups of identical files get alternate
// background shades, and the size column is centred.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <vector>

class QTableWidget;

namespace lanjing {

inline const QColor kGroupShadeWhite{255, 255, 255};
inline const QColor kGroupShadeGrey{232, 232, 232};

// The shade of each row follows from the group column (column 3): it changes wherever the
// group differs from the row above. Shades are worked out lazily up to the rows painted and
// recomputed from the first row that changes whenever rows are added, removed or rewritten,
// so filling, refreshing and deleting keep them right without a full pass each time.
class GroupShadingDelegate : public QStyledItemDelegate {
public:
    explicit GroupShadingDelegate(QTableWidget* list);

    // The background of a row: white for the first group, grey for the next, and so on.
    QColor rowShade(int row) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void forgetFrom(int row) const;
    QByteArray groupOf(int row) const;

    QTableWidget* list_;
    mutable std::vector<bool> grey_;  // shade of rows 0 .. size-1, valid as long as nothing above changes
};

// The shade shown for a row of the results list (its delegate must be a GroupShadingDelegate).
QColor groupShade(const QTableWidget& list, int row);

}  // namespace lanjing
