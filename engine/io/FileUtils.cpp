// FileUtils: search-path lookup, whole-file reads, the writable directory and
// the atomic write (temp file, fsync, rename, directory fsync).
// New files are created with mode 0600: everything written here is the
// player's own data. Leaves out: Windows paths, archives.
// Depends on POSIX (open, fsync, rename, mkstemp) and engine_base (Plist).
#include "engine/io/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "engine/base/Plist.h"

namespace engine {

namespace {

FileUtils* gInstance = nullptr;

std::mutex gHookMutex;
FileUtils::WriteFaultHook gWriteFaultHook;
FileUtils::WriteCommittedHook gWriteCommittedHook;

bool faultAt(FileUtils::WriteStep step, const std::string& path) {
    FileUtils::WriteFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gWriteFaultHook;
    }
    return hook && hook(step, path);
}

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string parentDirectory(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool readWhole(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const unsigned char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// `dir` against the current directory when it is relative.
std::string absoluteDirectory(const std::string& dir) {
    if (dir.empty() || isAbsolute(dir)) return dir;
    std::string cwd;
    char buf[4096];
    if (::getcwd(buf, sizeof buf) != nullptr) cwd = buf;
    if (cwd.empty()) return dir;
    std::string rest = dir;
    while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
    if (rest == ".") rest.clear();
    return withSlash(cwd) + rest;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_dir) {
        return found->pw_dir;
    }
    return ".";
}

void notifyCommitted(const std::string& fullPath) {
    FileUtils::WriteCommittedHook committed;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        committed = gWriteCommittedHook;
    }
    if (committed) committed(fullPath);
}

void syncDirectoryOf(const std::string& fullPath) {
    int dirFd = ::open(parentDirectory(fullPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Opens a regular file for writing without following a link and without
// blocking on a FIFO; `created` tells whether this call made it. -1 with
// `notRegular` set when something else is in the way.
int openRegularForWrite(const std::string& fullPath, bool& created, bool& notRegular, off_t& size) {
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(fullPath.c_str(), flags | O_CREAT | O_EXCL, 0600);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(fullPath.c_str(), flags);
    notRegular = fd < 0 && (errno == ELOOP || errno == EISDIR || errno == ENXIO);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        notRegular = true;
        ::close(fd);
        return -1;
    }
    size = info.st_size;
    return fd;
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    if (gInstance == nullptr) gInstance = new FileUtils();
    return gInstance;
}

void FileUtils::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

void FileUtils::setWriteFaultHook(WriteFaultHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gWriteFaultHook = std::move(hook);
}

void FileUtils::setWriteCommittedHook(WriteCommittedHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gWriteCommittedHook = std::move(hook);
}

FileUtils::FileUtils() : root_("./") {}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_ = paths;
    purgeCachedEntries();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), path);
    } else {
        searchPaths_.push_back(path);
    }
    purgeCachedEntries();
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& folders) {
    resolutions_ = folders;
    purgeCachedEntries();
}

void FileUtils::addSearchResolutionsOrder(const std::string& folder, bool front) {
    if (front) {
        resolutions_.insert(resolutions_.begin(), folder);
    } else {
        resolutions_.push_back(folder);
    }
    purgeCachedEntries();
}

void FileUtils::setDefaultResourceRoot(const std::string& dir) {
    root_ = withSlash(dir.empty() ? std::string("./") : dir);
    purgeCachedEntries();
}

void FileUtils::purgeCachedEntries() {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    fullPathCache_.clear();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return std::string();
    if (isAbsolute(filename)) return isRegularFile(filename) ? filename : std::string();
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        auto it = fullPathCache_.find(filename);
        if (it != fullPathCache_.end()) return it->second;
    }
    std::vector<std::string> bases;
    if (searchPaths_.empty()) {
        bases.push_back(root_);
    } else {
        for (const std::string& path : searchPaths_) {
            bases.push_back(withSlash(isAbsolute(path) ? path : root_ + path));
        }
    }
    for (const std::string& base : bases) {
        for (const std::string& folder : resolutions_) {
            if (folder.empty()) continue;
            std::string candidate = base + withSlash(folder) + filename;
            if (isRegularFile(candidate)) {
                std::lock_guard<std::mutex> lock(cacheMutex_);
                fullPathCache_[filename] = candidate;
                return candidate;
            }
        }
        std::string candidate = base + filename;
        if (isRegularFile(candidate)) {
            std::lock_guard<std::mutex> lock(cacheMutex_);
            fullPathCache_[filename] = candidate;
            return candidate;
        }
    }
    // Misses are not cached: files in the writable directory appear later.
    return std::string();
}

bool FileUtils::isFileExist(const std::string& filename) const { return !fullPathForFilename(filename).empty(); }

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    if (dirPath.empty()) return false;
    std::string path = isAbsolute(dirPath) ? dirPath : root_ + dirPath;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    std::string out;
    if (path.empty() || !readWhole(path, out)) return std::string();
    return out;
}

bool FileUtils::readFileAt(const std::string& path, std::string& out) {
    if (path.empty()) {
        out.clear();
        return false;
    }
    return readWhole(path, out);
}

void FileUtils::removeStaleTempFiles(const std::string& fullPath) {
    const std::string dir = parentDirectory(fullPath);
    const size_t slash = fullPath.find_last_of('/');
    const std::string prefix = (slash == std::string::npos ? fullPath : fullPath.substr(slash + 1)) + ".tmp-";
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string name = entry->d_name;
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            ::unlink((withSlash(dir) + name).c_str());
        }
    }
    ::closedir(handle);
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& filename) const {
    std::string bytes = getStringFromFile(filename);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::string FileUtils::getWritablePath() const {
    std::string dir;
    if (!writablePath_.empty()) {
        dir = writablePath_;
    } else if (const char* data = std::getenv("PROVERB_DATA_DIR"); data != nullptr && data[0] != '\0') {
        dir = withSlash(absoluteDirectory(data));
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        // The XDG rules ignore a relative XDG_DATA_HOME.
        dir = withSlash(xdg) + "proverb/";
    } else {
        dir = withSlash(absoluteDirectory(homeDirectory())) + ".local/share/proverb/";
    }
    createDirectory(dir);
    return dir;
}

void FileUtils::setWritablePath(const std::string& dir) {
    writablePath_ = dir.empty() ? std::string() : withSlash(absoluteDirectory(dir));
    if (!writablePath_.empty()) createDirectory(writablePath_);
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath) const {
    return writeBytesToFile(data.data(), data.size(), fullPath);
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath,
                                  const std::function<void()>& whileSyncing) const {
    return writeAtomically(data.data(), data.size(), fullPath, whileSyncing);
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath,
                                  const std::function<void()>& whileSyncing,
                                  const std::function<bool()>& beforeRename) const {
    return writeAtomically(data.data(), data.size(), fullPath, whileSyncing, beforeRename);
}

bool FileUtils::writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const {
    return writeBytesToFile(data.data(), data.size(), fullPath);
}

bool FileUtils::writeBytesToFile(const void* data, size_t len, const std::string& fullPath) const {
    return writeAtomically(data, len, fullPath, nullptr);
}

bool FileUtils::writeAtomically(const void* data, size_t len, const std::string& fullPath,
                                const std::function<void()>& whileSyncing,
                                const std::function<bool()>& beforeRename) const {
    if (fullPath.empty() || fullPath.back() == '/' || (data == nullptr && len > 0)) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);

    if (faultAt(WriteStep::Open, fullPath)) return false;
    std::string temp = fullPath + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    if (faultAt(WriteStep::Write, fullPath)) {
        // A crash mid-write: half the bytes reach the temp file, which stays.
        writeAll(fd, bytes, len / 2);
        ::close(fd);
        return false;
    }
    if (!writeAll(fd, bytes, len)) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }

    if (faultAt(WriteStep::Flush, fullPath)) {
        ::close(fd);
        return false;
    }
    if (whileSyncing) {
#ifdef __linux__
        // Starts the write-back without waiting; fsync below waits for it.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        whileSyncing();
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        return false;
    }

    if ((beforeRename && !beforeRename()) || faultAt(WriteStep::Rename, fullPath) ||
        ::rename(temp.c_str(), fullPath.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }

    // Makes the rename itself durable. Some file systems refuse to sync a
    // directory; the new content is in place either way.
    syncDirectoryOf(fullPath);
    notifyCommitted(fullPath);
    return true;
}

bool FileUtils::rewritesInPlace() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return true;
#endif
}

FileUtils::Rewrite FileUtils::overwriteFile(const std::string& data, const std::string& fullPath, bool sync,
                                            const std::function<void()>& whileSyncing, bool* madeFile) const {
    if (madeFile) *madeFile = false;
    if (fullPath.empty() || fullPath.back() == '/') return Rewrite::Failed;
#ifdef __EMSCRIPTEN__
    // The browser build stores a save file in the call that renames it into
    // place, so there a rewrite is an atomic write: slower, never torn.
    (void)sync;
    return writeAtomically(data.data(), data.size(), fullPath, whileSyncing) ? Rewrite::Written : Rewrite::Failed;
#endif
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (faultAt(WriteStep::Open, fullPath)) return Rewrite::Failed;
    bool created = false;
    bool notRegular = false;
    off_t oldSize = 0;
    int fd = openRegularForWrite(fullPath, created, notRegular, oldSize);
    if (fd < 0) return notRegular ? Rewrite::NotRegular : Rewrite::Failed;
    if (madeFile) *madeFile = created;

    // Everything after the first byte, then the first byte: a rewrite that
    // stops part-way keeps the old first byte.
    const size_t size = data.size();
    const bool tailSeek = size > 1 && ::lseek(fd, 1, SEEK_SET) == 1;
    if (faultAt(WriteStep::Write, fullPath)) {
        if (tailSeek) writeAll(fd, bytes + 1, size / 2 - 1);
        ::close(fd);
        return Rewrite::Failed;
    }
    const bool written = (size <= 1 || (tailSeek && writeAll(fd, bytes + 1, size - 1))) &&
                         (static_cast<off_t>(size) == oldSize || ::ftruncate(fd, static_cast<off_t>(size)) == 0) &&
                         (size == 0 || (::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes, 1)));
    if (!written) {
        ::close(fd);
        return Rewrite::Failed;
    }
    if (faultAt(WriteStep::Flush, fullPath)) {
        ::close(fd);
        return Rewrite::Failed;
    }
#ifdef __linux__
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (whileSyncing) whileSyncing();
    if (sync && ::fdatasync(fd) != 0) {
        ::close(fd);
        return Rewrite::Failed;
    }
    if (::close(fd) != 0) return Rewrite::Failed;
    if (sync && created) syncDirectoryOf(fullPath);
    notifyCommitted(fullPath);
    return Rewrite::Written;
}

bool FileUtils::syncFile(const std::string& fullPath, bool withDirectory) const {
    if (faultAt(WriteStep::Flush, fullPath)) return false;
    int fd = ::open(fullPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (ok && withDirectory) syncDirectoryOf(fullPath);
    return ok;
}

bool FileUtils::removeFile(const std::string& fullPath) const {
    if (fullPath.empty()) return false;
    if (::unlink(fullPath.c_str()) != 0) return false;
    std::lock_guard<std::mutex> lock(cacheMutex_);
    for (auto it = fullPathCache_.begin(); it != fullPathCache_.end();) {
        it = it->second == fullPath ? fullPathCache_.erase(it) : std::next(it);
    }
    return true;
}

bool FileUtils::createDirectory(const std::string& dirPath) const {
    if (dirPath.empty()) return false;
    std::string path = dirPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Creates each missing level from the top down.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const {
    ValueMap map;
    std::string text = getStringFromFile(filename);
    if (text.empty() || !parsePlist(text, map)) return ValueMap();
    return map;
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename) const {
    ValueVector vector;
    std::string text = getStringFromFile(filename);
    if (text.empty() || !parsePlistVector(text, vector)) return ValueVector();
    return vector;
}

bool FileUtils::writeValueMapToFile(const ValueMap& map, const std::string& fullPath) const {
    return writeStringToFile(writePlist(map), fullPath);
}

}  // namespace engine
