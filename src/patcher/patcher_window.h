#pragma once
// The patcher's one window (object name "TForm1"): a button that chooses a
// mod and applies it, one that chooses a mod and undoes its last run
// (undoMod), a button that ends the program, the log and the progress bar.
// Beside them the game folder (chosen with "Game folder...", remembered;
// until one is chosen a run searches from the mod's own folder) and the
// mods applied to it ("Applied mods", from the journals), with "Check..."
// (what a mod would do, in the Check dialog, whose "Apply" applies it),
// "Uninstall" (the selected mod, also
// one under later mods that left its textures alone) and "Uninstall all".
// The run itself is Patcher::applyMod; the window asks through
// userDialogs(), shows what the run reports and runs each command inside
// runCommand, which shows an error the run does not expect.
#include "patcher/patch_reporter.h"
#include "patcher/patch_run.h"

#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tr {

class PatcherWindow : public QWidget, private PatchReporter {
    Q_OBJECT
public:
    explicit PatcherWindow(QWidget* parent = nullptr);

    static constexpr const char* Caption = "Mirvante Modsplicer 0.2b";
    static constexpr int ClientWidth = 351; // as drawn; wider where the captions need it
    static constexpr int ClientHeight = 226;
    static constexpr const char* ModFilter = "GTA3 Mod Files (*.GTA3_Mod)";
    static constexpr const char* ModSuffix = "GTA3_Mod";

    // "Seled mod and start patching" (the design's Button1Click): choose a
    // mod, apply it.
    void startRun();
    // "Exit" (the design's Button2Click): close the window, which ends the
    // program.
    void exitProgram();
    // "Undo last mod": choose a mod, take back its newest edit on each of
    // its targets, log what was restored.
    void undoLastModClick();

    // The run for a mod already chosen (the dialog's answer, or the file
    // the program was started with).
    void applyChosen(const std::filesystem::path& mod);
    // The same run, started once the events now waiting are handled: the
    // window is drawn first, and a drop has ended before the run begins.
    void applyLater(const std::filesystem::path& mod);

    // "Game folder...": choose the folder runs search their targets from.
    void chooseGameFolder();
    // "Check...": choose a mod, show what a run of it would do in the Check
    // dialog, write nothing; its lines stay in the log. The dialog's
    // "Apply" runs the mod as applyChosen does.
    void checkModClick();
    // "Uninstall": take back the mod selected in "Applied mods".
    void uninstallSelected();
    // "Uninstall all": take back every mod applied to the game, once confirmed.
    void uninstallAll();
    // Reads the applied mods of the game folder into the list again.
    void refreshApplied();
    // Where runs search from: the game folder chosen, else the mod's folder.
    std::filesystem::path searchFolderFor(const std::filesystem::path& mod) const;
    // The game as the window sees it: the folder chosen, else the folder of
    // the mod applied last (nothing before either).
    std::optional<std::filesystem::path> gameFolder() const;

    Patcher& patcher() { return patcher_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* exitButton() const { return exit_; }
    QPushButton* undoButton() const { return undo_; }
    // "Let textures change size": the runs' --allow-resize, off until the
    // user turns it on, and then remembered.
    QCheckBox* resizeBox() const { return resize_; }
    QPlainTextEdit* log() const { return log_; }
    QPushButton* gameFolderButton() const { return gameFolderButton_; }
    QLabel* gameFolderLabel() const { return gameFolderLabel_; }
    QListWidget* appliedList() const { return applied_; }
    QPushButton* checkButton() const { return check_; }
    QPushButton* uninstallButton() const { return uninstall_; }
    QPushButton* uninstallAllButton() const { return uninstallAll_; }
    QProgressBar* progressBar() const { return progress_; }

protected:
    // A ".GTA3_Mod" dropped on the window is applied as if chosen in the
    // open dialog. Closing remembers where the window stood.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void logLine(const std::string& line) override;
    void appendToLastLine(const std::string& text) override;
    void setProgressRange(int maximum) override;
    void setProgressPosition(int position) override;

    Patcher patcher_;
    QPushButton* start_ = nullptr;
    QPushButton* exit_ = nullptr;
    QPushButton* undo_ = nullptr;
    QCheckBox* resize_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* gameFolderButton_ = nullptr;
    QLabel* gameFolderLabel_ = nullptr;
    QListWidget* applied_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* uninstall_ = nullptr;
    QPushButton* uninstallAll_ = nullptr;
    std::vector<std::string> appliedLabels_; // by row of the list
};

} // namespace tr
