// UserDefault: the persistent user store of bool and string values.
// Values live in memory; set* and delete mark the store dirty and flush()
// writes the whole store atomically as a plist "UserDefault.xml" in the
// writable directory. Loaded lazily on first use. Leaves out: other value
// kinds, automatic flushing. Depends on FileUtils and Plist.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Value.h"

namespace engine {

class UserDefault {
public:
    static constexpr const char* kFileName = "UserDefault.xml";

    static UserDefault* getInstance();
    // Flushes unsaved changes, then frees the instance.
    static void destroyInstance();
    // Drops the instance without flushing, so the next getInstance() reads
    // the file again from the (possibly new) writable path.
    static void resetForTests();
    // While the hook returns true, flush() fails before anything is written.
    // nullptr removes the hook. (FileUtils' write fault hook also applies.)
    static void setFlushFaultHook(std::function<bool()> hook);

    // A value stored under another kind converts through Value's rules
    // (the string "true" reads as true, a bool reads as "true").
    bool getBoolForKey(const char* key, bool defaultValue = false);
    void setBoolForKey(const char* key, bool value);
    std::string getStringForKey(const char* key, const std::string& defaultValue = "");
    void setStringForKey(const char* key, const std::string& value);
    void deleteValueForKey(const char* key);

    // Writes the store when it changed since the last good flush. True when
    // the file on disk holds the store afterwards; a failed flush stays dirty.
    bool flush();
    // The same; `beforeReplace` runs once the new file is on the disk under
    // its temporary name, and the store's file is replaced only if it returns
    // true. With nothing to write it runs alone and its answer is the flush's.
    bool flush(const std::function<bool()>& beforeReplace);
    bool isDirty() const { return dirty_; }
    // The file this store reads and writes.
    std::string getFilePath() const;

private:
    UserDefault();
    void load();

    ValueMap values_;
    std::string path_;
    bool dirty_ = false;
};

}  // namespace engine
