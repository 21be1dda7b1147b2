#include "theme/app_theme.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    app.setStyleSheet(AppTheme::styleSheet());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("VelnorPOS"));
    window.resize(1366, 768);
    window.show();
    return app.exec();
}
