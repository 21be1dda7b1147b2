// The build installed as a shop installs it: `cmake --install` into a prefix of its own, then the
// installed velnorpos started from there on a private home, with the checkout (sources, build
// tree, fonts fetched into third_party) out of its sight where the system lets a test hide it,
// and the installed velnorpos-setup beside it on the same folders.

#include "core/app_paths.h"
#include "platform/preference_store.h"
#include "services/shop_settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

namespace {
constexpr int kStartTimeoutMs = 90000; // a first start on a loaded machine
constexpr int kToolTimeoutMs = 60000;
constexpr char kMainLayoutShown[] = "Pantalla principal mostrada.";

struct Outcome {
    int exitCode = -1;
    QString output;
};

Outcome runTool(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.closeWriteChannel();
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished(kToolTimeoutMs);
        return {-1, program + QStringLiteral(" did not finish")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

// The folders of the checkout a program must not need once installed: the build tree first, as it
// may lie inside the sources (each is hidden under an empty file system, the one inside first).
QStringList checkoutFolders()
{
    return {QDir(QStringLiteral(VELNOR_BUILD_DIR)).canonicalPath(),
            QDir(QStringLiteral(VELNOR_SOURCE_DIR)).canonicalPath()};
}

bool inside(const QString &path, const QString &folder)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical == folder || canonical.startsWith(folder + QLatin1Char('/'));
}

// A command that runs a program in a mount namespace of its own with the checkout's folders
// covered, or nothing (and why) where the system does not allow it.
std::optional<QStringList> hidingCheckout(const QStringList &keptVisible, QString &whyNot)
{
    for (const QString &folder : checkoutFolders())
        for (const QString &kept : keptVisible)
            if (inside(kept, folder)) {
                whyNot = kept + QStringLiteral(" lies inside ") + folder;
                return std::nullopt;
            }
    QStringList wrapper = {QStringLiteral("unshare"), QStringLiteral("--mount")};
    if (::geteuid() != 0)
        wrapper << QStringLiteral("--map-root-user");
    wrapper << QStringLiteral("sh") << QStringLiteral("-c")
            << QStringLiteral("for d in \"$1\" \"$2\"; do mount -t tmpfs tmpfs \"$d\" || exit 97; done; shift 2; "
                              "exec \"$@\"")
            << QStringLiteral("sh") << checkoutFolders();
    const Outcome trial = runTool(wrapper.first(), wrapper.mid(1) << QStringLiteral("true"));
    if (trial.exitCode != 0) {
        whyNot = QStringLiteral("unshare could not cover the checkout: ") + trial.output.trimmed();
        return std::nullopt;
    }
    return wrapper;
}

// The RPATH and RUNPATH entries of an ELF file, as readelf reads them.
QStringList runPaths(const QString &file)
{
    const Outcome dynamic = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    EXPECT_EQ(dynamic.exitCode, 0) << dynamic.output.toStdString();
    QStringList paths;
    static const QRegularExpression entry(QStringLiteral(R"(\((?:RPATH|RUNPATH)\).*\[(.*)\])"));
    for (auto it = entry.globalMatch(dynamic.output); it.hasNext();)
        paths += it.next().captured(1).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return paths;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

TEST(InstallFromTheBuild, TheInstalledProgramStartsFromItsPrefixAndTheSetUpCommandWorksBesideIt)
{
    QTemporaryDir prefix;
    QTemporaryDir home;
    ASSERT_TRUE(prefix.isValid() && home.isValid());
    const Outcome installed =
        runTool(QStringLiteral(VELNOR_CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(VELNOR_BUILD_DIR),
                                                       QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString app = prefix.filePath(QStringLiteral("bin/velnorpos"));
    const QString setup = prefix.filePath(QStringLiteral("bin/velnorpos-setup"));
    for (const QString &program : {app, setup}) {
        SCOPED_TRACE(program.toStdString());
        ASSERT_TRUE(QFileInfo(program).isExecutable());
        for (const QString &path : runPaths(program))
            for (const QString &folder : checkoutFolders())
                EXPECT_FALSE(inside(path, folder)) << "a library path into the checkout: " << path.toStdString();
    }

    // A private home; the rate refresh is off so that the till asks no rate source out there.
    for (const char *dir : {"data", "home", "config", "cwd"})
        ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(dir)));
    const QString dataDir = home.filePath(QStringLiteral("data/Velnor/VelnorPOS"));
    AppPaths::setAppDataDirForTests(dataDir);
    PreferenceStore::reloadForTests();
    ShopSettings::setAutoActualizarTasa(false);
    PreferenceStore::reloadForTests();
    AppPaths::setAppDataDirForTests({});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const Outcome tenant = runTool(setup, {QStringLiteral("--tenant"), QStringLiteral("tienda-instalada")}, env);
    ASSERT_EQ(tenant.exitCode, 0) << tenant.output.toStdString();

    QString whyNot;
    const std::optional<QStringList> wrapper = hidingCheckout({prefix.path(), home.path()}, whyNot);
    if (!wrapper)
        std::cerr << "The checkout stays visible to the installed program: " << whyNot.toStdString() << '\n';
    QStringList command = wrapper.value_or(QStringList()) << app;
    const QString logPath = home.filePath(QStringLiteral("app.log"));
    QProcess till;
    till.setProcessEnvironment(env);
    till.setWorkingDirectory(home.filePath(QStringLiteral("cwd")));
    till.setProcessChannelMode(QProcess::MergedChannels);
    till.setStandardOutputFile(logPath);
    till.start(command.first(), command.mid(1));
    ASSERT_TRUE(till.waitForStarted(kToolTimeoutMs)) << till.errorString().toStdString();
    QElapsedTimer clock;
    clock.start();
    while (!readAll(logPath).contains(QString::fromLatin1(kMainLayoutShown))) {
        ASSERT_NE(till.state(), QProcess::NotRunning) << "the installed app ended; its log:\n"
                                                      << readAll(logPath).toStdString();
        ASSERT_LT(clock.elapsed(), kStartTimeoutMs) << "no main layout; the log:\n" << readAll(logPath).toStdString();
        till.waitForFinished(25);
    }
    {
        SCOPED_TRACE("while the till runs, the set-up command leaves its folder alone");
        const Outcome refused = runTool(setup, {QStringLiteral("--show")}, env);
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_TRUE(refused.output.contains(QStringLiteral("VelnorPOS ya está abierto en este equipo")))
            << refused.output.toStdString();
    }
    till.kill();
    till.waitForFinished(kToolTimeoutMs);

    const QString log = readAll(logPath);
    EXPECT_FALSE(log.contains(QStringLiteral("Fuente Outfit no encontrada"))) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dataDir + QStringLiteral("/tenants/tienda-instalada")))
        << "the installed app opens the tenant the installed command stored; its log:\n"
        << log.toStdString();

    const Outcome shown = runTool(setup, {QStringLiteral("--show")}, env);
    EXPECT_EQ(shown.exitCode, 0) << shown.output.toStdString();
    EXPECT_TRUE(shown.output.contains(QStringLiteral("Carpeta de datos: ") + dataDir)) << shown.output.toStdString();
    EXPECT_TRUE(shown.output.contains(QStringLiteral("Comercio (tenant_id): tienda-instalada\n")));
    EXPECT_TRUE(shown.output.contains(QStringLiteral("Token de la nube: no establecido\n")));
}
