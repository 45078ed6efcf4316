#include "updater/update_journal.h"

#include <gtest/gtest.h>

#include "updater/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using updater::JournalStep;
using updater::RollbackResult;
using updater::UpdateJournal;
using namespace updater_test;

class UpdateJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("journal");
    install_ = root_ / "install";
    work_ = root_ / "work";
    outside_ = root_ / "outside";
    fs::create_directories(work_);
    WriteTextFile(install_ / "keep.txt", "installed");
    WriteTextFile(outside_ / "victim.txt", "keep me");
    // Backup names resolve under work/backup: "saved.txt" is this file, and
    // "../../outside/victim.txt" climbs to root/outside/victim.txt.
    WriteTextFile(work_ / "backup/saved.txt", "a backup");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, install_, work_, outside_;
};

// A journal someone damaged or forged must not make things worse: nothing
// outside the installation is deleted or overwritten, and the journal and
// backups stay for a person to look at.
TEST_F(UpdateJournalTest, DamagedJournalTouchesNothingOutsideTheInstallation) {
  // A link inside the installation leads outside, so a path like "linked/victim.txt" looks inside
  // the installation yet is not.
  fs::create_directory_symlink(outside_, install_ / "linked");
  struct Case {
    const char* label;
    JournalStep step;
    std::string target;
    std::string backup;
  } cases[] = {
      {"added file named with a parent", JournalStep::kAddedFile, "../outside/victim.txt", ""},
      {"added file named absolutely", JournalStep::kAddedFile, (outside_ / "victim.txt").string(), ""},
      {"added file under a link out", JournalStep::kAddedFile, "linked/victim.txt", ""},
      {"created folder under a link out", JournalStep::kCreatedFolder, "linked/sub", ""},
      {"restored over a file under a link out", JournalStep::kReplacedFile, "linked/victim.txt", "saved.txt"},
      {"restored from outside the backup", JournalStep::kRemovedFile, "keep.txt", "../../outside/victim.txt"},
      {"restored from an absolute backup", JournalStep::kRemovedFile, "keep.txt",
       (outside_ / "victim.txt").string()},
  };
  // The folder exists so that undoing the "created folder under a link out" step would have
  // something outside to delete.
  fs::create_directories(outside_ / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto install_before = SnapshotTree(install_);
    auto outside_before = SnapshotTree(outside_);
    {
      // The journal is destroyed at the end of this block, so the rollback below does not see a
      // running apply.
      auto journal = UpdateJournal::Begin(install_, work_);
      ASSERT_NE(journal, nullptr);
      // The backup is written again for every case, so each case starts from the same backup.
      WriteTextFile(work_ / "backup/saved.txt", "a backup");
      ASSERT_TRUE(journal->Record(c.step, c.target, c.backup));
    }
    EXPECT_EQ(updater::RollBackUnfinishedUpdate(install_, work_), RollbackResult::kFailed);
    EXPECT_EQ(SnapshotTree(outside_), outside_before);
    EXPECT_EQ(SnapshotTree(install_), install_before);
    EXPECT_TRUE(fs::exists(work_ / updater::kJournalFileName)) << "the journal stays";
    EXPECT_EQ(ReadFile(work_ / "backup/saved.txt"), "a backup") << "the backups stay";
    // Begin refuses while an unfinished journal remains.
    EXPECT_EQ(UpdateJournal::Begin(install_, work_), nullptr) << "no update over an unfinished rollback";
    // The journal is removed by hand so the next case can Begin.
    fs::remove(work_ / updater::kJournalFileName);
  }
}

TEST_F(UpdateJournalTest, UnreadableJournalsAreLeftAlone) {
  auto record = [](char kind, const std::string& first) {
    std::string r(1, kind);
    r += first;
    // Three bytes are given explicitly because the two NULs would cut a plain string literal
    // short.
    r += std::string("\0\0\n", 3);
    return r;
  };
  const std::string head = "orvanta apply journal 1\n";
  std::string damaged = record('A', "keep.txt");
  // Replacing the final newline leaves a record that is complete in length but wrongly ended, in
  // the middle of the journal.
  damaged.back() = 'X';
  struct Case {
    const char* label;
    std::string text;
    RollbackResult expected;
  } cases[] = {
      {"not a journal", "rm -rf /\n", RollbackResult::kFailed},
      {"damaged record", head + record('I', install_.string()) + damaged + record('A', "keep.txt"),
       RollbackResult::kFailed},
      {"no installation record", head + record('A', "keep.txt"), RollbackResult::kFailed},
      {"another installation's", head + record('I', (root_ / "other").string()) + record('A', "keep.txt"),
       RollbackResult::kForeign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The journal is rewritten for each case; the previous case left its own journal in place.
    ASSERT_TRUE(WriteTextFile(work_ / updater::kJournalFileName, c.text, 0600));
    auto install_before = SnapshotTree(install_);
    EXPECT_EQ(updater::RollBackUnfinishedUpdate(install_, work_), c.expected);
    EXPECT_EQ(SnapshotTree(install_), install_before);
    EXPECT_TRUE(fs::exists(work_ / updater::kJournalFileName));
    EXPECT_EQ(ReadFile(work_ / "backup/saved.txt"), "a backup");
  }
}

// The kill may come while a step is being written: that step's move never
// happened, and what came before is taken back.
TEST_F(UpdateJournalTest, StepCutShortIsDroppedAndTheRestTakenBack) {
  {
    auto journal = UpdateJournal::Begin(install_, work_);
    ASSERT_NE(journal, nullptr);
    // The step is recorded before the file appears, in the order an apply keeps.
    ASSERT_TRUE(journal->Record(JournalStep::kAddedFile, "added.txt"));
  }
  WriteTextFile(install_ / "added.txt", "new");
  {
    std::string text = ReadFile(work_ / updater::kJournalFileName);
    // The appended bytes form a record with no ending, as if the process was killed while writing
    // it.
    text += "Rkeep.t";
    ASSERT_TRUE(WriteTextFile(work_ / updater::kJournalFileName, text, 0600));
  }
  EXPECT_EQ(updater::RollBackUnfinishedUpdate(install_, work_), RollbackResult::kRestored);
  EXPECT_FALSE(fs::exists(install_ / "added.txt"));
  EXPECT_EQ(ReadFile(install_ / "keep.txt"), "installed");
  EXPECT_FALSE(fs::exists(work_ / updater::kJournalFileName));
  // The restore deleted the journal, so a second call finds nothing to undo.
  EXPECT_EQ(updater::RollBackUnfinishedUpdate(install_, work_), RollbackResult::kNothing);
}

// A client started while Update applies must not take the update back
// under its feet; once Update is gone (ended or killed) it may.
TEST_F(UpdateJournalTest, JournalOfARunningApplyIsLeftAlone) {
  auto journal = UpdateJournal::Begin(install_, work_);
  ASSERT_NE(journal, nullptr);
  ASSERT_TRUE(journal->Record(JournalStep::kAddedFile, "added.txt"));
  WriteTextFile(install_ / "added.txt", "new");
  // The journal object is still alive, so the rollback leaves added.txt in place.
  EXPECT_EQ(updater::RollBackUnfinishedUpdate(install_, work_), RollbackResult::kBusy);
  EXPECT_EQ(ReadFile(install_ / "added.txt"), "new");
  // Destroying the journal object marks the apply as gone; the same journal file can then be
  // undone.
  journal.reset();
  EXPECT_EQ(updater::RollBackUnfinishedUpdate(install_, work_), RollbackResult::kRestored);
  EXPECT_FALSE(fs::exists(install_ / "added.txt"));
}

}  // namespace
