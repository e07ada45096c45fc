// InfoUtils: the game's persistent, tamper-evident key/value store.
//
// Values are grouped in sections. Section S lives in the writable directory as
// the XML property list "ProverbInfo" + S + ".plist"; its token, the MD5 (32
// lower-case hex digits) of that file's exact bytes, is kept in the engine's
// user store under "ProverbInfo" + S. A section whose file does not match its
// token loads empty, so a file edited by hand resets rather than changes; the
// rejected file is kept as <file> + ".bad" (the latest one only).
// String values go through the game cipher (CommonUtils::encrypt/decrypt).
//
// Crash safety. The file and its token live in two stores that cannot be
// updated together, so a write commits in an order where every intermediate
// state on disk still loads as the old or the new content:
//   1. write the new bytes under the side name <file> + ".new";
//   2. put the MD5 of the new bytes in the user store and flush it, where
//      the user store's new file replaces the old one only once the side
//      file is on the disk;
//   3. rewrite the section file with the same bytes.
// Loading accepts the section file when it matches the token; otherwise a
// side file that matches the token (a crash between 2 and the end of 3) is
// used and renamed over the section file. Anything else is the old content
// (the token still names the old file) or an edited file (nothing matches:
// empty).
// Both files are rewritten in place, which costs a fraction of a temp file
// and a rename with their directory syncs: a torn side file is never named
// by the token, and a torn section file is recovered from the side file.
// So the side file is rewritten in place only while the section file holds
// the committed content on the disk: step 3 does not wait for the disk, the
// next write does, before its step 1. When the side file is the only copy
// (after a recovery whose rename failed, or a step 3 that failed), or
// something other than a regular file is in its place, step 1 writes it
// atomically instead (temp file, fsync, rename).
// settle() (on going to the background, before exiting, and in
// destroyInstance) waits for the section files and spoils the first byte of
// their side files, so that between runs the token names only the section
// file, and an edit of it empties the section rather than being undone from
// the side file.
// A write that fails before step 2 leaves file and token untouched; a failing
// flush in step 2 restores the old token in memory, so a later flush by
// anyone cannot publish a token whose file never arrived. Files written by
// the plain scheme (file, then token) load unchanged.
//
// A reported failure changes nothing: when a write fails before its token is
// stored, the keys it set go back in memory to what the files hold, so a
// later write of the section cannot publish them. Once the token is stored
// the new content survives a reload (step 3 is only the loader's shortcut),
// so it is kept and the write succeeds; step 3 therefore does not wait for
// the disk. One player action that sets several keys uses a Batch, so all of
// them are committed in one write or none is.
// Files are read with the engine's POSIX reader; a section file that cannot
// be read (a directory in its place, a read error) counts as missing.
//
// Leaves out: reloading a section after its first load, migration of keys.
// Main thread only. Depends on engine_io (FileUtils, UserDefault), engine_base
// (Value, Plist) and the game cipher (MD5, CommonUtils).
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Value.h"

class InfoUtils {
public:
    // The changes of one player action to one section, committed together by
    // commit(): all of them are stored, or (on a reported failure) none is.
    // Reads through the batch see its own changes first, so the steps of an
    // action can build on each other before anything is written.
    class Batch {
    public:
        explicit Batch(const char* section) : section_(section ? section : "") {}
        const std::string& section() const { return section_; }
        bool empty() const { return changes_.empty(); }
        void setValue(const std::string& key, engine::Value value);
        // The cipher text of `text` ("" stays "").
        void setString(const std::string& key, const std::string& text);
        // This batch's value for `key`, else the stored one (null when absent).
        engine::Value value(const std::string& key) const;
        // The decrypted string, as InfoUtils::stringForKey.
        std::string string(const std::string& key) const;

    private:
        friend class InfoUtils;
        std::string section_;
        std::vector<std::pair<std::string, engine::Value>> changes_;
    };

    struct Info {
        std::string path;       // writable directory + tokenKey + ".plist"
        std::string tokenKey;   // "ProverbInfo" + section name
        engine::ValueMap values;
        // The side file may be rewritten in place: the section file holds
        // the committed content (on the disk once `mainUnsynced` is cleared).
        bool sideRewritable = true;
        // The section file may not be on the disk yet: step 3 rewrote it, or
        // it was loaded from a process that may have stopped right after.
        bool mainUnsynced = false;
        // The side file holds the committed content (until settle()).
        bool sideCurrent = false;
    };

    // The points of a write after which a simulated crash can stop it.
    enum class CommitStep { SideFileWritten, TokenFlushed };
    // Returning true at a step makes the write return false right there,
    // doing nothing further (no cleanup, no restore), as a crash would.
    // nullptr removes the hook. For tests.
    using CommitAbortHook = std::function<bool(CommitStep step, const std::string& path)>;
    static void setCommitAbortHook(CommitAbortHook hook);

    static InfoUtils* getInstance();
    // Settles, then frees the store and every loaded section; the next
    // getInstance() loads sections from disk again.
    static void destroyInstance();
    // Waits until the section files the last writes rewrote are on the disk,
    // then retires their side files (see above). Cheap when nothing waits.
    void settle();

    // Loads the section on first use, then answers the cached record.
    Info& getInfo(const char* name);
    // A copy of the stored value; the null value when absent.
    engine::Value valueForKey(const char* name, const char* key);
    // The decrypted string; "" when absent, empty or not a cipher text.
    std::string stringForKey(const char* name, const char* key);
    // Stores in memory, rewrites the section file and its token. True when
    // the new content is durable; false when it is not, and then memory holds
    // the old value again.
    bool setValueForKey(const char* name, const char* key, const engine::Value& value);
    // The same, taking the value over (large lists are not copied).
    bool setValueForKey(const char* name, const char* key, engine::Value&& value);
    // setValueForKey with the cipher text of `text` ("" stays "").
    bool setStringForKey(const char* name, const char* key, const char* text);
    // Every change of the batch in one write, under the rules of
    // setValueForKey. An empty batch writes nothing and succeeds.
    bool commit(Batch&& batch);

    // MD5 hex of the file's bytes; an unreadable file digests as empty input.
    std::string getInfoToken(std::string path);

private:
    InfoUtils() = default;
    // Applies the changes in memory, writes, and on failure puts back what
    // the changed keys held before.
    bool apply(Info& info, std::vector<std::pair<std::string, engine::Value>>&& changes);
    bool commit(Info& info);

    std::unordered_map<std::string, Info> infos_;
    // Whether the last commit() got as far as storing its token.
    bool tokenStored_ = false;
};
