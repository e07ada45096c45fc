// FileUtils: lookup through search paths and resolution folders, whole-file
// reads, the writable directory's defaults, and the atomic write under a
// fault at every step.
#include "engine/io/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "TempDir.h"

namespace engine {
namespace {

using test::countEntries;
using test::readFile;
using test::TempDir;
using test::writeFile;

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
    }
    void TearDown() override {
        FileUtils::setWriteFaultHook(nullptr);
        FileUtils::setWriteCommittedHook(nullptr);
        FileUtils::destroyInstance();
    }

    TempDir dir;
    FileUtils* files = nullptr;
};

struct Lookup {
    const char* name;
    const char* expected;   // relative to the resource root; "" for not found
};

class SearchPathTest : public FileUtilsTest, public ::testing::WithParamInterface<Lookup> {
protected:
    void SetUp() override {
        FileUtilsTest::SetUp();
        for (const char* file : {"res/a/hd/x.png", "res/a/x.png", "res/b/fhd/x.png", "res/b/fhd/y.png", "res/b/hd/y.png",
                                 "res/b/z.txt", "res/a/sub/w.txt", "res/b/fhd/only2x.png", "res/top.txt",
                                 "res/a/hd/sub/r.txt"}) {
            writeFile(dir / file, file);
        }
        std::filesystem::create_directories(dir / "res/a/folder.png");
        files->setDefaultResourceRoot(dir / "res");
        files->setSearchPaths({"a", "b"});
        files->setSearchResolutionsOrder({"fhd", "hd"});
    }
};

TEST_P(SearchPathTest, FindsTheFirstMatchInOrder) {
    const Lookup& l = GetParam();
    const std::string expected = l.expected[0] ? dir / "res/" + l.expected : "";
    EXPECT_EQ(files->fullPathForFilename(l.name), expected);
    EXPECT_EQ(files->isFileExist(l.name), !expected.empty());
    if (!expected.empty()) {
        EXPECT_EQ(files->getStringFromFile(l.name), std::string("res/") + l.expected);
    }
}

// Search paths are the outer loop, resolution folders the inner one.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchPathTest,
    ::testing::Values(Lookup{"x.png", "a/hd/x.png"},        // a's hd beats b's fhd
                      Lookup{"y.png", "b/fhd/y.png"},       // fhd beats hd
                      Lookup{"only2x.png", "b/fhd/only2x.png"},
                      Lookup{"z.txt", "b/z.txt"},           // the path itself after its folders
                      Lookup{"sub/w.txt", "a/sub/w.txt"},
                      Lookup{"sub/r.txt", "a/hd/sub/r.txt"},
                      Lookup{"top.txt", ""},                // the root is not searched when paths are set
                      Lookup{"folder.png", ""},             // directories are not files
                      Lookup{"missing.png", ""},
                      Lookup{"", ""}));

TEST_F(SearchPathTest, AbsoluteNamesPassThroughWhenTheyExist) {
    writeFile(dir / "elsewhere/abs.txt", "abs");
    EXPECT_EQ(files->fullPathForFilename(dir / "elsewhere/abs.txt"), dir / "elsewhere/abs.txt");
    EXPECT_EQ(files->getStringFromFile(dir / "elsewhere/abs.txt"), "abs");
    EXPECT_EQ(files->fullPathForFilename(dir / "elsewhere/none.txt"), "");
}

TEST_F(SearchPathTest, ChangingPathsTakesEffectDespiteTheCache) {
    EXPECT_EQ(files->fullPathForFilename("x.png"), dir / "res/a/hd/x.png");
    files->addSearchPath("b", true);
    EXPECT_EQ(files->fullPathForFilename("x.png"), dir / "res/b/fhd/x.png");
    files->setSearchResolutionsOrder({});
    EXPECT_EQ(files->fullPathForFilename("x.png"), dir / "res/a/x.png");
    files->setSearchPaths({dir / "res/b"});   // absolute search path
    EXPECT_EQ(files->fullPathForFilename("z.txt"), dir / "res/b/z.txt");
    files->setSearchPaths({});
    EXPECT_EQ(files->fullPathForFilename("top.txt"), dir / "res/top.txt");
}

TEST_F(SearchPathTest, AFileThatAppearsLaterIsFound) {
    EXPECT_FALSE(files->isFileExist("late.txt"));
    writeFile(dir / "res/b/late.txt", "late");
    EXPECT_EQ(files->getStringFromFile("late.txt"), "late");
}

TEST_F(FileUtilsTest, ReadsBinaryWholeAndFailsEmpty) {
    const std::string bytes("\x00\xff\x10\x00zz", 6);
    writeFile(dir / "bin.dat", bytes);
    const auto data = files->getDataFromFile(dir / "bin.dat");
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_TRUE(files->getDataFromFile(dir / "nope.dat").empty());
    EXPECT_EQ(files->getStringFromFile(dir.path()), "");
    EXPECT_EQ(files->getStringFromFile(""), "");
}

// Environment variables are restored after each use.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(FileUtilsTest, WritablePathFollowsOverrideThenEnvironment) {
    {
        ScopedEnv data("PROVERB_DATA_DIR", (dir / "data").c_str());
        EXPECT_EQ(files->getWritablePath(), dir / "data/");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
    }
    {
        ScopedEnv data("PROVERB_DATA_DIR", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
        EXPECT_EQ(files->getWritablePath(), dir / "xdg/proverb/");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg/proverb"));
    }
    {
        ScopedEnv data("PROVERB_DATA_DIR", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", (dir / "home").c_str());
        EXPECT_EQ(files->getWritablePath(), dir / "home/.local/share/proverb/");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "home/.local/share/proverb"));
    }
    files->setWritablePath(dir / "player2");
    EXPECT_EQ(files->getWritablePath(), dir / "player2/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "player2"));
}

// A relative writable directory is taken against the current directory,
// whatever the resource root, so it names the same folder for every reader.
TEST_F(FileUtilsTest, RelativeWritablePathsBecomeAbsolute) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    files->setDefaultResourceRoot(dir / "assets");
    struct Case { const char* given; bool fromEnvironment; std::string expected; };
    const Case cases[] = {
        {"rel", false, dir / "rel/"},
        {"./rel2/", false, dir / "rel2/"},
        {"a/b", false, dir / "a/b/"},
        {"envrel", true, dir / "envrel/"},
        {"./envrel2", true, dir / "envrel2/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        files->setWritablePath("");
        ScopedEnv data("PROVERB_DATA_DIR", c.fromEnvironment ? c.given : nullptr);
        if (!c.fromEnvironment) files->setWritablePath(c.given);
        EXPECT_EQ(files->getWritablePath(), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }
    std::filesystem::current_path(cwd);
}

// The caller's work during the disk wait runs once per good write, after
// the bytes are out, and not at all when the write stops before that.
TEST_F(FileUtilsTest, WorkWhileSyncingRunsOnceTheBytesAreOut) {
    const std::string target = dir / "side.plist";
    int runs = 0;
    std::string seen;
    ASSERT_TRUE(files->writeStringToFile("new bytes", target, [&] {
        ++runs;
        seen = readFile(target);   // not in place yet: the old name is untouched
    }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(readFile(target), "new bytes");
    for (FileUtils::WriteStep step : {FileUtils::WriteStep::Open, FileUtils::WriteStep::Write, FileUtils::WriteStep::Flush}) {
        FileUtils::setWriteFaultHook([step](FileUtils::WriteStep at, const std::string&) { return at == step; });
        runs = 0;
        EXPECT_FALSE(files->writeStringToFile("other", target, [&] { ++runs; }));
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(readFile(target), "new bytes");
    }
    FileUtils::setWriteFaultHook(nullptr);
}

// The replace waits for its caller's say: refused, the old file stays and no
// temporary file is left; granted, only after the new bytes were flushed.
TEST_F(FileUtilsTest, ReplaceWaitsForBeforeRename) {
    const std::string target = dir / "store.xml";
    ASSERT_TRUE(files->writeStringToFile("old", target));
    std::vector<FileUtils::WriteStep> steps;
    FileUtils::setWriteFaultHook([&](FileUtils::WriteStep step, const std::string&) {
        steps.push_back(step);
        return false;
    });
    EXPECT_FALSE(files->writeStringToFile("new", target, nullptr, [&] {
        EXPECT_EQ(steps.back(), FileUtils::WriteStep::Flush);
        EXPECT_EQ(readFile(target), "old");
        return false;
    }));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(countEntries(dir.path()), 1u);
    EXPECT_TRUE(files->writeStringToFile("new", target, nullptr, [] { return true; }));
    EXPECT_EQ(readFile(target), "new");
}

// The in-place rewrite: exact bytes whether the file grows, shrinks or is new;
// what is not a regular file is left alone; a fault leaves what it says.
TEST_F(FileUtilsTest, OverwriteFileRewritesRegularFilesInPlace) {
    using Rewrite = FileUtils::Rewrite;
    const std::string target = dir / "section.plist";
    std::vector<std::string> committed;
    FileUtils::setWriteCommittedHook([&](const std::string& path) { committed.push_back(path); });
    for (const std::string& bytes : {std::string("first, new file"), std::string(5000, 'x'), std::string("short")}) {
        for (bool sync : {true, false}) {
            EXPECT_EQ(files->overwriteFile(bytes, target, sync), Rewrite::Written);
            EXPECT_EQ(readFile(target), bytes);
        }
    }
    EXPECT_EQ(committed.size(), 6u);
    EXPECT_EQ(countEntries(dir.path()), 1u);   // no temporary file, ever

    writeFile(dir / "elsewhere", "keep");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
    std::filesystem::create_directories(dir / "adir");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const char* name : {"link", "adir", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files->overwriteFile("new", dir / name, true), Rewrite::NotRegular);
    }
    EXPECT_EQ(readFile(dir / "elsewhere"), "keep");

    // "tornbytes" over "short": Open touches nothing, Write stops after half
    // the bytes (the first byte comes last, so it is still the old one),
    // Flush after all of them (not waited for).
    struct Fault { FileUtils::WriteStep step; const char* left; };
    for (const Fault& fault : {Fault{FileUtils::WriteStep::Open, "short"}, Fault{FileUtils::WriteStep::Write, "sornt"},
                               Fault{FileUtils::WriteStep::Flush, "tornbytes"}}) {
        ASSERT_EQ(files->overwriteFile("short", target, true), Rewrite::Written);
        FileUtils::setWriteFaultHook([&](FileUtils::WriteStep at, const std::string&) { return at == fault.step; });
        EXPECT_EQ(files->overwriteFile("tornbytes", target, true), Rewrite::Failed);
        FileUtils::setWriteFaultHook(nullptr);
        EXPECT_EQ(readFile(target), fault.left);
    }
    EXPECT_TRUE(files->syncFile(target));
    EXPECT_FALSE(files->syncFile(dir / "missing"));
    EXPECT_FALSE(files->syncFile(dir / "fifo"));
}

// The reader by exact path: regular files only, never the search paths.
TEST_F(FileUtilsTest, ReadFileAtReadsExactlyThatPath) {
    writeFile(dir / "res/name.txt", "in the search path");
    files->setDefaultResourceRoot(dir.path());
    files->setSearchPaths({"res"});
    std::string out = "stale";
    EXPECT_FALSE(FileUtils::readFileAt("name.txt", out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(FileUtils::readFileAt(dir / "res/name.txt", out));
    EXPECT_EQ(out, "in the search path");
    std::filesystem::create_directories(dir / "adir");
    out = "stale";
    EXPECT_FALSE(FileUtils::readFileAt(dir / "adir", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(FileUtils::readFileAt(dir / "missing", out));
    EXPECT_FALSE(FileUtils::readFileAt("", out));
}

TEST_F(FileUtilsTest, GoodWriteReplacesAndLeavesNoTempFile) {
    const std::string target = dir / "save.plist";
    ASSERT_TRUE(files->writeStringToFile("old", target));
    ASSERT_TRUE(files->writeDataToFile({'n', 'e', 'w', 0, 'x'}, target));
    EXPECT_EQ(readFile(target), std::string("new\0x", 5));
    EXPECT_EQ(countEntries(dir.path()), 1u);
    ASSERT_TRUE(files->writeStringToFile("", target));
    EXPECT_EQ(readFile(target), "");
}

class WriteFaultTest : public FileUtilsTest, public ::testing::WithParamInterface<FileUtils::WriteStep> {};

TEST_P(WriteFaultTest, KeepsTheOldContentAndReportsFailure) {
    const std::string target = dir / "ProverbInfoBase.plist";
    ASSERT_TRUE(files->writeStringToFile("old content", target));
    std::vector<FileUtils::WriteStep> steps;
    const FileUtils::WriteStep failing = GetParam();
    FileUtils::setWriteFaultHook([&](FileUtils::WriteStep step, const std::string& path) {
        EXPECT_EQ(path, target);
        steps.push_back(step);
        return step == failing;
    });
    EXPECT_FALSE(files->writeStringToFile(std::string(10000, 'n'), target));
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(steps.back(), failing);   // nothing ran after the failing step
    if (failing == FileUtils::WriteStep::Rename || failing == FileUtils::WriteStep::Open) {
        EXPECT_EQ(countEntries(dir.path()), 1u);
    }

    FileUtils::setWriteFaultHook(nullptr);
    EXPECT_TRUE(files->writeStringToFile("new content", target));
    EXPECT_EQ(readFile(target), "new content");
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteFaultTest,
                         ::testing::Values(FileUtils::WriteStep::Open, FileUtils::WriteStep::Write,
                                           FileUtils::WriteStep::Flush, FileUtils::WriteStep::Rename));

// The committed-write hook (the browser build persists from it) hears each
// write that reached its target, in order, and none that failed at any step.
TEST_F(FileUtilsTest, CommittedHookHearsOnlyWritesThatLanded) {
    const std::string a = dir / "UserDefault.xml";
    const std::string b = dir / "ProverbInfoBase.plist";
    std::vector<std::string> committed;
    FileUtils::setWriteCommittedHook([&](const std::string& path) {
        committed.push_back(path);
        EXPECT_EQ(readFile(path).empty(), false);  // already in place when heard
    });
    ASSERT_TRUE(files->writeStringToFile("one", a));
    ASSERT_TRUE(files->writeDataToFile({'t', 'w', 'o'}, b));
    for (FileUtils::WriteStep failing : {FileUtils::WriteStep::Open, FileUtils::WriteStep::Write,
                                         FileUtils::WriteStep::Flush, FileUtils::WriteStep::Rename}) {
        FileUtils::setWriteFaultHook([failing](FileUtils::WriteStep step, const std::string&) { return step == failing; });
        EXPECT_FALSE(files->writeStringToFile("lost", a));
    }
    FileUtils::setWriteFaultHook(nullptr);
    EXPECT_FALSE(files->writeStringToFile("nowhere", a + "/under-a-file"));  // a real failure
    EXPECT_EQ(committed, (std::vector<std::string>{a, b}));
    FileUtils::setWriteCommittedHook(nullptr);
    ASSERT_TRUE(files->writeStringToFile("three", a));
    EXPECT_EQ(committed.size(), 2u);
}

TEST_F(FileUtilsTest, HookSeesEveryStepInOrder) {
    std::vector<FileUtils::WriteStep> steps;
    FileUtils::setWriteFaultHook([&](FileUtils::WriteStep step, const std::string&) {
        steps.push_back(step);
        return false;
    });
    EXPECT_TRUE(files->writeStringToFile("x", dir / "f"));
    EXPECT_EQ(steps, (std::vector<FileUtils::WriteStep>{FileUtils::WriteStep::Open, FileUtils::WriteStep::Write,
                                                         FileUtils::WriteStep::Flush, FileUtils::WriteStep::Rename}));
}

TEST_F(FileUtilsTest, RealFailuresLeaveNothingBehind) {
    EXPECT_FALSE(files->writeStringToFile("x", dir / "no/such/dir/f"));
    std::filesystem::create_directories(dir / "isdir");
    EXPECT_FALSE(files->writeStringToFile("x", dir / "isdir"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "isdir"));
    EXPECT_FALSE(files->writeStringToFile("x", ""));
    EXPECT_FALSE(files->writeStringToFile("x", dir.path()));
    EXPECT_EQ(countEntries(dir.path()), 1u);
}

TEST_F(FileUtilsTest, DirectoriesAndRemoval) {
    EXPECT_TRUE(files->createDirectory(dir / "a/b/c/"));
    EXPECT_TRUE(files->isDirectoryExist(dir / "a/b/c"));
    EXPECT_TRUE(files->createDirectory(dir / "a/b"));   // already there
    writeFile(dir / "a/file", "f");
    EXPECT_FALSE(files->createDirectory(dir / "a/file"));
    EXPECT_FALSE(files->createDirectory(dir / "a/file/sub"));

    files->setSearchPaths({dir / "a"});
    EXPECT_TRUE(files->isFileExist("file"));
    EXPECT_TRUE(files->removeFile(dir / "a/file"));
    EXPECT_FALSE(files->isFileExist("file"));   // the cached lookup is dropped
    EXPECT_FALSE(files->removeFile(dir / "a/file"));
}

TEST_F(FileUtilsTest, ValueMapFilesRoundTrip) {
    const ValueMap map{{"Coins", "ZmFrZQ=="}, {"List", ValueVector{Value("一"), Value(ValueVector{Value(2)})}},
                       {"Flag", true}};
    const std::string target = dir / "ProverbInfoCollect.plist";
    ASSERT_TRUE(files->writeValueMapToFile(map, target));
    EXPECT_EQ(Value(files->getValueMapFromFile(target)), Value(map));

    writeFile(dir / "broken.plist", "<plist><dict><key>a</key>");
    EXPECT_TRUE(files->getValueMapFromFile(dir / "broken.plist").empty());
    EXPECT_TRUE(files->getValueMapFromFile(dir / "absent.plist").empty());

    FileUtils::setWriteFaultHook([](FileUtils::WriteStep step, const std::string&) {
        return step == FileUtils::WriteStep::Flush;
    });
    EXPECT_FALSE(files->writeValueMapToFile(ValueMap{}, target));
    EXPECT_EQ(Value(files->getValueMapFromFile(target)), Value(map));
}

}  // namespace
}  // namespace engine
