#include "core/app_paths.h"
#include "core/log.h"
#include "platform/data_folder_lock.h"
#include "screens/shell/velnorpos_app.h"
#include "services/print_sink.h"
#include "theme/app_theme.h"
#include "widgets/print_dialog_sink.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <optional>

namespace {
// Why this process must not open the till on the data folder, or nothing when it holds the
// folder's lock.
std::optional<QString> refusalToStart(const DataFolderLock::Result &lock)
{
    switch (lock.status) {
    case DataFolderLock::Status::acquired: return std::nullopt;
    case DataFolderLock::Status::heldElsewhere: return QStringLiteral("VelnorPOS ya está abierto en este equipo.");
    case DataFolderLock::Status::failed: break;
    }
    // Without the lock nothing tells whether another till works on the folder: a second one
    // would hand out the same invoice numbers.
    return QStringLiteral("VelnorPOS no pudo comprobar si ya está abierto en este equipo: ") + lock.reason;
}

// Tells the refusal on stderr and, where a screen can show it, in a message box.
void tellRefusal(const QString &text)
{
    Log::line(text);
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return;
    AppTheme::apply(*qApp);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("VelnorPOS"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setIcon(QIcon()); // the kit's buttons carry no stock icon
    box.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    // One till per data folder: two would each count invoice numbers in memory and write over
    // each other's settings. Taken before the store or any setting is read; held until the end.
    DataFolderLock dataFolderLock(AppPaths::appDataDir());
    if (const std::optional<QString> refusal = refusalToStart(dataFolderLock.acquire())) {
        tellRefusal(*refusal);
        return EXIT_FAILURE;
    }
    // Receipts and Z reports go to the system print dialog.
    PrintSink::setCurrent(&PrintDialogSink::instance());
    VelnorposApp root;
    return root.exec();
}
