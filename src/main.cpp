#include "screens/shell/velnorpos_app.h"
#include "services/print_sink.h"
#include "widgets/print_dialog_sink.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    // Receipts and Z reports go to the system print dialog.
    PrintSink::setCurrent(&PrintDialogSink::instance());
    VelnorposApp root;
    return root.exec();
}
