// FileUtils: finding asset files through search paths and resolution
// folders, whole-file reads, the writable directory and atomic writes.
// Leaves out: archives, asynchronous reads, file watching.
// A relative search path resolves against the default resource root; a name
// is looked up as <searchPath>/<resolutionFolder>/<name> for every search path
// (in order) and every resolution folder (in order, then the path itself).
// Depends on POSIX file calls and engine_base (Plist).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Value.h"

namespace engine {

class FileUtils {
public:
    // The steps of an atomic write, for fault injection in tests.
    enum class WriteStep { Open, Write, Flush, Rename };
    // Returning true at a step makes the write stop there as a crash or a
    // failing disk would: after Open/Write/Flush the temporary file may be
    // left behind; at Rename the target keeps its old content. The write then
    // returns false. `path` is the target's full path.
    using WriteFaultHook = std::function<bool(WriteStep step, const std::string& path)>;

    static FileUtils* getInstance();
    static void destroyInstance();

    // nullptr removes the hook. Process-wide (shared by every instance).
    static void setWriteFaultHook(WriteFaultHook hook);
    // Called with the target's full path after each atomic write or
    // in-place rewrite that succeeded (the browser build persists its file system from here).
    // nullptr removes it. Process-wide.
    using WriteCommittedHook = std::function<void(const std::string& path)>;
    static void setWriteCommittedHook(WriteCommittedHook hook);

    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    // Sub-folders tried inside each search path, e.g. {"fhd", "hd"}.
    void setSearchResolutionsOrder(const std::vector<std::string>& folders);
    void addSearchResolutionsOrder(const std::string& folder, bool front = false);
    const std::vector<std::string>& getSearchResolutionsOrder() const { return resolutions_; }
    // Relative search paths resolve against this directory (default: the
    // current directory). An empty search list still searches the root itself.
    void setDefaultResourceRoot(const std::string& dir);
    const std::string& getDefaultResourceRoot() const { return root_; }

    // Full path of an existing regular file, or "" when not found. Absolute
    // names pass through when they exist. Results are cached until the search
    // paths, resolutions or root change.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& dirPath) const;

    // Empty on failure (missing, unreadable, a directory).
    std::string getStringFromFile(const std::string& filename) const;
    // Reads the regular file at exactly `path` (never through the search
    // paths). False, with `out` empty, when it is missing, not a regular
    // file (a directory) or a read fails.
    static bool readFileAt(const std::string& path, std::string& out);
    // Removes the files "<name>.tmp-*" that atomic writes of `fullPath` left
    // behind when they were stopped (by a crash) before their rename.
    static void removeStaleTempFiles(const std::string& fullPath);
    std::vector<unsigned char> getDataFromFile(const std::string& filename) const;

    // Absolute, ends with "/". Default: $PROVERB_DATA_DIR if set, else
    // $XDG_DATA_HOME/proverb/, else ~/.local/share/proverb/; created on demand.
    // A relative directory (set or from the environment) is taken against
    // the current directory, so the writable files never resolve against
    // the resource root.
    std::string getWritablePath() const;
    // Overrides the default (made absolute, a trailing "/" added); created on
    // demand.
    void setWritablePath(const std::string& dir);

    // Atomic replace: temp file in the same directory, fflush + fsync, rename
    // over the target, fsync the directory. On failure the old file is intact
    // and false is returned. The target's directory must exist.
    bool writeStringToFile(const std::string& data, const std::string& fullPath) const;
    bool writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const;
    bool writeBytesToFile(const void* data, size_t len, const std::string& fullPath) const;
    // The same; `whileSyncing` runs once the bytes are handed to the system
    // and their write-back has been started, before the wait for the disk,
    // so work the caller needs anyway overlaps that wait. It does not run
    // when the write fails before that point.
    bool writeStringToFile(const std::string& data, const std::string& fullPath,
                           const std::function<void()>& whileSyncing) const;
    // The same; `beforeRename` runs once the new bytes are on the disk under
    // the temporary name, and the target is replaced only if it returns true
    // (else the temporary file is removed and false returned). A store whose
    // file names another file uses it to wait for that one last.
    bool writeStringToFile(const std::string& data, const std::string& fullPath,
                           const std::function<void()>& whileSyncing, const std::function<bool()>& beforeRename) const;

    // Rewrites the regular file at `fullPath` in place (created when
    // missing): no temporary file, no rename, so it is cheap but not atomic.
    // A crash or a failure part-way can leave the file torn, and callers must
    // hold another copy of what it held (as the info store's side file
    // does). With `sync`, the bytes and, for a new file, its directory entry
    // are on the disk when it answers Written; without, their write-back has
    // only been started. `whileSyncing` runs as for writeStringToFile.
    // A symbolic link, a directory, a FIFO or any other special file in
    // the way is left untouched (NotRegular). Fault steps Open, Write and
    // Flush apply (Failed). The first byte is written last, so a rewrite
    // that stops part-way (fault step Write: after half the bytes) keeps
    // the old first byte. In the browser build it is an atomic write (the
    // page's storage takes a file when it is renamed into place).
    enum class Rewrite { Written, NotRegular, Failed };
    // False where overwriteFile is an atomic write (the browser build): a
    // file it rewrote is then in place for good when it returns.
    static bool rewritesInPlace();
    // `created`, when given, tells whether the file was made by this call.
    Rewrite overwriteFile(const std::string& data, const std::string& fullPath, bool sync,
                          const std::function<void()>& whileSyncing = nullptr, bool* created = nullptr) const;
    // Waits until the regular file's data is on the disk, and with
    // `withDirectory` its directory entry too (for a file just created).
    // False when it cannot be opened or synced (fault step Flush applies).
    bool syncFile(const std::string& fullPath, bool withDirectory = false) const;

    bool removeFile(const std::string& fullPath) const;
    // Creates every missing level; true when the directory exists afterwards.
    bool createDirectory(const std::string& dirPath) const;

    // Empty map when the file is missing or not a plist dict.
    ValueMap getValueMapFromFile(const std::string& filename) const;
    ValueVector getValueVectorFromFile(const std::string& filename) const;
    bool writeValueMapToFile(const ValueMap& map, const std::string& fullPath) const;

    // Every cached lookup is dropped (after files appear or vanish).
    void purgeCachedEntries();

private:
    FileUtils();
    bool writeAtomically(const void* data, size_t len, const std::string& fullPath,
                         const std::function<void()>& whileSyncing,
                         const std::function<bool()>& beforeRename = nullptr) const;

    std::vector<std::string> searchPaths_;
    std::vector<std::string> resolutions_;
    std::string root_;
    std::string writablePath_;
    mutable std::mutex cacheMutex_;
    mutable std::map<std::string, std::string> fullPathCache_;
};

}  // namespace engine
