/*
 * Drives UpdateDialog as a card over a shown root window through DialogHost. The fixture replaces
 * UpdateService's installer launcher with a stub that only counts calls, makes quitting a no-op,
 * and allows loopback HTTP so local test servers can serve the installer; TearDown closes leftover
 * cards and undoes every hook. The tests cover the offer's texts and buttons and the fact that
 * only the later button closes it, its width and scrolling notes, a stalled download that hides
 * every button and then offers a retry, and HTTP and signature failures that leave the dialog open
 * without launching anything.
 */
#include "widgets/update_dialog.h"

#include "../platform/raw_http_server.h"
#include "local_http_server.h"
#include "test_env.h"
#include "widgets/dialog_host.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {
// A main window with an update dialog open over it; the installer is never really started.
class UpdateDialogTest : public AppDirTest {
protected:
    // The host window must be set before any dialog opens, since DialogHost places cards over it.
    void SetUp() override
    {
        AppDirTest::SetUp();
        root.resize(800, 600);
        root.show();
        DialogHost::setHostWindow(&root);
        UpdateService::setAllowLoopbackHttpForTests(true);
        // Reports a successful launch without starting anything, so launches counts how often an
        // install would have begun.
        UpdateService::setLauncherForTests([this](const QString &, const QStringList &, const QString &) {
            ++launches;
            return true;
        });
        // A no-op quit keeps the test process alive if the service asks the app to exit.
        UpdateService::setQuitForTests([] {});
    }
    // Closes every card still open, lets pending events and deletions run, then restores each
    // UpdateService hook, including the time limits the stall test shortens, so the next test
    // starts from defaults.
    void TearDown() override
    {
        while (QWidget *card = DialogHost::topCard())
            DialogHost::close(card);
        QCoreApplication::processEvents();
        DialogHost::setHostWindow(nullptr);
        UpdateService::setAllowLoopbackHttpForTests(false);
        UpdateService::setLauncherForTests(nullptr);
        UpdateService::setQuitForTests(nullptr);
        UpdateService::setTimeLimitsForTests(0, 0);
        AppDirTest::TearDown();
    }

    // Keeps the task returned by UpdateDialog::open in `dialog`, so it stays alive and the tests
    // can see when it finishes. After processing events the card is on top; the cast gives null if
    // the top card is not an UpdateDialog.
    UpdateDialog *open(const QString &installerUrl, const QString &notes = QStringLiteral("Correcciones."))
    {
        UpdateInfo info;
        info.updateAvailable = true;
        info.newestVersion = QStringLiteral("1.4.2");
        info.installerUrl = installerUrl;
        info.releaseNotes = notes;
        dialog = UpdateDialog::open(info);
        QCoreApplication::processEvents();
        return qobject_cast<UpdateDialog *>(DialogHost::topCard());
    }
    template <typename W> static W *child(UpdateDialog *d, const char *name)
    {
        return d->findChild<W *>(QLatin1String(name));
    }
    // Gives "<hidden>" for a missing or hidden label, so one comparison checks both that the text
    // shows and what it says.
    static QString text(UpdateDialog *d, const char *name)
    {
        auto *label = child<QLabel>(d, name);
        return label && label->isVisible() ? label->text() : QStringLiteral("<hidden>");
    }
    static bool shown(UpdateDialog *d, const char *name)
    {
        auto *w = child<QWidget>(d, name);
        return w && w->isVisible();
    }

    QWidget root;
    QCoro::Task<int> dialog;
    int launches = 0;
};
} // namespace

TEST_F(UpdateDialogTest, OffersTheUpdateAndMasTardeClosesIt)
{
    UpdateDialog *d = open(QStringLiteral("https://cdn.invalid/setup.exe"));
    ASSERT_NE(d, nullptr);
    // On an 800-pixel root the dialog keeps its full 450-pixel width.
    EXPECT_EQ(d->width(), 450);
    EXPECT_EQ(text(d, "updateTitle"), QStringLiteral("Actualización Disponible"));
    EXPECT_EQ(text(d, "updateVersion"), QStringLiteral("Versión 1.4.2"));
    EXPECT_EQ(text(d, "notesCaption"), QStringLiteral("Novedades en esta versión:"));
    EXPECT_EQ(text(d, "updateNotes"), QStringLiteral("Correcciones."));
    // Plain text keeps release notes from being read as rich-text markup.
    EXPECT_EQ(child<QLabel>(d, "updateNotes")->textFormat(), Qt::PlainText);
    EXPECT_LT(child<QScrollArea>(d, "updateNotesBox")->height(), 150);
    EXPECT_FALSE(shown(d, "downloadingLabel"));
    EXPECT_FALSE(shown(d, "updateError"));
    EXPECT_FALSE(shown(d, "retryButton"));
    // No button may be the dialog's default or become it on focus.
    for (QPushButton *b : d->findChildren<QPushButton *>()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_FALSE(b->autoDefault());
        EXPECT_FALSE(b->isDefault());
    }
    EXPECT_EQ(child<QPushButton>(d, "laterButton")->text(), QStringLiteral("MÁS TARDE"));
    EXPECT_EQ(child<QPushButton>(d, "updateNowButton")->text(), QStringLiteral("ACTUALIZAR AHORA"));

    // Neither Escape nor a tap outside closes it.
    QTest::keyClick(child<QPushButton>(d, "laterButton"), Qt::Key_Escape);
    // A click in the host's corner, away from the card.
    QTest::mouseClick(d->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(DialogHost::isOpen());

    QTest::mouseClick(child<QPushButton>(d, "laterButton"), Qt::LeftButton);
    // The dialog's task completes once the later button closes it.
    EXPECT_TRUE(waitUntil([&] { return dialog.isReady(); }));
    EXPECT_FALSE(DialogHost::isOpen());
}

TEST_F(UpdateDialogTest, NarrowWindowsGetNinetyPercentAndLongNotesScroll)
{
    root.resize(480, 600);
    UpdateDialog *d =
        open(QStringLiteral("https://cdn.invalid/setup.exe"), QString(60, u'x').append(u'\n').repeated(40));
    ASSERT_NE(d, nullptr);
    // 480 × 0.9 = 432; on a 900-pixel root, 810 would exceed the cap, so the width returns to 450.
    // The notes box stops at 150 pixels and scrolls.
    EXPECT_EQ(d->width(), 432);
    EXPECT_EQ(child<QScrollArea>(d, "updateNotesBox")->height(), 150);
    root.resize(900, 700);
    QCoreApplication::processEvents();
    // A resize of the host re-fits a dialog that is already open.
    EXPECT_EQ(d->width(), 450);
}

TEST_F(UpdateDialogTest, ADownloadShowsProgressWithNoWayOutThenAStallEndsInRetry)
{
    // The server announces 1000 bytes but sends only 100, so the download stalls at 10%.
    RawHttpServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 's'), false);
    // With the second limit at 400 ms, the stall is reported as no data in 0.4 s.
    UpdateService::setTimeLimitsForTests(0, 400);
    UpdateDialog *d = open(stalled.url(QStringLiteral("/setup.exe")).toString());
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(child<QPushButton>(d, "updateNowButton"), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return text(d, "downloadPercent") == QStringLiteral("10%"); }))
        << text(d, "downloadPercent").toStdString();
    EXPECT_EQ(text(d, "downloadingLabel"), QStringLiteral("Descargando actualización..."));
    EXPECT_EQ(text(d, "downloadNote"), QStringLiteral("No cierres la aplicación mientras se completa la descarga."));
    EXPECT_EQ(child<QProgressBar>(d, "downloadProgress")->value(), 100);
    // While downloading, every button is hidden, so the user cannot leave mid-download.
    for (QPushButton *b : d->findChildren<QPushButton *>())
        EXPECT_FALSE(b->isVisible()) << b->text().toStdString();
    EXPECT_FALSE(shown(d, "updateNotes"));

    ASSERT_TRUE(waitUntil([&] { return shown(d, "updateError"); }));
    EXPECT_EQ(text(d, "updateError"),
              QStringLiteral(
                  "Ocurrió un error al actualizar: Exception: La descarga se detuvo: no llegaron datos en 0.4 s."));
    EXPECT_TRUE(shown(d, "retryButton"));
    EXPECT_TRUE(shown(d, "updateNowButton"));
    EXPECT_TRUE(shown(d, "updateNotes"));
    EXPECT_DOUBLE_EQ(d->state()._progress, 0.1); // it returns to 0 only when a download starts
    // A failed download never reaches the installer launcher.
    EXPECT_EQ(launches, 0);
}

TEST_F(UpdateDialogTest, A404AndAnUnsignedInstallerEndInTheErrorLineAndRetryStartsAgain)
{
    // The handler reads status by reference, so changing it before the retry changes the second
    // reply.
    int status = 404;
    LocalHttpServer server;
    server.setHandler([&](const LocalHttpServer::Request &) {
        // The body is not a validly signed installer, so a 200 reply still fails at the signature
        // check.
        return LocalHttpServer::Reply::with(status, QByteArray("MZ not really signed"), "application/octet-stream");
    });
    UpdateDialog *d = open(server.url(QStringLiteral("/setup.exe")).toString());
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(child<QPushButton>(d, "updateNowButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(d, "updateError"); }));
    EXPECT_EQ(text(d, "updateError"),
              QStringLiteral("Ocurrió un error al actualizar: Exception: Error al descargar archivo: Código 404"));
    EXPECT_TRUE(shown(d, "retryButton"));
    EXPECT_FALSE(d->state()._isDownloading);

    status = 200;
    QTest::mouseClick(child<QPushButton>(d, "retryButton"), Qt::LeftButton);
    // Starting again hides the previous error at once, before the new attempt ends.
    EXPECT_FALSE(shown(d, "updateError")); // the next start clears the line at once
    ASSERT_TRUE(waitUntil([&] { return shown(d, "updateError"); }));
    EXPECT_EQ(
        text(d, "updateError"),
        QStringLiteral("Ocurrió un error al actualizar: Exception: La firma digital del instalador no es válida; no "
                       "se instalará."));
    // One request per attempt; a failure does not repeat the download on its own.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(launches, 0);
    // Both failures leave the dialog open for another try.
    EXPECT_TRUE(DialogHost::isOpen());
}
