// Where a generated module goes and how it gets there: the checks on a
// requested file name, and a write that either replaces the file whole or
// leaves the old one as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <string>
#include <string_view>

#include "base/formatted_text.h"
#include "tolvane/error.h"

namespace tolvane {

// A requested file name that can be joined to the output directory: not
// empty, relative, without "." or ".." components and without control
// characters (NUL, line breaks and the rest of C0, DEL, C1). The error names it.
Result<> check_requested_file_name(std::string_view name);

// The path made absolute, with its links and ".." resolved as far as it
// exists: two paths of one file compare equal.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// Creates `dir` and its missing ancestors; the error names `dir`.
Result<> create_output_directory(const std::filesystem::path& dir);
// Creates the output directory (which may be, or lie below, a symbolic
// link), then each directory of the relative path `relative` below it, one
// at a time; a symbolic link among those is refused, the error naming it.
// Returns the output directory joined with `relative`.
Result<std::filesystem::path> create_directories_below(const std::filesystem::path& output_directory,
                                                       const std::filesystem::path& relative);

// Brings the file at `path` to hold exactly the bytes handed to `write`, one
// piece after another, without holding them all. While the pieces match the
// existing file nothing is written; at the first difference (or when the old
// file is longer) the matched part is copied from the old file into a new
// file beside it (".«name».«pid».«n».tmp", «name» cut to 32 bytes between
// characters, so that it fits whatever the target's name; it takes the old
// file's permissions), and the rest follows there. `finish` renames that
// file over `path`; an unchanged file is left untouched, its modification
// time too. A replacement that is not finished (an error, a failed
// generation) removes its new file and leaves the old file whole, and so
// does every signal whose default action ends the process once
// remove_temporary_files_on_signals() is in force. Opening first removes the
// temporary files that writes of `path` by processes that no longer exist
// left beside it. Anything but a regular file at `path` is refused before it
// is opened. Every error names `path`.

class FileReplacement {
  public:
    static Result<FileReplacement> open(std::filesystem::path path);
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    ~FileReplacement();

    Result<> write(std::string_view piece);
    Result<> finish();

  private:
    explicit FileReplacement(std::filesystem::path path) : path_(std::move(path)) {}
    // Starts the new file with the part of the old one that matched.
    Result<> diverge();

    std::filesystem::path path_;
    int folder_ = -1;          // the folder of path_, in which every call names files
    std::string name_;         // path_'s last component
    int old_fd_ = -1;          // the existing file while it still matches
    uint64_t old_size_ = 0;
    std::optional<mode_t> old_mode_;  // the existing file's permissions, which the new file keeps
    uint64_t matched_ = 0;     // bytes of the old file equal to what was written
    int new_fd_ = -1;          // the new file once the text differs
    std::string temporary_;    // its name in folder_
    int slot_ = -1;  // the signal handler's slot of temporary_
    std::string scratch_;
};

// Brings the file at `path` to hold exactly the flattened `text`. An existing
// file with that content is left untouched (its modification time too).
// Otherwise the text goes to a new file beside it, which is renamed over
// `path` only once it is complete; on failure it is removed and the old file
// stays whole. Anything but a regular file at `path` (a directory, a FIFO, a
// device) is refused before it is opened. Every error names `path`.
Result<> replace_file(const std::filesystem::path& path, const FormattedText& text);
// The same for bytes held in memory.
Result<> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Where a generation run puts its files: one file at a time is opened,
// handed its bytes in pieces and finished. DiskOutput writes them as
// FileReplacement does; a test or the fuzz target may keep them in memory.
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    // A module at `output_directory` / `below` (the requested file's
    // directories, then the module's file name).
    virtual Result<> open_module(const std::filesystem::path& output_directory, const std::filesystem::path& below) = 0;
    // Any other file (the raw request) at `path`.
    virtual Result<> open_file(const std::filesystem::path& path) = 0;
    // Makes the output directory, before any module is opened (the raw
    // request, written first, may go there).
    virtual Result<> make_output_directory(const std::filesystem::path&) { return {}; }
    virtual Result<> write(std::string_view piece) = 0;
    virtual Result<> finish() = 0;
};

// Files on disk: the directories below the output directory are created
// without following links (create_directories_below), then the file is
// replaced whole or left untouched (FileReplacement).
class DiskOutput final : public OutputSink {
  public:
    Result<> open_module(const std::filesystem::path& output_directory, const std::filesystem::path& below) override;
    Result<> open_file(const std::filesystem::path& path) override;
    Result<> make_output_directory(const std::filesystem::path& output_directory) override;
    Result<> write(std::string_view piece) override;
    Result<> finish() override;

  private:
    std::optional<FileReplacement> file_;
};

}  // namespace tolvane
