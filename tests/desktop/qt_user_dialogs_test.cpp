// The dialogs the programs really show, driven while they are open: the
// folder chooser, the folder the dialogs open in, the picture preview pane
// and the icons of the message boxes.
#include "desktop/qt_user_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace tr {
namespace {

// A fresh empty folder of this test case.
QString scratch(const char* name)
{
    // The folder is emptied on each call, so every test needs a name of its own: under a shared
    // TR_TEST_TMP an equal name would delete the other's files.
    const char* tmp = std::getenv("TR_TEST_TMP");
    const std::filesystem::path folder =
        (tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path() / "desktop-tests") / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return QString::fromStdString(folder.string());
}

// Runs step on the modal dialog once it is open.
template <class Dialog>
void whenOpen(std::function<void(Dialog&)> step)
{
    // Has to be called before the call that opens the dialog, because that call blocks. The zero
    // timer only fires once events are handled again, which is then inside the dialog's own modal
    // loop. The step is copied into the timer's lambda since this function has returned by then;
    // what the step itself captures by reference stays alive, as the test is still waiting in the
    // blocking call.
    QTimer::singleShot(0, [step] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        step(*dialog);
    });
}

// Types the name and presses the dialog's accept button, as a user does.
void typeAndAccept(QFileDialog& dialog, const QString& text)
{
    // The object names are those of Qt's own widget dialog, so this finds nothing in a native one.
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // Set at once: typed key by key, the completer's popup takes the keys.
    name->setText(text);
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* accept = nullptr;
    // The button is picked by role, not by its text, which differs between opening, saving and
    // choosing a folder.
    for (QAbstractButton* b : buttons->buttons())
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            accept = static_cast<QPushButton*>(b);
    ASSERT_NE(accept, nullptr);
    // A click on a disabled button does nothing and the modal loop would go on forever, so the
    // dialog is rejected instead and the test ends with the failure noted.
    EXPECT_TRUE(accept->isEnabled()) << text.toStdString();
    if (accept->isEnabled())
        accept->click();
    else
        dialog.reject();
}

TEST(QtUserDialogs, FolderChooserShowsFoldersAndTakesOneThatDoesNotExist)
{
    QtUserDialogs dialogs;
    const QString base = scratch("chooser");
    // Two levels are missing below the base, so accepting the path can't depend on its parent
    // being there.
    const QString wanted = base + "/new/deeper";
    whenOpen<FolderChooser>([&](FolderChooser& chooser) {
        EXPECT_EQ(chooser.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(chooser.testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(chooser.directory().absolutePath(), base);
        typeAndAccept(chooser, wanted);
    });
    EXPECT_EQ(dialogs.chooseFolder(nullptr, "Select folder", base), wanted);
    EXPECT_FALSE(QFileInfo::exists(wanted)) << "the caller asks before creating it";
}

TEST(QtUserDialogs, DialogsOpenInTheFolderLastUsed)
{
    QtUserDialogs dialogs;
    const QString first = scratch("last-first");
    const QString second = scratch("last-second");
    FileRequest request;
    request.title = "Save";
    // A bare name carries no folder; the absolute path typed below is what sets the folder to be
    // remembered.
    request.proposedPath = "name.tga";
    whenOpen<QFileDialog>([&](QFileDialog& dialog) { typeAndAccept(dialog, first + "/name.tga"); });
    EXPECT_EQ(dialogs.saveFile(nullptr, request), first + "/name.tga");

    // The next file dialog and the folder chooser start where that file went.
    whenOpen<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath(), first);
        dialog.reject();
    });
    // Rejecting gives an empty answer and must leave the remembered folder alone: the chooser
    // opened next still starts in the first one.
    EXPECT_FALSE(dialogs.openFile(nullptr, FileRequest{}));
    whenOpen<FolderChooser>([&](FolderChooser& chooser) {
        EXPECT_EQ(chooser.directory().absolutePath(), first);
        typeAndAccept(chooser, second);
    });
    // The empty start folder makes the chooser fall back to the last one used. Afterwards the
    // chosen folder itself is remembered, where a saved file leaves the folder that holds it.
    EXPECT_EQ(dialogs.chooseFolder(nullptr, "Select folder", QString()), second);
    EXPECT_EQ(dialogs.lastFolder(), second);
}

TEST(QtUserDialogs, PictureDialogShowsAThumbnailOfTheFileUnderTheCursor)
{
    const QString folder = scratch("preview");
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(folder + "/wide.png"));
    // The suffix promises a picture but the content is plain text, so QImage stays null and the
    // preview function below throws.
    QFile broken(folder + "/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    QtUserDialogs dialogs;
    FileRequest request;
    request.title = "Open";
    request.proposedPath = folder + "/wide.png";
    request.picturePreview = [](const QString& path) {
        QImage picture(path);
        if (picture.isNull())
            throw std::runtime_error("Cannot read the picture");
        return picture;
    };
    whenOpen<QFileDialog>([&](QFileDialog& dialog) {
        auto* pane = dialog.findChild<PicturePreviewPane*>("picturePreview");
        ASSERT_NE(pane, nullptr);
        // The order matters: the good picture comes first, so the broken one has to clear a
        // thumbnail that is already there. The 4:1 picture keeps its shape, 400 x 100 becoming 160
        // x 40, while the caption gives the size of the original. The text of the exception
        // becomes the caption for the broken file, and a folder has none.
        pane->showFile(folder + "/wide.png");
        EXPECT_EQ(pane->thumbnail().size(), QSize(PicturePreviewPane::ThumbnailSize, 40));
        EXPECT_EQ(pane->caption(), "400 x 100");
        pane->showFile(folder + "/broken.png");
        EXPECT_TRUE(pane->thumbnail().isNull());
        EXPECT_EQ(pane->caption(), "Cannot read the picture");
        pane->showFile(folder);
        EXPECT_EQ(pane->caption(), "");
        dialog.reject();
    });
    EXPECT_FALSE(dialogs.openFile(nullptr, request));
}

TEST(QtUserDialogs, MessageBoxesCarryTheProgramTitleAndTheirIcon)
{
    setApplicationTitle("Program Title");
    QtUserDialogs dialogs;
    // Each case pairs a blocking call with the icon its box must show and the button that ends it.
    struct Case {
        std::function<void()> ask;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton answer;
    };
    const std::vector<Case> cases = {
        {[&] { dialogs.message(nullptr, "notice"); }, QMessageBox::NoIcon, QMessageBox::Ok},
        {[&] { dialogs.error(nullptr, "error"); }, QMessageBox::Critical, QMessageBox::Ok},
        {[&] { EXPECT_TRUE(dialogs.confirm(nullptr, "question")); }, QMessageBox::Question, QMessageBox::Yes},
    };
    for (const Case& c : cases) {
        // Queued ahead of the ask below, which returns only after the click; for the question, the
        // click on Yes is also what makes confirm return true.
        whenOpen<QMessageBox>([&](QMessageBox& box) {
            EXPECT_EQ(box.icon(), c.icon) << box.text().toStdString();
            EXPECT_EQ(box.windowTitle(), "Program Title");
            box.button(c.answer)->click();
        });
        c.ask();
    }
    // The title outlives this test, so it is cleared for those that follow in the same process.
    setApplicationTitle(QString());
}

} // namespace
} // namespace tr
