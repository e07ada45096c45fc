// InfoUtils: loading, crash-safe committing and the accessors of the info
// store. The commit order and the load rules are explained in InfoUtils.h.
// Depends on engine_io (FileUtils, UserDefault), engine_base (Plist) and the
// game cipher (MD5, CommonUtils).
#include "game/progress/InfoUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "engine/base/Plist.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "game/progress/cipher/CommonUtilsCipher.h"
#include "game/progress/cipher/MD5.h"

namespace {

InfoUtils* gInstance = nullptr;
InfoUtils::CommitAbortHook gAbortHook;

// A user-store value no token can equal, to tell "absent" from "".
const char* const kAbsent = "\x01";

bool abortAt(InfoUtils::CommitStep step, const std::string& path) { return gAbortHook && gAbortHook(step, path); }

std::string sidePath(const std::string& path) { return path + ".new"; }

// False when the file is missing or cannot be read (not a regular file, a
// read error); such a file counts as missing.
bool readWhole(const std::string& path, std::string& out) { return engine::FileUtils::readFileAt(path, out); }

std::string digestOf(const std::string& bytes) { return MD5(bytes).toString(); }

void syncDirectoryOf(const std::string& path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Makes a side file that has served its write stop matching any token. Not
// waited for: should it not reach the disk, the side file still holds what
// the section file holds.
void spoilFirstByte(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const char spoiled = ' ';
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, &spoiled, 1, 0);
    ::close(fd);
}

// Temp files of atomic writes that a crash left behind ("<name>.tmp-XXXXXX").
void removeStaleTemps(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path file(path);
    const std::string mainPrefix = file.filename().string() + ".tmp-";
    const std::string sidePrefix = file.filename().string() + ".new.tmp-";
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(mainPrefix, 0) == 0 || name.rfind(sidePrefix, 0) == 0) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

engine::ValueMap parseOrEmpty(const std::string& bytes) {
    engine::ValueMap map;
    if (!engine::parsePlist(bytes, map)) map.clear();
    return map;
}

}  // namespace

void InfoUtils::setCommitAbortHook(CommitAbortHook hook) { gAbortHook = std::move(hook); }

InfoUtils* InfoUtils::getInstance() {
    if (gInstance == nullptr) gInstance = new InfoUtils();
    return gInstance;
}

void InfoUtils::destroyInstance() {
    if (gInstance != nullptr) gInstance->settle();
    delete gInstance;
    gInstance = nullptr;
}

InfoUtils::Info& InfoUtils::getInfo(const char* name) {
    const std::string section = name ? name : "";
    auto found = infos_.find(section);
    if (found != infos_.end()) return found->second;

    Info info;
    info.tokenKey = "ProverbInfo" + section;
    info.path = engine::FileUtils::getInstance()->getWritablePath() + info.tokenKey + ".plist";
    const std::string side = sidePath(info.path);
    const std::string token = engine::UserDefault::getInstance()->getStringForKey(info.tokenKey.c_str(), "");
    removeStaleTemps(info.path);

    std::string mainBytes;
    std::string sideBytes;
    const bool hasMain = readWhole(info.path, mainBytes);
    const bool hasSide = readWhole(side, sideBytes);
    std::error_code ec;
    if (hasMain && digestOf(mainBytes) == token) {
        // The side file stays: the next write rewrites it in place. It still
        // matches when a process stopped between its step 3 and settle().
        info.values = parseOrEmpty(mainBytes);
        info.mainUnsynced = true;
        info.sideCurrent = hasSide && digestOf(sideBytes) == token;
    } else if (hasSide && !token.empty() && digestOf(sideBytes) == token) {
        // A write stopped after its token was stored: finish its last step.
        // Until the rename succeeds the side file is the only copy.
        info.values = parseOrEmpty(sideBytes);
        info.sideRewritable = ::rename(side.c_str(), info.path.c_str()) == 0;
        if (info.sideRewritable) syncDirectoryOf(info.path);
    } else {
        // No file, or an edited, damaged or foreign one: the section starts
        // empty. Such a file is set aside rather than lost to the next write,
        // so that what it held can still be looked at.
        if (hasSide) std::filesystem::remove(side, ec);
        if (hasMain && !mainBytes.empty()) {
            const std::string aside = info.path + ".bad";
            if (::rename(info.path.c_str(), aside.c_str()) == 0) {
                std::fprintf(stderr, "proverb: %s does not match its check; that progress starts afresh (the file is kept as %s)\n",
                             info.path.c_str(), aside.c_str());
            }
        }
    }
    return infos_.emplace(section, std::move(info)).first->second;
}

engine::Value InfoUtils::valueForKey(const char* name, const char* key) {
    const Info& info = getInfo(name);
    auto it = info.values.find(key ? key : "");
    return it == info.values.end() ? engine::Value() : it->second;
}

std::string InfoUtils::stringForKey(const char* name, const char* key) {
    const engine::Value value = valueForKey(name, key);
    if (value.isNull()) return std::string();
    const std::string text = value.asString();
    if (text.empty()) return std::string();
    return CommonUtilsCipher::decrypt(text.c_str());
}

bool InfoUtils::setValueForKey(const char* name, const char* key, const engine::Value& value) {
    std::vector<std::pair<std::string, engine::Value>> changes;
    changes.emplace_back(key ? key : "", value);
    return apply(getInfo(name), std::move(changes));
}

bool InfoUtils::setValueForKey(const char* name, const char* key, engine::Value&& value) {
    std::vector<std::pair<std::string, engine::Value>> changes;
    changes.emplace_back(key ? key : "", std::move(value));
    return apply(getInfo(name), std::move(changes));
}

bool InfoUtils::setStringForKey(const char* name, const char* key, const char* text) {
    return setValueForKey(name, key, engine::Value(CommonUtilsCipher::encrypt(text)));
}

bool InfoUtils::commit(Batch&& batch) {
    if (batch.changes_.empty()) return true;
    return apply(getInfo(batch.section_.c_str()), std::move(batch.changes_));
}

bool InfoUtils::apply(Info& info, std::vector<std::pair<std::string, engine::Value>>&& changes) {
    // What the changed keys hold now (nullopt: absent), in the order set, so
    // that a key set twice in one batch gets its first previous value back.
    std::vector<std::pair<std::string, std::optional<engine::Value>>> previous;
    previous.reserve(changes.size());
    for (auto& [key, value] : changes) {
        auto it = info.values.find(key);
        if (it == info.values.end()) {
            previous.emplace_back(key, std::nullopt);
            info.values.emplace(key, std::move(value));
        } else {
            previous.emplace_back(key, std::move(it->second));
            it->second = std::move(value);
        }
    }
    if (commit(info)) return true;
    if (!tokenStored_) {
        for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
            if (it->second) {
                info.values[it->first] = std::move(*it->second);
            } else {
                info.values.erase(it->first);
            }
        }
    }
    return false;
}

void InfoUtils::Batch::setValue(const std::string& key, engine::Value value) {
    for (auto& change : changes_) {
        if (change.first == key) {
            change.second = std::move(value);
            return;
        }
    }
    changes_.emplace_back(key, std::move(value));
}

void InfoUtils::Batch::setString(const std::string& key, const std::string& text) {
    setValue(key, engine::Value(CommonUtilsCipher::encrypt(text.c_str())));
}

engine::Value InfoUtils::Batch::value(const std::string& key) const {
    for (const auto& change : changes_) {
        if (change.first == key) return change.second;
    }
    return InfoUtils::getInstance()->valueForKey(section_.c_str(), key.c_str());
}

std::string InfoUtils::Batch::string(const std::string& key) const {
    const engine::Value stored = value(key);
    if (stored.isNull()) return std::string();
    const std::string text = stored.asString();
    if (text.empty()) return std::string();
    return CommonUtilsCipher::decrypt(text.c_str());
}

std::string InfoUtils::getInfoToken(std::string path) {
    std::string bytes;
    readWhole(path, bytes);
    return digestOf(bytes);
}

bool InfoUtils::commit(Info& info) {
    tokenStored_ = false;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string bytes = engine::writePlist(info.values);
    const std::string side = sidePath(info.path);

    // 0. The side file may be rewritten in place only once the section file
    //    holds the committed content on the disk.
    if (info.mainUnsynced) {
        info.mainUnsynced = false;
        if (!files->syncFile(info.path)) info.sideRewritable = false;
    }

    // 1. The new content, complete, under the side name. The digest is taken
    //    while the disk takes the bytes, and the wait for them is the last
    //    thing before the token is published (below), so that it overlaps
    //    the user store's own write.
    std::string token;
    const auto digest = [&] { token = digestOf(bytes); };
    using Rewrite = engine::FileUtils::Rewrite;
    bool sideCreated = false;
    const Rewrite inPlace =
        info.sideRewritable ? files->overwriteFile(bytes, side, false, digest, &sideCreated) : Rewrite::NotRegular;
    if (inPlace == Rewrite::Failed) return false;
    // The atomic write waits for the disk itself.
    if (inPlace == Rewrite::NotRegular && !files->writeStringToFile(bytes, side, digest)) return false;
    if (abortAt(CommitStep::SideFileWritten, info.path)) return false;
    const auto sideOnDisk = [&] { return inPlace == Rewrite::NotRegular || files->syncFile(side, sideCreated); };

    // 2. The token of the new content, published once the side file is on
    //    the disk. Until the flush succeeds the token on disk still names
    //    the section file, which is untouched.
    engine::UserDefault* store = engine::UserDefault::getInstance();
    const std::string previous = store->getStringForKey(info.tokenKey.c_str(), kAbsent);
    store->setStringForKey(info.tokenKey.c_str(), token);
    if (!store->flush(sideOnDisk)) {
        if (previous == kAbsent) {
            store->deleteValueForKey(info.tokenKey.c_str());
        } else {
            store->setStringForKey(info.tokenKey.c_str(), previous);
        }
        return false;
    }
    // From here on a reload finds the new content (step 3 or the loader's
    // recovery from the side file), so memory keeps it whatever follows, and
    // the side file is the only copy until step 3 is through.
    tokenStored_ = true;
    info.sideRewritable = false;
    if (abortAt(CommitStep::TokenFlushed, info.path)) return false;

    // 3. The section file. A failure here leaves the side file, which matches
    //    the token, for the loader: the write has succeeded either way. The
    //    bytes need not reach the disk before the caller goes on; the next
    //    write (or settle()) waits for them.
    info.sideCurrent = true;
    if (files->overwriteFile(bytes, info.path, false) == Rewrite::Written) {
        info.sideRewritable = true;
        if (engine::FileUtils::rewritesInPlace()) {
            info.mainUnsynced = true;
        } else {
            // The section file is in place for good already: the side file
            // has served and goes (a removal is seen by the page's storage,
            // where a spoiled byte would not be).
            files->removeFile(side);
            info.sideCurrent = false;
        }
    }
    return true;
}

void InfoUtils::settle() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    for (auto& [name, info] : infos_) {
        if (info.mainUnsynced) {
            info.mainUnsynced = false;
            if (!files->syncFile(info.path)) info.sideRewritable = false;
        }
        // Only a side file that is not the only copy may be spoiled.
        if (info.sideCurrent && info.sideRewritable) {
            spoilFirstByte(sidePath(info.path));
            info.sideCurrent = false;
        }
    }
}
