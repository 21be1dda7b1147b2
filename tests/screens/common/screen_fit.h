#pragma once

// Whether what a region of a screen shows can be seen whole: every shown label's text within its
// contents (a label that cuts its text on purpose with the whole text as its tooltip; the same for
// the texts a widget paints itself and lists through UiKit::PaintedTexts), every
// shown button at least as wide as its size hint, and each of them inside every widget around it
// up to the window: across the whole way, and down to the first scroll area that scrolls
// vertically (below the fold is not cut). A scroll area that scrolls sideways on purpose (a row
// of chips) ends the sideways check.
#include <QStringList>

#include <string>

class QWidget;

namespace ScreenFit {

// One line per control that cannot be seen whole, naming it, its text and what is short.
QStringList unfitControls(const QWidget *region);
// The same as one text, a line each, for a test's message ("" when all fits).
std::string describeUnfit(const QWidget *region);

} // namespace ScreenFit
