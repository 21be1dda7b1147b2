#include "theme/app_theme.h"

namespace AppTheme {
QString styleSheet() { return QStringLiteral("QWidget { font-family: 'Outfit'; }"); }
} // namespace AppTheme
