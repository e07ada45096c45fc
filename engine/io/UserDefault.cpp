// UserDefault: an in-memory ValueMap persisted as a plist in the writable
// directory through FileUtils' atomic write. A file that does not parse is
// treated as an empty store and replaced on the next flush; temp files of
// writes a crash stopped are removed when the store loads.
// Leaves out: change notifications, other value kinds.
// Depends on FileUtils and Plist.
#include "engine/io/UserDefault.h"

#include <utility>

#include "engine/base/Plist.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {

UserDefault* gInstance = nullptr;
std::function<bool()> gFlushFaultHook;

}  // namespace

UserDefault* UserDefault::getInstance() {
    if (gInstance == nullptr) {
        gInstance = new UserDefault();
        gInstance->load();
    }
    return gInstance;
}

void UserDefault::destroyInstance() {
    // Unsaved values are written rather than lost.
    if (gInstance != nullptr && gInstance->dirty_) gInstance->flush();
    delete gInstance;
    gInstance = nullptr;
}

void UserDefault::resetForTests() {
    delete gInstance;
    gInstance = nullptr;
}

void UserDefault::setFlushFaultHook(std::function<bool()> hook) { gFlushFaultHook = std::move(hook); }

UserDefault::UserDefault() = default;

void UserDefault::load() {
    // The store's own file, by its path: never looked up through the
    // resource search paths, where a file of the same name could answer.
    path_ = FileUtils::getInstance()->getWritablePath() + kFileName;
    FileUtils::removeStaleTempFiles(path_);
    values_.clear();
    std::string text;
    if (FileUtils::readFileAt(path_, text) && !text.empty() && !parsePlist(text, values_)) values_.clear();
    dirty_ = false;
}

std::string UserDefault::getFilePath() const { return path_; }

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
    if (key == nullptr) return defaultValue;
    auto it = values_.find(key);
    return it == values_.end() || it->second.isNull() ? defaultValue : it->second.asBool();
}

void UserDefault::setBoolForKey(const char* key, bool value) {
    if (key == nullptr) return;
    Value& slot = values_[key];
    if (slot.getType() == Value::Type::Boolean && slot.asBool() == value) return;
    slot = Value(value);
    dirty_ = true;
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    if (key == nullptr) return defaultValue;
    auto it = values_.find(key);
    return it == values_.end() || it->second.isNull() ? defaultValue : it->second.asString();
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
    if (key == nullptr) return;
    Value& slot = values_[key];
    if (slot.getType() == Value::Type::String && slot.asString() == value) return;
    slot = Value(value);
    dirty_ = true;
}

void UserDefault::deleteValueForKey(const char* key) {
    if (key == nullptr) return;
    if (values_.erase(key) > 0) dirty_ = true;
}

bool UserDefault::flush() { return flush(nullptr); }

bool UserDefault::flush(const std::function<bool()>& beforeReplace) {
    if (gFlushFaultHook && gFlushFaultHook()) return false;
    if (!dirty_) return !beforeReplace || beforeReplace();
    FileUtils* files = FileUtils::getInstance();
    if (!files->writeStringToFile(writePlist(values_), path_, nullptr, beforeReplace)) return false;
    dirty_ = false;
    return true;
}

}  // namespace engine
