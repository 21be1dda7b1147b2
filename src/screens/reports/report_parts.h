#pragma once

#include "screens/reports/report_figures.h"

#include <QString>

class QFrame;
class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;
class QWidget;
class ReportRowsModel;

// Small pieces the reports page and its dialogs are built from.
namespace ReportParts {

// Shows a difference in its label: text, colour and a "tone" property ("balanced", "over",
// "short").
void showDifference(QLabel *target, const CashDifference &d, const QString &mark);

// A row with the label in a fixed-width column and the value, bold, in the rest; the value, named
// `objectName`, is plain text and wraps.
QWidget *detailRow(const QString &text, const QString &value, const QString &objectName, QWidget *parent);
// A row added to `column` with the label at the left and the value at the right, both plain text;
// answers the value's label, named `objectName`.
QLabel *sidedRow(QVBoxLayout *column, const QString &text, const QString &value, const QString &objectName, bool bold,
                 QWidget *parent, int size = 13);
// A section heading added to `column` after a little space.
QLabel *heading(QVBoxLayout *column, const QString &text, QWidget *parent);

// The prompt of an empty detail panel: an icon over two lines.
QWidget *prompt(char16_t icon, const QString &first, const QString &second, QWidget *parent);
// The frame of a list or detail card of the page.
QFrame *panelCard(QWidget *parent);

// A list of `model`'s rows painted by ReportRowDelegate with `icon`, without selection or editing.
QListView *rowsView(ReportRowsModel *model, char16_t icon, const QString &objectName, QWidget *parent);
// A list panel: its title, the rows and the text shown instead when there are none (named after
// the view, with "Empty" after it).
QFrame *listPanel(const QString &title, QListView *view, QLabel **empty, const QString &emptyText, QWidget *parent);
// A detail panel's frame: the heading with its print button, the rows scrolling under it and the
// full-width print button at the bottom. Returns the rows' column.
QVBoxLayout *detailFrame(QWidget *panel, const QString &title, const QString &tooltip, const QString &rowsName,
                         QPushButton **iconButton, QPushButton **fullButton, const QString &buttonText);

} // namespace ReportParts
