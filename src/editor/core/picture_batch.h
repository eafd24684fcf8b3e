#pragma once
// Writing many texture pictures at once ("Export all textures", a whole
// archive's --export-all): the pictures are decoded, encoded and written
// to temporary files on worker threads, as many as the machine has unless
// told otherwise, while the calling thread names the finished files in the
// order given. So the files, their bytes, every message and the progress
// come out exactly as with one thread, only sooner; and a window's
// progress, told on the calling thread, can stop the batch after any file.
#include "editor/core/export_commands.h"
#include "io/replacing_file.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tr {

// One file of a batch: a texture and the file its picture goes to.
struct PictureJob {
    TextureEntry texture;
    std::filesystem::path target;
};

// The worker threads of a batch: asked when not 0, else as many as the
// machine runs at once (at least one).
unsigned batchThreads(unsigned asked = 0);

// Writes each job's picture once (a StagedFile: no sync per file), named
// after targets has claimed it (never a game file, never twice), leftovers
// of a killed run in each folder removed once before. progress is told after
// each file; returning false stops there. A job whose picture cannot be
// made or written goes to failed with the reason and the batch goes on;
// without failed the first such error is raised (the files before it
// stay). Returns the files written.
using FailedJob = std::function<void(const PictureJob& job, const std::string& reason)>;
size_t writePictureBatch(const std::filesystem::path& dataFile, const std::vector<PictureJob>& jobs,
                         PictureFormat format, ExportTargets& targets, unsigned threads,
                         const ProgressStep& progress = {}, const FailedJob& failed = {});

} // namespace tr
