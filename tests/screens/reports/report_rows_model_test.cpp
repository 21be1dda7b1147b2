#include "screens/reports/report_rows_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using R = ReportRowsModel;

// The rows are made as the list asks for them: a list of many sales makes only the rows it
// paints, and each of those once for all its roles.
TEST(ReportRowsModelTest, MakesEachAskedRowOnceForAllItsRoles)
{
    ReportRowsModel model(nullptr);
    QList<int> made;
    model.setRows(
        100000,
        [&made](int i) {
            made << i;
            return ReportRow{.badge = ReportRow::Badge::pending,
                             .title = QStringLiteral("t%1").arg(i),
                             .subtitle = QStringLiteral("s%1").arg(i),
                             .amount = QStringLiteral("a%1").arg(i),
                             .amountSub = QStringLiteral("b%1").arg(i)};
        },
        -1);
    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_TRUE(made.isEmpty());
    const QModelIndex row7 = model.index(7);
    EXPECT_EQ(row7.data().toString(), QStringLiteral("t7"));
    EXPECT_EQ(row7.data(R::SubtitleRole).toString(), QStringLiteral("s7"));
    EXPECT_EQ(row7.data(R::AmountRole).toString(), QStringLiteral("a7"));
    EXPECT_EQ(row7.data(R::AmountSubRole).toString(), QStringLiteral("b7"));
    EXPECT_EQ(row7.data(R::BadgeRole).toInt(), static_cast<int>(ReportRow::Badge::pending));
    EXPECT_EQ(made, QList<int>{7});
    // Roles the rows do not have, and the selection, make nothing.
    EXPECT_FALSE(model.index(8).data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.index(8).data(R::SelectedRole).toBool());
    EXPECT_EQ(made, QList<int>{7});
    EXPECT_EQ(model.index(8).data().toString(), QStringLiteral("t8"));
    EXPECT_EQ(made, (QList<int>{7, 8}));

    // A new set of rows is made afresh, even for a row asked for just before.
    model.setRows(
        10,
        [](int i) {
            ReportRow r;
            r.title = QStringLiteral("n%1").arg(i);
            return r;
        },
        -1);
    EXPECT_EQ(model.index(8).data().toString(), QStringLiteral("n8"));
}

// Moving the selection repaints the row it leaves as well as the one it reaches.
TEST(ReportRowsModelTest, MovingTheSelectionChangesBothRows)
{
    ReportRowsModel model(nullptr);
    model.setRows(
        5, [](int) { return ReportRow{}; }, 1);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setSelected(3);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 3);
    EXPECT_FALSE(model.index(1).data(R::SelectedRole).toBool());
    EXPECT_TRUE(model.index(3).data(R::SelectedRole).toBool());
    // From no selection to a row past the end: nothing to repaint.
    model.setRows(
        5, [](int) { return ReportRow{}; }, -1);
    changed.clear();
    model.setSelected(9);
    EXPECT_TRUE(changed.isEmpty());
}

} // namespace
