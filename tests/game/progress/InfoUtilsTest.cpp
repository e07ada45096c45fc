// InfoUtils: file and token layout, restart behaviour, tamper detection per
// section, and crash safety: a write stopped at each of its steps (the side
// file's open, write, flush and rename, the token flush, a crash after the
// side file or after the token) must reload as the old or the new content and
// keep rejecting files edited by hand.
#include "game/progress/InfoUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestDir.h"
#include "engine/base/Plist.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "game/progress/CommonUtils.h"
#include "game/progress/cipher/MD5.h"

namespace {

using engine::FileUtils;
using engine::UserDefault;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using progress_test::fileExists;
using progress_test::readFile;
using progress_test::TestDir;
using progress_test::writeFile;

constexpr const char* kCoins = "C85E45E6-7AD1-4F07-B3EE-2EF57E32FFD5";
constexpr const char* kCollect = "A14D032C-E506-45F5-803B-C072B96C697C";

class InfoUtilsTest : public ::testing::Test {
public:
    std::string basePath() const { return dir / "ProverbInfoBase.plist"; }
    std::string collectPath() const { return dir / "ProverbInfoCollect.plist"; }
    std::string userStorePath() const { return dir / UserDefault::kFileName; }
    // Whether the side file left next to Base could stand in for it: after a
    // finished write it must not, or an edit of the section file would be
    // undone by the loader instead of emptying the section.
    bool baseSideMatchesToken() const {
        return fileExists(basePath() + ".new") &&
               MD5(readFile(basePath() + ".new")).toString() ==
                   UserDefault::getInstance()->getStringForKey("ProverbInfoBase");
    }

protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        FileUtils::getInstance()->setWritablePath(dir.path());
        UserDefault::resetForTests();
        InfoUtils::destroyInstance();
    }
    void TearDown() override {
        FileUtils::setWriteFaultHook(nullptr);
        UserDefault::setFlushFaultHook(nullptr);
        InfoUtils::setCommitAbortHook(nullptr);
        InfoUtils::destroyInstance();
        UserDefault::resetForTests();
        FileUtils::destroyInstance();
    }
    // A new process: whatever the user store did not flush is lost.
    InfoUtils* restart() {
        InfoUtils::destroyInstance();
        UserDefault::resetForTests();
        return InfoUtils::getInstance();
    }
    TestDir dir;
};

TEST_F(InfoUtilsTest, FirstStartAnswersDefaults) {
    InfoUtils* info = InfoUtils::getInstance();
    EXPECT_EQ(info->stringForKey("Base", kCoins), "");
    EXPECT_TRUE(info->valueForKey("Base", kCoins).isNull());
    EXPECT_TRUE(info->valueForKey("Collect", kCollect).isNull());
    EXPECT_EQ(info->getInfo("Base").path, basePath());
    EXPECT_EQ(info->getInfo("Base").tokenKey, "ProverbInfoBase");
    EXPECT_FALSE(fileExists(basePath()));
}

TEST_F(InfoUtilsTest, StoredStringLandsEncryptedWithItsToken) {
    ASSERT_TRUE(InfoUtils::getInstance()->setStringForKey("Base", kCoins, "5"));

    ValueMap onDisk;
    ASSERT_TRUE(engine::parsePlist(readFile(basePath()), onDisk));
    EXPECT_EQ(onDisk[kCoins].asString(), CommonUtils::encrypt("5"));
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey("ProverbInfoBase"), MD5(readFile(basePath())).toString());
    EXPECT_EQ(InfoUtils::getInstance()->getInfoToken(basePath()), MD5(readFile(basePath())).toString());
    InfoUtils::getInstance()->settle();
    EXPECT_FALSE(baseSideMatchesToken());

    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "5");
}

TEST_F(InfoUtilsTest, ValuesOfEveryKindSurviveARestart) {
    InfoUtils* info = InfoUtils::getInstance();
    const ValueVector collection{ValueVector{"一心一意", "专心", "出处"}, ValueVector{"画蛇添足", "多此一举", "战国策"}};
    ASSERT_TRUE(info->setValueForKey("Collect", kCollect, collection));
    ASSERT_TRUE(info->setValueForKey("Base", "FLAG", true));
    ASSERT_TRUE(info->setStringForKey("Base", "EMPTY", ""));

    info = restart();
    EXPECT_EQ(info->valueForKey("Collect", kCollect), Value(collection));
    EXPECT_TRUE(info->valueForKey("Base", "FLAG").asBool());
    EXPECT_EQ(info->valueForKey("Base", "EMPTY"), Value(""));
    EXPECT_EQ(info->stringForKey("Base", "EMPTY"), "");
}

TEST_F(InfoUtilsTest, NonCipherStringReadsAsEmpty) {
    ASSERT_TRUE(InfoUtils::getInstance()->setValueForKey("Base", kCoins, "not a cipher text"));
    EXPECT_EQ(InfoUtils::getInstance()->stringForKey("Base", kCoins), "");
}

// Editing one section's file, or losing its token, empties that section only.
TEST_F(InfoUtilsTest, TamperingEmptiesOnlyThatSection) {
    struct Case { const char* name; std::function<void(InfoUtilsTest&)> tamper; const char* emptied; };
    const Case cases[] = {
        {"edit Base", [](InfoUtilsTest& t) {
             std::string bytes = readFile(t.basePath());
             bytes[bytes.size() / 2] ^= 0x01;
             writeFile(t.basePath(), bytes);
         }, "Base"},
        {"edit Collect", [](InfoUtilsTest& t) {
             std::string bytes = readFile(t.collectPath());
             bytes[bytes.size() / 2] ^= 0x01;
             writeFile(t.collectPath(), bytes);
         }, "Collect"},
        {"lose Base token", [](InfoUtilsTest&) {
             UserDefault::getInstance()->deleteValueForKey("ProverbInfoBase");
             UserDefault::getInstance()->flush();
         }, "Base"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoUtils* info = restart();
        ASSERT_TRUE(info->setStringForKey("Base", kCoins, "42"));
        ASSERT_TRUE(info->setValueForKey("Collect", kCollect, ValueVector{ValueVector{"a", "b", "c"}}));
        restart();
        c.tamper(*this);
        info = restart();
        const bool baseEmptied = std::string(c.emptied) == "Base";
        EXPECT_EQ(info->stringForKey("Base", kCoins), baseEmptied ? "" : "42");
        EXPECT_EQ(info->valueForKey("Collect", kCollect).isNull(), !baseEmptied);
    }
}

// A rejected section file is kept aside (the latest only), not lost to the
// next write; a section that never had a file sets nothing aside.
TEST_F(InfoUtilsTest, RejectedSectionFileIsKeptAside) {
    ASSERT_TRUE(InfoUtils::getInstance()->setStringForKey("Base", kCoins, "42"));
    for (const char* edit : {"<!-- first -->", "<!-- second -->"}) {
        SCOPED_TRACE(edit);
        const std::string edited = readFile(basePath()) + edit;
        writeFile(basePath(), edited);
        InfoUtils* info = restart();
        EXPECT_EQ(info->stringForKey("Base", kCoins), "");
        EXPECT_EQ(readFile(basePath() + ".bad"), edited);
        ASSERT_TRUE(info->setStringForKey("Base", kCoins, "7"));
        EXPECT_EQ(restart()->stringForKey("Base", kCoins), "7");
        EXPECT_EQ(readFile(basePath() + ".bad"), edited);
    }
    EXPECT_EQ(InfoUtils::getInstance()->stringForKey("Collect", kCoins), "");
    EXPECT_FALSE(fileExists(collectPath() + ".bad"));
}

TEST_F(InfoUtilsTest, EditedFileIsReplacedByTheNextWrite) {
    ASSERT_TRUE(InfoUtils::getInstance()->setStringForKey("Base", kCoins, "42"));
    writeFile(basePath(), readFile(basePath()) + " ");
    InfoUtils* info = restart();
    EXPECT_EQ(info->stringForKey("Base", kCoins), "");
    ASSERT_TRUE(info->setStringForKey("Base", "OTHER", "1"));
    info = restart();
    EXPECT_EQ(info->stringForKey("Base", "OTHER"), "1");
    EXPECT_EQ(info->stringForKey("Base", kCoins), "");
}

TEST_F(InfoUtilsTest, WritingOneSectionTouchesOnlyItsFilesAndTheUserStore) {
    InfoUtils* info = InfoUtils::getInstance();
    ASSERT_TRUE(info->setValueForKey("Collect", kCollect, ValueVector{}));
    std::vector<std::string> written;
    FileUtils::setWriteFaultHook([&](FileUtils::WriteStep step, const std::string& path) {
        if (step == FileUtils::WriteStep::Open) written.push_back(path);
        return false;
    });
    ASSERT_TRUE(info->setStringForKey("Base", kCoins, "7"));
    EXPECT_EQ(written, (std::vector<std::string>{basePath() + ".new", userStorePath(), basePath()}));
}

// A file pair written by the plain scheme (file, then its token) loads as is.
TEST_F(InfoUtilsTest, PlainSchemeFilesLoad) {
    const std::string bytes = engine::writePlist(ValueMap{{kCoins, CommonUtils::encrypt("99")}});
    writeFile(basePath(), bytes);
    UserDefault::getInstance()->setStringForKey("ProverbInfoBase", MD5(bytes).toString());
    ASSERT_TRUE(UserDefault::getInstance()->flush());
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "99");
}

TEST_F(InfoUtilsTest, TokenOfAMissingFileIsTheEmptyDigest) {
    EXPECT_EQ(InfoUtils::getInstance()->getInfoToken(dir / "missing"), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(InfoUtilsTest, StaleTempFilesAreRemovedOnLoad) {
    ASSERT_TRUE(InfoUtils::getInstance()->setStringForKey("Base", kCoins, "3"));
    writeFile(basePath() + ".tmp-ABC123", "half");
    writeFile(basePath() + ".new.tmp-XYZ789", "half");
    writeFile(dir / "unrelated.tmp-1", "keep");
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "3");
    EXPECT_FALSE(fileExists(basePath() + ".tmp-ABC123"));
    EXPECT_FALSE(fileExists(basePath() + ".new.tmp-XYZ789"));
    EXPECT_TRUE(fileExists(dir / "unrelated.tmp-1"));
}

// Both sections survive restarts whether the writable directory is given
// absolute or relative (set or from the environment), with a resource root
// and search paths set as the game sets them.
TEST_F(InfoUtilsTest, BothSectionsSurviveWithAbsoluteAndRelativeDataFolders) {
    struct Case { const char* name; std::string folder; bool fromEnvironment; };
    const Case cases[] = {
        {"absolute", dir / "abs", false},
        {"relative", "rel", false},
        {"relative ./", "./rel2/", false},
        {"relative from the environment", "envrel", true},
    };
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> oldEnv;
        if (const char* old = std::getenv("PROVERB_DATA_DIR")) oldEnv = old;
        auto configure = [&] {
            FileUtils::destroyInstance();
            FileUtils* files = FileUtils::getInstance();
            files->setDefaultResourceRoot(PROVERB_ASSET_DIR);
            files->setSearchPaths({"res"});
            if (c.fromEnvironment) {
                ::setenv("PROVERB_DATA_DIR", c.folder.c_str(), 1);
            } else {
                files->setWritablePath(c.folder);
            }
        };
        configure();
        InfoUtils* info = restart();
        ASSERT_TRUE(info->setStringForKey("Base", kCoins, "42"));
        ASSERT_TRUE(info->setValueForKey("Collect", kCollect, ValueVector{ValueVector{"a", "b", "c"}}));
        for (int start = 0; start < 2; ++start) {
            configure();
            info = restart();
            EXPECT_EQ(info->stringForKey("Base", kCoins), "42") << "start " << start;
            EXPECT_EQ(info->valueForKey("Collect", kCollect).asValueVector().size(), 1u) << "start " << start;
            // The first-run writes of a start must not replace what was kept.
            ASSERT_TRUE(info->setStringForKey("Base", "FIRST-RUN", "1"));
        }
        EXPECT_TRUE(std::filesystem::path(FileUtils::getInstance()->getWritablePath()).is_absolute());
        if (oldEnv) {
            ::setenv("PROVERB_DATA_DIR", oldEnv->c_str(), 1);
        } else {
            ::unsetenv("PROVERB_DATA_DIR");
        }
    }
    std::filesystem::current_path(cwd);
    FileUtils::getInstance()->setWritablePath(dir.path());
}

// A section file that cannot be read (here a directory in its place) counts
// as missing: no exception, the section starts empty, and writes still
// survive a restart (through the side file the loader completes).
TEST_F(InfoUtilsTest, UnreadableSectionFileCountsAsMissing) {
    ASSERT_TRUE(InfoUtils::getInstance()->setStringForKey("Collect", kCoins, "5"));
    std::filesystem::create_directories(basePath());
    InfoUtils* info = restart();
    EXPECT_EQ(info->stringForKey("Base", kCoins), "");
    EXPECT_EQ(info->stringForKey("Collect", kCoins), "5");
    EXPECT_TRUE(info->setStringForKey("Base", kCoins, "7"));
    for (int start = 0; start < 2; ++start) {
        info = restart();
        EXPECT_EQ(info->stringForKey("Base", kCoins), "7") << "start " << start;
    }
}

// ---- Crash safety -------------------------------------------------------

struct Fault {
    const char* name;
    // Arms the fault for a write of the section file `path`.
    std::function<void(const std::string& path, const std::string& userStore)> arm;
    // What a restart reads after the interrupted write: the new content?
    bool newContentSurvives;
};

std::vector<Fault> everyFault() {
    using Step = FileUtils::WriteStep;
    auto sideFileFault = [](Step at) {
        return [at](const std::string& path, const std::string&) {
            FileUtils::setWriteFaultHook([at, side = path + ".new"](Step step, const std::string& target) {
                return step == at && target == side;
            });
        };
    };
    auto abortAt = [](InfoUtils::CommitStep at) {
        return [at](const std::string&, const std::string&) {
            InfoUtils::setCommitAbortHook([at](InfoUtils::CommitStep step, const std::string&) { return step == at; });
        };
    };
    return {
        {"side file open", sideFileFault(Step::Open), false},
        {"side file write", sideFileFault(Step::Write), false},
        {"side file flush", sideFileFault(Step::Flush), false},
        // A link in place of the side file is replaced by an atomic write,
        // never written through; here that write's rename fails.
        {"side file rename (a link in its place)",
         [](const std::string& path, const std::string&) {
             const std::string side = path + ".new";
             std::filesystem::remove(side);
             writeFile(path + ".elsewhere", "elsewhere");
             std::filesystem::create_symlink(path + ".elsewhere", side);
             FileUtils::setWriteFaultHook([side](Step step, const std::string& target) {
                 return step == Step::Rename && target == side;
             });
         },
         false},
        // The side file's bytes are written but its wait for the disk (the
        // second Flush step on it) fails: the token must not be published.
        {"side file never reaches the disk",
         [](const std::string& path, const std::string&) {
             auto flushes = std::make_shared<int>(0);
             FileUtils::setWriteFaultHook([flushes, side = path + ".new"](Step step, const std::string& target) {
                 return step == Step::Flush && target == side && ++*flushes == 2;
             });
         },
         false},
        {"crash after the side file", abortAt(InfoUtils::CommitStep::SideFileWritten), false},
        {"token flush refused",
         [](const std::string&, const std::string&) { UserDefault::setFlushFaultHook([] { return true; }); }, false},
        {"token store write",
         [](const std::string&, const std::string& userStore) {
             FileUtils::setWriteFaultHook([userStore](Step step, const std::string& target) {
                 return step == Step::Write && target == userStore;
             });
         },
         false},
        {"crash after the token (before the replace)", abortAt(InfoUtils::CommitStep::TokenFlushed), true},
    };
}

void disarm() {
    FileUtils::setWriteFaultHook(nullptr);
    UserDefault::setFlushFaultHook(nullptr);
    InfoUtils::setCommitAbortHook(nullptr);
}

TEST_F(InfoUtilsTest, InterruptedWriteReloadsOldOrNewContent) {
    for (const Fault& fault : everyFault()) {
        SCOPED_TRACE(fault.name);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        InfoUtils* info = restart();
        ASSERT_TRUE(info->setStringForKey("Base", kCoins, "10"));
        ASSERT_TRUE(info->setStringForKey("Base", "KEEP", "kept"));

        fault.arm(basePath(), userStorePath());
        EXPECT_FALSE(info->setStringForKey("Base", kCoins, "25"));
        // Memory agrees with what a restart reads: a failure changed nothing.
        EXPECT_EQ(info->stringForKey("Base", kCoins), fault.newContentSurvives ? "25" : "10");
        disarm();

        info = restart();
        EXPECT_EQ(info->stringForKey("Base", kCoins), fault.newContentSurvives ? "25" : "10");
        EXPECT_EQ(info->stringForKey("Base", "KEEP"), "kept");
        EXPECT_FALSE(baseSideMatchesToken());
        if (fileExists(basePath() + ".elsewhere")) {
            EXPECT_EQ(readFile(basePath() + ".elsewhere"), "elsewhere");
        }

        // The token still rejects a file edited by hand after the recovery.
        writeFile(basePath(), readFile(basePath()) + "<!-- edited -->");
        info = restart();
        EXPECT_EQ(info->stringForKey("Base", kCoins), "");
        EXPECT_EQ(info->stringForKey("Base", "KEEP"), "");
    }
}

// A failed write changes nothing, also after a later successful write of
// the same section (which must not publish the failed value) and a restart.
TEST_F(InfoUtilsTest, FailedWriteIsNotPublishedByALaterWrite) {
    for (const Fault& fault : everyFault()) {
        SCOPED_TRACE(fault.name);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        InfoUtils* info = restart();
        ASSERT_TRUE(info->setStringForKey("Base", kCoins, "10"));

        fault.arm(basePath(), userStorePath());
        InfoUtils::Batch batch("Base");
        batch.setString(kCoins, "25");
        batch.setString("NEW", "added");
        const bool stored = info->commit(std::move(batch));
        disarm();
        EXPECT_FALSE(stored);
        ASSERT_TRUE(info->setStringForKey("Base", "LATER", "1"));

        const char* coins = fault.newContentSurvives ? "25" : "10";
        const char* added = fault.newContentSurvives ? "added" : "";
        EXPECT_EQ(info->stringForKey("Base", kCoins), coins);
        EXPECT_EQ(info->stringForKey("Base", "NEW"), added);
        info = restart();
        EXPECT_EQ(info->stringForKey("Base", kCoins), coins);
        EXPECT_EQ(info->stringForKey("Base", "NEW"), added);
        EXPECT_EQ(info->stringForKey("Base", "LATER"), "1");
    }
}

// A batch's reads see its own changes; an empty batch writes nothing.
TEST_F(InfoUtilsTest, BatchReadsThroughItsChanges) {
    InfoUtils* info = InfoUtils::getInstance();
    ASSERT_TRUE(info->setStringForKey("Base", kCoins, "10"));
    InfoUtils::Batch batch("Base");
    EXPECT_EQ(batch.string(kCoins), "10");
    batch.setString(kCoins, "11");
    batch.setString(kCoins, "12");
    EXPECT_EQ(batch.string(kCoins), "12");
    EXPECT_EQ(info->stringForKey("Base", kCoins), "10");   // nothing stored before the commit
    ASSERT_TRUE(info->commit(std::move(batch)));
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "12");

    int writes = 0;
    FileUtils::setWriteFaultHook([&](FileUtils::WriteStep step, const std::string&) {
        writes += step == FileUtils::WriteStep::Open;
        return false;
    });
    EXPECT_TRUE(InfoUtils::getInstance()->commit(InfoUtils::Batch("Base")));
    EXPECT_EQ(writes, 0);
}

// After a refused token flush, a later flush of the user store by anyone
// else must not publish the token of a file that never replaced the old one.
TEST_F(InfoUtilsTest, FailedTokenFlushIsNotPublishedByALaterFlush) {
    InfoUtils* info = InfoUtils::getInstance();
    ASSERT_TRUE(info->setStringForKey("Base", kCoins, "10"));
    UserDefault::setFlushFaultHook([] { return true; });
    EXPECT_FALSE(info->setStringForKey("Base", kCoins, "25"));
    disarm();
    UserDefault::getInstance()->setBoolForKey("Sound", false);
    ASSERT_TRUE(UserDefault::getInstance()->flush());
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "10");
}

// The same on the very first write, when no token existed before.
TEST_F(InfoUtilsTest, FailedFirstWriteLeavesNoTokenBehind) {
    UserDefault::setFlushFaultHook([] { return true; });
    EXPECT_FALSE(InfoUtils::getInstance()->setStringForKey("Base", kCoins, "25"));
    disarm();
    UserDefault::getInstance()->setBoolForKey("Music", true);
    ASSERT_TRUE(UserDefault::getInstance()->flush());
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey("ProverbInfoBase", "absent"), "absent");
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "");
}

// A failed write to a section whose file was edited must not make the edited
// file look genuine (the token is only ever taken over bytes this store made).
TEST_F(InfoUtilsTest, FailedWriteDoesNotValidateAnEditedFile) {
    ASSERT_TRUE(InfoUtils::getInstance()->setStringForKey("Base", kCoins, "10"));
    const std::string forged = engine::writePlist(ValueMap{{kCoins, CommonUtils::encrypt("9999")}});
    writeFile(basePath(), forged);
    InfoUtils* info = restart();
    ASSERT_EQ(info->stringForKey("Base", kCoins), "");
    FileUtils::setWriteFaultHook([](FileUtils::WriteStep step, const std::string&) {
        return step == FileUtils::WriteStep::Open;
    });
    EXPECT_FALSE(info->setStringForKey("Base", "OTHER", "1"));
    disarm();
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "");
}

// A write that stopped after its token lets the next write in the same
// process go through normally.
TEST_F(InfoUtilsTest, NextWriteAfterAnInterruptedOneSucceeds) {
    InfoUtils* info = InfoUtils::getInstance();
    ASSERT_TRUE(info->setStringForKey("Base", kCoins, "10"));
    InfoUtils::setCommitAbortHook([](InfoUtils::CommitStep step, const std::string&) {
        return step == InfoUtils::CommitStep::TokenFlushed;
    });
    EXPECT_FALSE(info->setStringForKey("Base", kCoins, "11"));
    disarm();
    ASSERT_TRUE(info->setStringForKey("Base", kCoins, "12"));
    info->settle();
    EXPECT_FALSE(baseSideMatchesToken());
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "12");
}

// A section file torn while it is rewritten (after the token names the new
// bytes) is recovered from the side file. Until a rewrite of the section file
// succeeds again, the side file is the only copy, so the next write must not
// rewrite it in place: it goes through a temporary file and a rename.
TEST_F(InfoUtilsTest, ATornSectionFileIsRecoveredFromTheSideFile) {
    InfoUtils* info = InfoUtils::getInstance();
    ASSERT_TRUE(info->setStringForKey("Base", kCoins, "10"));
    FileUtils::setWriteFaultHook([this](FileUtils::WriteStep step, const std::string& target) {
        return step == FileUtils::WriteStep::Write && target == basePath();
    });
    EXPECT_TRUE(info->setStringForKey("Base", kCoins, "25"));   // the token was stored: done
    std::vector<FileUtils::WriteStep> sideSteps;
    FileUtils::setWriteFaultHook([&](FileUtils::WriteStep step, const std::string& target) {
        if (target == basePath() + ".new") sideSteps.push_back(step);
        return target == basePath() + ".new" && step == FileUtils::WriteStep::Rename;
    });
    EXPECT_FALSE(info->setStringForKey("Base", kCoins, "26"));
    disarm();
    EXPECT_EQ(sideSteps.back(), FileUtils::WriteStep::Rename);
    EXPECT_EQ(info->stringForKey("Base", kCoins), "25");

    info = restart();
    EXPECT_EQ(info->stringForKey("Base", kCoins), "25");
    ASSERT_TRUE(info->setStringForKey("Base", kCoins, "27"));
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "27");
    // The recovery leaves the usual pair: an edit empties the section.
    writeFile(basePath(), readFile(basePath()) + " ");
    EXPECT_EQ(restart()->stringForKey("Base", kCoins), "");
}

}  // namespace
