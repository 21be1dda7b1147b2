#pragma once

#include <QString>

// The application's one light theme.
namespace AppTheme {
// The application-level style sheet generated from the theme values.
QString styleSheet();
} // namespace AppTheme
