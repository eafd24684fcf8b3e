// The patcher on a desktop: a mod dropped on the window (real drag events
// with file URLs) and a mod given on the command line, as a file manager
// passes it through the desktop entry, each start the run the button starts
// after its dialog; the window's place is remembered; the names and icon
// the desktop groups the window by. Settings live in the test program's
// scratch folder and are emptied before each case.
#include "patcher_fixture.h"

#include "desktop/drop_events.h"
#include "desktop/scripted_dialogs.h"
#include "patcher/application_identity.h"
#include "patcher/patcher_window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QIcon>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }
QUrl url(const fs::path& path) { return QUrl::fromLocalFile(q(path)); }


class DesktopPatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        window = std::make_unique<PatcherWindow>();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        QSettings().clear();
    }
    QStringList log() const { return window->log()->toPlainText().split('\n'); }

    ScriptedDialogs dialogs;
    std::unique_ptr<PatcherWindow> window;
};

TEST_F(DesktopPatcher, AModDroppedOnTheWindowIsApplied)
{
    const fs::path game = freshGame("game");
    const fs::path mod = game / "HUD.gta3_MOD"; // letter case of the extension does not matter
    writeMod(mod, {itemFor(1, spotOf(game, "hud.txd", "crosshair"))});
    const QStringList expected = {"Let's start modding :)", "Indexing txd/hud.txd", "Parsed 2 textures",
                                  "Check OK, Injecting hud.txd/crosshair  - OK!",
                                  "Done: 1 written, 0 already in place, 0 skipped"};

    // The first file that is a mod is taken; the log itself passes the drag on.
    EXPECT_TRUE(dropOn(window->log()->viewport(),
                       {url(game / "txd" / "hud.txd"), QUrl("https://example.org/x.GTA3_Mod"), url(mod)}));
    EXPECT_EQ(log(), expected);
    EXPECT_TRUE(dialogs.fileRequests.empty());

    window->log()->clear();
    EXPECT_TRUE(dropOn(window->startButton(), {url(mod)}));
    QStringList again = expected;
    again[again.size() - 2] = "Check OK, hud.txd/crosshair already in place";
    again.last() = "Done: 0 written, 1 already in place, 0 skipped";
    EXPECT_EQ(log(), again);
    EXPECT_FALSE(window->patcher().targetOpen());

    // No mod among the files: refused, the log stays.
    EXPECT_FALSE(dropOn(window->startButton(), {url(game / "txd" / "hud.txd"), QUrl("https://example.org/a.GTA3_Mod")}));
    EXPECT_EQ(log(), again);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(DesktopPatcher, AModOnTheCommandLineOpensTheWindowAndApplies)
{
    const fs::path game = freshGame("game");
    const fs::path mod = game / "hud.GTA3_Mod";
    const TextureSpot crosshair = spotOf(game, "hud.txd", "crosshair");
    writeMod(mod, {itemFor(1, crosshair)}, readItemBytes);
    const auto patched = snapshot(game);
    repaint(crosshair, 7);
    ASSERT_FALSE(snapshot(game) == patched);

    // The program as the desktop entry starts it ("modsplicer %f"): its
    // window stays open after the run, so the test ends it once the game
    // files show the mod's bytes.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", q(caseFolder("config")));
    program.setProcessEnvironment(environment);
    program.setProgram(QString::fromLocal8Bit(std::getenv("TR_BIN_DIR")) + "/modsplicer");
    program.setArguments({q(mod)});
    program.start();
    ASSERT_TRUE(program.waitForStarted(30000));
    bool applied = false;
    // Looked at often: the run is done within a moment of its start, and a
    // look reads a few small files.
    for (QDeadlineTimer deadline(120000); !applied && !deadline.hasExpired();) {
        QThread::msleep(10);
        auto now = snapshot(game);
        std::erase_if(now, [](const auto& file) { return file.first.ends_with(".undo"); }); // the run's journal
        applied = now == patched;
        if (!applied && program.state() == QProcess::NotRunning)
            break;
    }
    EXPECT_EQ(program.state(), QProcess::Running) << "the window closed: " << program.readAllStandardError().toStdString();
    program.kill();
    program.waitForFinished(30000);
    EXPECT_TRUE(applied) << "the mod given on the command line was not applied";
}

TEST_F(DesktopPatcher, WithoutARememberedPlaceTheWindowStandsInTheMiddleOfTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Within the frame's few pixels of the middle.
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 8);
}

TEST_F(DesktopPatcher, ThePlaceOfTheWindowIsRemembered)
{
    const QSize fixed = window->size();
    window->move(140, 90);
    QApplication::processEvents();
    const QPoint place = window->pos();
    window->close();

    window = std::make_unique<PatcherWindow>();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->pos(), place);
    EXPECT_EQ(window->size(), fixed);
}

TEST(PatcherIdentity, NamesItsDesktopEntryAndCarriesItsIcon)
{
    applyPatcherIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), "modsplicer"); // data/modsplicer.desktop
    EXPECT_EQ(QCoreApplication::applicationName(), "modsplicer");
    PatcherWindow window;
    EXPECT_EQ(window.windowTitle(), "Mirvante Modsplicer 0.2b");
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
}

} // namespace
} // namespace tr
