// The texture list's thumbnails and the preview's panning, driven in the
// main window as a user drives them: the list comes before its pictures,
// the pictures are the textures' own, a listing left while its pictures are
// being made is left safely, and a zoomed picture pans under the mouse.
#include "desktop/event_wait.h"
#include "desktop/scripted_dialogs.h"
#include "editor/editor_fixture.h"
#include "editor/window/data_grid.h"
#include "editor/window/main_window.h"
#include "editor/window/row_picture_strip.h"
#include "editor/window/texture_thumbnails.h"
#include "editor/window_checks.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "sample_game.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/syscall.h>

namespace tr {
namespace {

using test::freshFolder;

constexpr int QuadsEdge = 64;
constexpr int ManyTextures = 60;

// 64x64, its quarters red, green and blue (opaque) and, bottom right,
// white with alpha 0.
sample::Bytes quarters(uint8_t red = 255)
{
    sample::Bytes bgra;
    for (int y = 0; y < QuadsEdge; ++y)
        for (int x = 0; x < QuadsEdge; ++x) {
            const bool right = x >= QuadsEdge / 2;
            const bool bottom = y >= QuadsEdge / 2;
            sample::Bytes texel = !bottom ? (right ? sample::Bytes{0, 255, 0, 255} : sample::Bytes{0, 0, red, 255})
                                          : (right ? sample::Bytes{255, 255, 255, 0} : sample::Bytes{255, 0, 0, 255});
            bgra.insert(bgra.end(), texel.begin(), texel.end());
        }
    return bgra;
}

struct Game {
    std::filesystem::path dir;
    std::filesystem::path img;
};

// quads.txd (the quarters) and many.txd (pictures enough to keep the
// workers busy while the test moves on), in the case's own folder. The
// archive's bytes are made once per process: each case writes its own copy.
Game makeGame()
{
    static const sample::Archive bytes = [] {
        std::vector<sample::Bytes> many;
        for (int i = 0; i < ManyTextures; ++i)
            many.push_back(sample::colour32Record("tex" + std::to_string(i), "", 128, 128,
                                                  sample::picture32(128, 128, "T" + std::to_string(i), true, i)));
        return sample::archive({{"many.txd", sample::dictionary(many)},
                                {"quads.txd", sample::dictionary({sample::colour32Record("quads", "", QuadsEdge,
                                                                                         QuadsEdge, quarters())})}});
    }();
    const std::filesystem::path folder = freshFolder("thumbnails");
    const Game game{folder / "gta3.dir", folder / "gta3.img"};
    writeWholeFile(game.dir, bytes.dir);
    writeWholeFile(game.img, bytes.img);
    return game;
}

// Handles events until done(), as long as a slow sanitized run may take.
bool waitFor(const std::function<bool()>& done) { return test::waitUntil(done, 20000); }

// The system calls the thread pools' threads are blocked in now (-1 for
// one that runs), from the kernel's view of this process's threads. A
// worker sleeps only between its tries of a busy lock; an idle one waits on
// a futex. So a test sees the wait itself, or the end of every job, rather
// than a picture that has not come after some time.
std::vector<long> workersBlockedIn()
{
    std::vector<long> calls;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Thread (pooled)")
            continue;
        std::ifstream syscall(task.path() / "syscall");
        long number = -1;
        syscall >> number; // "running" reads as none
        calls.push_back(number);
    }
    return calls;
}

// Whether the kernel shows threads' system calls at all (a sandbox may
// not): where it does not, the cases wait a fixed while instead.
bool threadCallsShown()
{
    static const bool shown = [] {
        std::ifstream own("/proc/thread-self/syscall");
        long number = -1;
        return bool(own >> number);
    }();
    return shown;
}

bool aWorkerSleeps()
{
    const std::vector<long> calls = workersBlockedIn();
    return std::count(calls.begin(), calls.end(), long(SYS_clock_nanosleep)) > 0;
}

// Every worker idle, three looks in a row (a job may wait on a futex for a
// moment too).
bool everyWorkerIdle()
{
    for (int look = 0; look < 3; ++look) {
        const std::vector<long> calls = workersBlockedIn();
        if (std::count(calls.begin(), calls.end(), long(SYS_futex)) != std::ssize(calls))
            return false;
        QTest::qWait(2);
    }
    return true;
}

uint32_t rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
    }
    void TearDown() override { test::expectCommandsLeftNoTrace(window); }

    void open(const std::filesystem::path& path)
    {
        dialogs.files.push_back(QString::fromStdString(path.string()));
        window.action("BtnOpen")->trigger();
    }
    void selectEntry(const std::string& name)
    {
        for (int row = 0; row < window.RxM().count(); ++row)
            if (window.RxM().text(row, window.RxM().fieldIndex("Name")) == name) {
                window.directoryGrid()->selectRow(row);
                return;
            }
        FAIL() << name;
    }
    TextureThumbnails& thumbnails() { return *window.textureThumbnails(); }
    bool allArrived()
    {
        // The strip asks for the rows it paints.
        window.textureGrid()->rowPictureStrip()->viewport()->repaint();
        return thumbnails().pending() == 0 && thumbnails().finished(0).has_value();
    }

    Game game = makeGame();
    test::ScriptedDialogs dialogs;
    MainWindow window;
};

TEST_F(Thumbnails, TheListComesFirstAndEachPictureIsTheTexturesOwn)
{
    window.action("ViewThumbnails")->trigger();
    ASSERT_TRUE(window.textureGrid()->rowPicturesShown());
    {
        // Another writer holds the file: the workers wait for it, the list
        // (read by the thread that holds the lock) does not.
        const EditLock writer(game.img);
        open(game.dir);
        selectEntry("quads.txd");
        ASSERT_EQ(window.QueryTXD().count(), 1);
        window.textureGrid()->rowPictureStrip()->viewport()->repaint();
        if (threadCallsShown())
            ASSERT_TRUE(waitFor([] { return aWorkerSleeps(); })) << "the worker waits for the writer";
        else
            QTest::qWait(100);
        QApplication::processEvents();
        EXPECT_EQ(thumbnails().pending(), 1) << "asked for as soon as its row is painted";
        EXPECT_FALSE(thumbnails().finished(0)) << "not made while the file is being written";
    }
    ASSERT_TRUE(waitFor([this] { return allArrived(); }));
    const QImage picture = *thumbnails().finished(0);
    ASSERT_EQ(picture.size(), QSize(TextureThumbnails::Edge, TextureThumbnails::Edge));
    EXPECT_EQ(rgb(picture, 8, 8), 0xff0000u);
    EXPECT_EQ(rgb(picture, 24, 8), 0x00ff00u);
    EXPECT_EQ(rgb(picture, 8, 24), 0x0000ffu);
    EXPECT_EQ(rgb(picture, 20, 20), 0xccccccu) << "the clear quarter over the checks";
    EXPECT_EQ(rgb(picture, 24, 20), 0x999999u);

    // The strip draws it in the row's place.
    RowPictureStrip* strip = window.textureGrid()->rowPictureStrip();
    QApplication::processEvents();
    const QImage drawn = strip->viewport()->grab().toImage();
    const QPoint corner((strip->width() - TextureThumbnails::Edge) / 2,
                        strip->sectionViewportPosition(0) + (strip->sectionSize(0) - TextureThumbnails::Edge) / 2);
    EXPECT_EQ(rgb(drawn, corner.x() + 8, corner.y() + 8), 0xff0000u);
    EXPECT_EQ(rgb(drawn, corner.x() + 24, corner.y() + 20), 0x999999u);

    // The file changed behind the list (another program's edit): the next
    // listing shows what it holds now, not the picture made before.
    const int32_t pixels = int32_t(window.QueryTXD().integer(0, TextureField::ImagePos)) + 4;
    std::vector<uint8_t> img = readWholeFile(game.img);
    const sample::Bytes darker = quarters(100);
    std::copy(darker.begin(), darker.end(), img.begin() + pixels);
    writeWholeFile(game.img, img);
    selectEntry("many.txd");
    selectEntry("quads.txd");
    ASSERT_TRUE(waitFor([this] { return allArrived(); }));
    EXPECT_EQ(rgb(*thumbnails().finished(0), 8, 8), 0x640000u);
}

TEST_F(Thumbnails, ListingsLeftWhilePicturesAreMadeAndTheirWindowClosedLeaveNothingBehind)
{
    window.action("ViewThumbnails")->trigger();
    open(game.dir);
    for (int round = 0; round < 3; ++round) {
        selectEntry("many.txd");
        window.textureGrid()->rowPictureStrip()->viewport()->repaint();
        EXPECT_GT(thumbnails().pending(), 0);
        selectEntry("quads.txd");
        EXPECT_EQ(thumbnails().pending(), 0) << "a new listing asks anew";
        EXPECT_FALSE(thumbnails().finished(0));
    }
    ASSERT_TRUE(waitFor([this] { return allArrived(); }));
    EXPECT_EQ(rgb(*thumbnails().finished(0), 8, 8), 0xff0000u) << "no picture of the other dictionary";
    // A late picture of many.txd must not land: once every job has ended,
    // what they sent the window is all in the queue.
    if (threadCallsShown())
        ASSERT_TRUE(waitFor([] { return everyWorkerIdle(); }));
    else
        QTest::qWait(200);
    QApplication::processEvents();
    EXPECT_EQ(rgb(*thumbnails().finished(0), 8, 8), 0xff0000u);

    // A second window closed with its pictures half made.
    auto other = std::make_unique<MainWindow>();
    other->show();
    QApplication::processEvents();
    other->action("ViewThumbnails")->setChecked(true);
    dialogs.files.push_back(QString::fromStdString(game.dir.string()));
    other->action("BtnOpen")->trigger();
    other->textureGrid()->rowPictureStrip()->viewport()->repaint();
    EXPECT_GT(other->textureThumbnails()->pending(), 0);
    // Its end waits for the jobs that run, so what they sent the window is
    // all in the queue: handling that once shows it lands nowhere.
    other.reset();
    QApplication::processEvents();
}

TEST_F(Thumbnails, TheChoiceIsRemembered)
{
    EXPECT_FALSE(window.textureGrid()->rowPicturesShown()) << "off until chosen";
    window.action("ViewThumbnails")->trigger();
    window.close();
    MainWindow again;
    EXPECT_TRUE(again.action("ViewThumbnails")->isChecked());
    EXPECT_TRUE(again.textureGrid()->rowPicturesShown());
}

void sendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

TEST_F(Thumbnails, AZoomedPictureLargerThanTheViewPansByDragKeysAndWheel)
{
    open(game.dir);
    selectEntry("quads.txd");
    ImageView* view = window.colourView();
    window.action("ViewActualSize")->trigger();
    EXPECT_TRUE(view->horizontalScrollBar()->isHidden()) << "64 pixels fit";
    for (int step = 0; step < 4; ++step)
        window.action("ViewZoomIn")->trigger();
    ASSERT_EQ(view->pictureRect().size(), QSize(1024, 1024));
    QScrollBar* across = view->horizontalScrollBar();
    QScrollBar* down = view->verticalScrollBar();
    ASSERT_FALSE(across->isHidden());
    ASSERT_FALSE(down->isHidden());
    EXPECT_NEAR(down->value(), down->maximum() / 2, 1) << "zoomed about the middle";
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);

    const QPoint from(100, 60);
    const int startAcross = across->value();
    const int startDown = down->value();
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(view, QEvent::MouseMove, from + QPoint(-40, -30), Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, from + QPoint(-40, -30), Qt::NoButton);
    EXPECT_EQ(across->value(), startAcross + 40) << "the picture follows the hand";
    EXPECT_EQ(down->value(), startDown + 30);
    EXPECT_EQ(view->pictureRect().topLeft(), QPoint(-across->value(), -down->value()));

    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(view, &right);
    EXPECT_GT(across->value(), startAcross + 40);

    // A larger window keeps the texel in the middle of the view there.
    auto middleTexel = [view] {
        return (QRectF(view->pictureArea()).center() - QPointF(view->pictureRect().topLeft())) / view->zoom();
    };
    const QPointF middle = middleTexel();
    window.resize(1200, 800);
    QApplication::processEvents();
    EXPECT_NEAR(middleTexel().x(), middle.x(), 1);
    EXPECT_NEAR(middleTexel().y(), middle.y(), 1);

    // The wheel keeps the texel under the mouse in its place (the picture
    // stays larger than the view both ways).
    const QPointF mouse(150, 50);
    const QRect before = view->pictureRect();
    const QPointF texel = (mouse - QPointF(before.topLeft())) / 16.0;
    QWheelEvent wheel(mouse, view->mapToGlobal(mouse), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    ASSERT_EQ(view->zoom(), 32);
    const QPointF after = QPointF(view->pictureRect().topLeft()) + texel * 32.0;
    EXPECT_NEAR(after.x(), mouse.x(), 1);
    EXPECT_NEAR(after.y(), mouse.y(), 1);
}

} // namespace
} // namespace tr
