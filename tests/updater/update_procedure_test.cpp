/*
 * Drives UpdateProcedure against a test update host that serves an update list and a zip archive.
 * The results are judged by snapshots of the installation folder and of a folder beside it. The
 * fixture fills the installation with an old client, a resource and a file to delete. Each test
 * sets the list and archive, builds a procedure from options_, calls Run, and then checks state,
 * failure, progress and the resulting trees. Refused lists must leave everything untouched, and
 * failures while applying must restore the installation; other tests call ReadFileLists and
 * EndRunningClients directly.
 */
#include "updater/update_procedure.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "updater/update_host_test_util.h"
#include "updater/update_journal.h"

namespace {

namespace fs = std::filesystem;
using updater::UpdateFailure;
using updater::UpdateProcedure;
using updater::UpdateState;
using namespace updater_test;

// "Orvanta" is named twice on purpose: the second mention changes nothing.
const char kNormalList[] =
    "[config]\nversion=2.0.0\ncode=12\n"
    "[newFilesList]\nnFile1=plugins\\deep\\new.so\nnFile2=end\n"
    "[updateFilesList]\nuFile1=Orvanta\nuFile2=resources/a.txt\nuFile3=Orvanta\n"
    "[deleteFilesList]\ndFile1=old.dll\n";

// Adds the files every case starts from, plus a folder outside the installation that no update may
// change.
class UpdateProcedureTest : public UpdateHostTest {
 protected:
  UpdateProcedureTest() : UpdateHostTest("procedure") {}

  void SetUp() override {
    UpdateHostTest::SetUp();
    // Returns early after a fatal failure in the base setup, rather than writing files on top of
    // it.
    if (HasFatalFailure()) return;
    // The work folder sits under the test root, so the downloads, backups and journal of each run
    // stay inside it.
    options_.work_folder = root_ / "data/LumoraZel/All Users/UpData";
    outside_ = root_ / "outside";
    // Mode 0755 gives the old client executable bits, which its replacement must keep.
    WriteTextFile(install_ / "Orvanta", "old client", 0755);
    WriteTextFile(install_ / "resources/a.txt", "old a");
    WriteTextFile(install_ / "old.dll", "old dll");
    // victim.txt is the target of every escape attempt below; its content must still read "keep
    // me" afterwards.
    WriteTextFile(outside_ / "victim.txt", "keep me");
  }

  // Writes the archive to disk with WriteZip and returns its bytes for the host to serve. Each
  // call overwrites built.zip.
  std::string Zip(const std::vector<ZipSpec>& entries) {
    fs::path file = root_ / "built.zip";
    EXPECT_TRUE(WriteZip(file, entries));
    return ReadFile(file);
  }
  // Holds one entry for each file that kNormalList adds or replaces. 0100755 is a regular file
  // with executable bits; the entry without a mode relies on ZipSpec's default.
  std::vector<ZipSpec> NormalEntries() {
    return {{"Orvanta", "new client", 0100755},
            {"resources/a.txt", "new a"},
            {"plugins/deep/new.so", "plugin", 0100755}};
  }

  fs::path outside_;
};

TEST_F(UpdateProcedureTest, NormalUpdateAddsReplacesDeletesAndKeepsExecutableBits) {
  host_.SetUpdateList(kNormalList);
  host_.SetArchive(Zip(NormalEntries()));
  UpdateProcedure procedure(options_);
  // Only a run that finishes reaches kUpdated with progress 100.
  EXPECT_EQ(procedure.Run(), UpdateState::kUpdated);
  EXPECT_EQ(procedure.progress(), 100);
  // code comes from the list's [config] section, code=12.
  EXPECT_EQ(procedure.config().code, L"12");

  // Folders created for the new file get 0755, and resources/a.txt, archived without a mode, ends
  // at 0644. old.dll is gone, and the two uFile lines naming the same file leave a single copy.
  EXPECT_EQ(SnapshotTree(install_), (std::vector<TreeEntry>{
                                        {"Orvanta", "new client", 0755},
                                        {"plugins", "", 0755},
                                        {"plugins/deep", "", 0755},
                                        {"plugins/deep/new.so", "plugin", 0755},
                                        {"resources", "", 0755},
                                        {"resources/a.txt", "new a", 0644},
                                    }));
  EXPECT_EQ(ReadFile(outside_ / "victim.txt"), "keep me");
}

// Every one of these must leave the installation and everything beside it
// exactly as it was.
TEST_F(UpdateProcedureTest, RefusedOrBrokenUpdatesChangeNothing) {
  // list_status and archive_status default to 200, so only the download cases set them.
  // cut_archive makes the host stop halfway through the archive.
  struct Case {
    const char* label;
    std::string list;
    std::vector<ZipSpec> extra_entries;
    UpdateFailure expected;
    int list_status = 200;
    int archive_status = 200;
    bool cut_archive = false;
  } cases[] = {
      {"archive parent name", kNormalList, {{"../outside/victim.txt", "owned"}}, UpdateFailure::kArchiveDamaged},
      {"archive absolute name", kNormalList, {{"/tmp/orv_evil.txt", "owned"}}, UpdateFailure::kArchiveDamaged},
      {"archive symbolic link", kNormalList, {{"lib", "../outside", 0120777}}, UpdateFailure::kArchiveDamaged},
      {"archive bad crc", kNormalList, {{"bad.bin", "payload", 0100644, true}}, UpdateFailure::kArchiveDamaged},
      {"list update with parent", "[updateFilesList]\nuFile1=Orvanta\nuFile2=..\\outside\\victim.txt\n", {},
       UpdateFailure::kListRefused},
      {"list delete with parent",
       "[deleteFilesList]\ndFile1=old.dll\ndFile2=../outside/victim.txt\n", {}, UpdateFailure::kListRefused},
      {"list absolute delete", "[deleteFilesList]\ndFile1=" + (root_ / "outside/victim.txt").string() + "\n", {},
       UpdateFailure::kListRefused},
      {"list drive letter", "[newFilesList]\nnFile1=C:\\evil.dll\n", {}, UpdateFailure::kListRefused},
      {"update missing from archive", "[updateFilesList]\nuFile1=Orvanta\nuFile2=missing.dll\n", {},
       UpdateFailure::kListRefused},
      {"setup program outside",
       "[setup]\nsfile=setup.sh\nsetupCmd=../../bin/sh\n", {{"setup.sh", "#!/bin/sh\n", 0100755}},
       UpdateFailure::kListRefused},
      {"setup program not from archive", "[setup]\nsfile=setup.sh\nsetupCmd=Orvanta\n",
       {{"setup.sh", "#!/bin/sh\n", 0100755}}, UpdateFailure::kListRefused},
      {"list not found", kNormalList, {}, UpdateFailure::kListDownload, 404},
      {"archive server error", kNormalList, {}, UpdateFailure::kArchiveDownload, 200, 500},
      {"archive cut halfway", kNormalList, {}, UpdateFailure::kArchiveDownload, 200, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Snapshots are taken per case, because each case must leave both trees as they were before it
    // ran.
    auto install_before = SnapshotTree(install_);
    auto outside_before = SnapshotTree(outside_);
    auto entries = NormalEntries();
    // The extra entries go into an otherwise complete archive, so each case can fail only because
    // of its one bad entry or list line.
    entries.insert(entries.end(), c.extra_entries.begin(), c.extra_entries.end());
    peer::UpdateResource list;
    list.body = c.list;
    list.status = c.list_status;
    host_.SetResource(peer::PeerUpdateHost::kListPath, list);
    peer::UpdateResource archive;
    archive.body = Zip(entries);
    archive.status = c.archive_status;
    // For a 1000-byte archive, cut_after is 500, and the host stops sending after that many bytes.
    if (c.cut_archive) archive.cut_after = archive.body.size() / 2;
    host_.SetResource(peer::PeerUpdateHost::kArchivePath, archive);

    UpdateProcedure procedure(options_);
    EXPECT_EQ(procedure.Run(), UpdateState::kFailed);
    EXPECT_EQ(procedure.failure(), c.expected);
    // Progress below 100 tells a stopped run from a finished one.
    EXPECT_LT(procedure.progress(), 100);
    EXPECT_EQ(SnapshotTree(install_), install_before);
    EXPECT_EQ(SnapshotTree(outside_), outside_before);
    // The absolute archive name must not have been written at its own path either.
    EXPECT_FALSE(fs::exists("/tmp/orv_evil.txt"));
  }
}

TEST_F(UpdateProcedureTest, FailureWhileApplyingRestoresTheInstallation) {
  // "blocker" is a file where the last new entry needs a folder, so the
  // update fails after it already replaced and deleted files.
  WriteTextFile(install_ / "blocker", "a file");
  host_.SetUpdateList(
      "[updateFilesList]\nuFile1=Orvanta\nuFile2=resources/a.txt\n"
      "[deleteFilesList]\ndFile1=old.dll\n"
      "[newApplication]\nafile=blocker/app.bin\n");
  auto entries = NormalEntries();
  entries.push_back({"blocker/app.bin", "app"});
  // The archive may hold "blocker/" as a folder; the installation may not.
  host_.SetArchive(Zip(entries));
  // The snapshot includes blocker. Matching it afterwards means the replaced files and old.dll
  // were brought back from their backups.
  auto before = SnapshotTree(install_);
  UpdateProcedure procedure(options_);
  EXPECT_EQ(procedure.Run(), UpdateState::kFailed);
  // kApplyFailed, rather than kListRefused, shows that the list and archive were accepted and the
  // failure came during the moves.
  EXPECT_EQ(procedure.failure(), UpdateFailure::kApplyFailed);
  EXPECT_EQ(SnapshotTree(install_), before);
}

// A link inside the installation that leads out of it must not let the
// update delete, create or replace anything on the other side.
TEST_F(UpdateProcedureTest, LinksInTheInstallationLeadNowhere) {
  // install_/linked points at outside_. Every case names victim.txt or a new path only through
  // this link, so each name looks relative and inside the folder.
  fs::create_directory_symlink(outside_, install_ / "linked");
  struct Case {
    const char* label;
    std::string list;
    std::vector<ZipSpec> entries;
  } cases[] = {
      {"delete under a linked folder", "[deleteFilesList]\ndFile1=linked/victim.txt\n", {}},
      {"new file's folders made through a link", "[newFilesList]\nnFile1=linked/newdir/deeper/new.so\n",
       {{"linked/newdir/deeper/new.so", "planted"}}},
      {"new file in a linked folder", "[newFilesList]\nnFile1=linked\\new.so\n", {{"linked/new.so", "planted"}}},
      {"update through a link", "[updateFilesList]\nuFile1=linked/victim.txt\n", {{"linked/victim.txt", "owned"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto install_before = SnapshotTree(install_);
    auto outside_before = SnapshotTree(outside_);
    host_.SetUpdateList(c.list);
    auto entries = NormalEntries();
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    host_.SetArchive(Zip(entries));
    UpdateProcedure procedure(options_);
    EXPECT_EQ(procedure.Run(), UpdateState::kFailed);
    // The names pass the list checks, so the refusal has to happen while applying, once the link
    // is seen.
    EXPECT_EQ(procedure.failure(), UpdateFailure::kApplyFailed);
    EXPECT_EQ(SnapshotTree(outside_), outside_before);
    EXPECT_EQ(SnapshotTree(install_), install_before);
  }
}

// Whatever modes the archive stores, no installed file or folder may be
// writable by the group or by others.
TEST_F(UpdateProcedureTest, InstalledModesNeverGiveGroupOrOthersWrite) {
  host_.SetUpdateList(kNormalList);
  // The modes include 0777, 0666, a set-user-id bit (04000) and a folder entry with 0777. The
  // expected tree still shows only 0755 and 0644.
  host_.SetArchive(Zip({{"Orvanta", "new client", 0100777},
                        {"resources/a.txt", "new a", 0100666},
                        {"plugins/deep/new.so", "plugin", 0104777},
                        {"plugins/deep/", "", 040777}}));
  // umask(0) stops the process mask from clearing group and other write bits, so the expected
  // modes must come from the procedure itself.
  mode_t old_mask = ::umask(0);
  UpdateProcedure procedure(options_);
  UpdateState state = procedure.Run();
  ::umask(old_mask);
  EXPECT_EQ(state, UpdateState::kUpdated);
  EXPECT_EQ(SnapshotTree(install_), (std::vector<TreeEntry>{
                                        {"Orvanta", "new client", 0755},
                                        {"plugins", "", 0755},
                                        {"plugins/deep", "", 0755},
                                        {"plugins/deep/new.so", "plugin", 0755},
                                        {"resources", "", 0755},
                                        {"resources/a.txt", "new a", 0644},
                                    }));
}

// The backups of an update that could not be taken back are all that is
// left of the old files: a new update must not start over them.
TEST_F(UpdateProcedureTest, UnfinishedRollbackStopsTheNextUpdateBeforeItStarts) {
  // An unreadable journal together with a backup copy stands for a rollback that never finished.
  WriteTextFile(options_.work_folder / updater::kJournalFileName, "damaged", 0600);
  WriteTextFile(options_.work_folder / "backup/Orvanta", "the old client");
  host_.SetUpdateList(kNormalList);
  host_.SetArchive(Zip(NormalEntries()));
  auto before = SnapshotTree(install_);
  UpdateProcedure procedure(options_);
  EXPECT_EQ(procedure.Run(), UpdateState::kFailed);
  EXPECT_EQ(procedure.failure(), UpdateFailure::kUnfinishedRollback);
  // Zero requests for the list show that the procedure stopped before downloading anything.
  EXPECT_EQ(host_.CountRequests(peer::PeerUpdateHost::kListPath), 0u);
  EXPECT_EQ(SnapshotTree(install_), before);
  // The backup must survive untouched, since it may be the only copy of the old client.
  EXPECT_EQ(ReadFile(options_.work_folder / "backup/Orvanta"), "the old client");
}

// Home folders are often reached through a link (/home -> /var/home); only
// links inside the work folder are suspicious, not the way to it.
TEST_F(UpdateProcedureTest, WorkFolderReachedThroughALinkWorks) {
  fs::create_directories(root_ / "real");
  // root_/home is a link to root_/real, so every path to the work folder passes through a link
  // above it.
  fs::create_symlink(root_ / "real", root_ / "home");
  options_.work_folder = root_ / "home/LumoraZel/All Users/UpData";
  host_.SetUpdateList(kNormalList);
  host_.SetArchive(Zip(NormalEntries()));
  UpdateProcedure procedure(options_);
  EXPECT_EQ(procedure.Run(), UpdateState::kUpdated);
  EXPECT_EQ(procedure.failure(), UpdateFailure::kNone);
  EXPECT_EQ(ReadFile(install_ / "resources/a.txt"), "new a");
}

// A file the list both replaces and deletes is saved twice; the second copy
// must not take the place of the first, or a rollback loses the original.
TEST_F(UpdateProcedureTest, FileReplacedThenDeletedIsRestoredAfterAFailure) {
  WriteTextFile(install_ / "blocker", "a file");
  // resources/a.txt is first backed up for the update and again for the delete. Then the blocker
  // makes the run fail, so only the first backup holds the original.
  host_.SetUpdateList(
      "[updateFilesList]\nuFile1=resources/a.txt\n"
      "[deleteFilesList]\ndFile1=resources/a.txt\n"
      "[newApplication]\nafile=blocker/app.bin\n");
  auto entries = NormalEntries();
  entries.push_back({"blocker/app.bin", "app"});
  host_.SetArchive(Zip(entries));
  auto before = SnapshotTree(install_);
  UpdateProcedure procedure(options_);
  EXPECT_EQ(procedure.Run(), UpdateState::kFailed);
  EXPECT_EQ(procedure.failure(), UpdateFailure::kApplyFailed);
  EXPECT_EQ(SnapshotTree(install_), before);
}

// Names as long as a file system holds: staged, moved in, and kept twice
// in the backup when the list replaces and then deletes the file, so a
// failure still restores the first copy.
TEST_F(UpdateProcedureTest, FilesWithTheLongestNamesAreReplacedDeletedAndRestored) {
  std::string han;
  // Each of the 84 characters takes three bytes in UTF-8, which makes 252. With ".so" the last
  // path component reaches 255 bytes.
  for (int i = 0; i < 84; ++i) han += "新";
  const std::string relative = "resources/" + han + ".so";  // a name of 255 bytes
  const std::string list = "[updateFilesList]\nuFile1=Orvanta\nuFile2=" + relative + "\n[deleteFilesList]\ndFile1=" +
                           relative + "\n";
  auto entries = NormalEntries();
  entries.push_back({relative, "new long"});
  // blocker/app.bin is in the archive for both runs, but only the first list names it.
  entries.push_back({"blocker/app.bin", "app"});
  host_.SetArchive(Zip(entries));

  // The application file needs a folder where "blocker" is a file.
  WriteTextFile(install_ / fs::u8path(relative), "old long");
  WriteTextFile(install_ / "blocker", "a file");
  host_.SetUpdateList(list + "[newApplication]\nafile=blocker/app.bin\n");
  const auto before = SnapshotTree(install_);
  {
    // The first procedure is destroyed before the second one is built over the same work folder,
    // whose backup and journal it must have left usable.
    UpdateProcedure procedure(options_);
    EXPECT_EQ(procedure.Run(), UpdateState::kFailed);
    EXPECT_EQ(procedure.failure(), UpdateFailure::kApplyFailed);
    EXPECT_EQ(SnapshotTree(install_), before);
  }

  // Without the application entry, the second run replaces and then deletes the long file and
  // succeeds.
  host_.SetUpdateList(list);
  UpdateProcedure procedure(options_);
  EXPECT_EQ(procedure.Run(), UpdateState::kUpdated);
  EXPECT_FALSE(fs::exists(install_ / fs::u8path(relative)));
  EXPECT_EQ(ReadFile(install_ / "Orvanta"), "new client");
}

TEST_F(UpdateProcedureTest, SetupProgramFromTheArchiveIsStartedWithoutAShell) {
  fs::path marker = root_ / "setup-ran";
  // setupCmd uses a backslash but must resolve to the same archived file named by sfile.
  host_.SetUpdateList("[setup]\nsfile=tools/setup.sh\nsetupCmd=tools\\setup.sh\n");
  // The script only creates the marker, so the test can see that it ran.
  host_.SetArchive(Zip({{"tools/setup.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\n", 0100755}}));
  UpdateProcedure procedure(options_);
  // kSetupStarted, not kUpdated, is the state once the setup program has been launched.
  EXPECT_EQ(procedure.Run(), UpdateState::kSetupStarted);
  EXPECT_TRUE(fs::exists(install_ / "tools/setup.sh"));
  // Polls 200 times every 20 ms, four seconds in all, because the script runs in a separate
  // process.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(UpdateProcedureTest, ReadFileListsStopsAtEndOrAGapAndMarksAListThatGoesOn) {
  std::string one_hundred = "[updateFilesList]\n";
  // Builds uFile1 through uFile100, the largest list that is accepted whole.
  for (int i = 1; i <= 100; ++i) one_hundred += "uFile" + std::to_string(i) + "=f" + std::to_string(i) + "\n";
  const std::string hundred_and_one = one_hundred + "uFile101=f101\n";
  struct Case {
    const char* label;
    std::string ini;
    size_t new_files, updated_files;
    bool setup;
    const wchar_t* refused = nullptr;  // the section named when the lists cannot be applied whole
  } cases[] = {
      {"gap, then an entry", "[newFilesList]\nnFile1=a\nnFile2=b\nnFile4=d\n", 2, 0, false, L"newFilesList"},
      {"gap, then an entry in other letters", "[newFilesList]\nnFile1=a\nNFILE3=c\n", 1, 0, false, L"newFilesList"},
      {"gap, then end", "[newFilesList]\nnFile1=a\nnFile3=end\n", 1, 0, false},
      {"gap, then another list's key", "[newFilesList]\nnFile1=a\nuFile3=c\n", 1, 0, false},
      {"end first", "[newFilesList]\nnFile1=end\nnFile2=b\n", 0, 0, false},
      {"empty value is an entry", "[newFilesList]\nnFile1=\nnFile2=end\n", 1, 0, false},
      {"hundred and one", hundred_and_one, 0, 100, false, L"updateFilesList"},
      {"one hundred, then end", one_hundred + "uFile101=end\n", 0, 100, false},
      {"one hundred, then a gap and an entry", one_hundred + "uFile102=f102\n", 0, 100, false, L"updateFilesList"},
      {"setupCmd without sfile", "[setup]\nsetupCmd=x.sh\n", 0, 0, false},
      {"setup", "[setup]\nsfile=x.sh\nsetupCmd=x.sh\n", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path file = root_ / "list.ini";
    WriteTextFile(file, c.ini);
    UpdateProcedure procedure(options_);
    // ReadFileLists is called without Run, so only the parsing and the refusal it records are
    // checked.
    procedure.ReadFileLists(file);
    // In "gap, then an entry in other letters", NFILE3 is still seen after the missing nFile2, so
    // keys are matched regardless of case.
    EXPECT_EQ(procedure.lists().new_files.size(), c.new_files);
    EXPECT_EQ(procedure.lists().updated_files.size(), c.updated_files);
    EXPECT_EQ(procedure.config().setup, c.setup);
    // Take "gap, then an entry": nFile1 and nFile2 are read, nFile3 is missing, and nFile4 being
    // present marks newFilesList as refused. A missing number followed by "end" or by another
    // list's key is not refused.
    if (c.refused) {
      EXPECT_NE(procedure.lists().refused.find(c.refused), std::wstring::npos) << procedure.lists().refused;
    } else {
      EXPECT_EQ(procedure.lists().refused, L"");
    }
    // Reading the lists by itself leaves progress at 80.
    EXPECT_EQ(procedure.progress(), 80);
  }
}

// A list holds one hundred entries, numbered from 1 without a gap, and
// stops at the first missing number or at "end". One that names an entry
// past its hundredth, or after a missing number, is refused whole before any
// file is touched, as an unsafe entry is: applying only its start would
// leave a client half updated and call it a success. An "end" stops a list
// on purpose, and what follows it is not applied.
TEST_F(UpdateProcedureTest, AListThatNamesMoreThanItGivesIsRefusedAndAWholeOneApplies) {
  // Returns every integer from from to to, both ends included.
  auto numbers = [](int from, int to) {
    std::vector<int> all;
    for (int i = from; i <= to; ++i) all.push_back(i);
    return all;
  };
  auto joined = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* label;
    const char* section;
    const char* prefix;
    std::vector<int> keys;
    int end_at;    // the number whose value is "end"; 0: none
    int applied;   // entries applied, from 1; -1: the list is refused
  } cases[] = {
      {"past the hundredth", "newFilesList", "nFile", numbers(1, 101), 0, -1},
      {"past the hundredth", "updateFilesList", "uFile", numbers(1, 101), 0, -1},
      {"past the hundredth", "deleteFilesList", "dFile", numbers(1, 101), 0, -1},
      {"one hundred", "newFilesList", "nFile", numbers(1, 100), 0, 100},
      {"one hundred", "updateFilesList", "uFile", numbers(1, 100), 0, 100},
      {"one hundred", "deleteFilesList", "dFile", numbers(1, 100), 0, 100},
      {"eleven missing", "newFilesList", "nFile", joined(numbers(1, 10), numbers(12, 21)), 0, -1},
      {"eleven missing", "updateFilesList", "uFile", joined(numbers(1, 10), numbers(12, 21)), 0, -1},
      {"eleven missing", "deleteFilesList", "dFile", joined(numbers(1, 10), numbers(12, 21)), 0, -1},
      {"the first missing", "updateFilesList", "uFile", numbers(2, 5), 0, -1},
      {"the hundred and first missing", "deleteFilesList", "dFile", joined(numbers(1, 100), {102}), 0, -1},
      {"far past a missing number", "newFilesList", "nFile", joined(numbers(1, 3), {500}), 0, -1},
      {"ended, then more", "newFilesList", "nFile", joined(numbers(1, 10), numbers(12, 21)), 11, 10},
      {"ended, then more", "deleteFilesList", "dFile", joined(numbers(1, 10), numbers(12, 21)), 11, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + ", " + c.label);
    // A delete list needs installed files to remove, while new and update lists need archive
    // entries instead.
    const bool deleting = c.prefix[0] == 'd';
    auto name_of = [](int i) { return "many/f" + std::to_string(i) + ".txt"; };
    std::string list = std::string("[") + c.section + "]\n";
    std::vector<ZipSpec> entries = {{"readme.txt", "unlisted"}};
    // The "end" line is written before the numbered keys. With end_at 11 and keys 1–10 and 12–21,
    // entries 1 to 10 apply and 12 to 21 are ignored, while the same keys without "end" are
    // refused.
    if (c.end_at) list += c.prefix + std::to_string(c.end_at) + "=end\n";
    for (int i : c.keys) {
      list += c.prefix + std::to_string(i) + "=" + name_of(i) + "\n";
      if (deleting) {
        WriteTextFile(install_ / name_of(i), "installed " + name_of(i));
      } else {
        entries.push_back({name_of(i), "staged " + name_of(i)});
      }
    }
    host_.SetUpdateList(list);
    host_.SetArchive(Zip(entries));
    const auto before = SnapshotTree(install_);

    UpdateProcedure procedure(options_);
    const UpdateState state = procedure.Run();
    if (c.applied < 0) {
      EXPECT_EQ(state, UpdateState::kFailed);
      EXPECT_EQ(procedure.failure(), UpdateFailure::kListRefused);
      EXPECT_LT(procedure.progress(), 100);
      // A refused delete list must leave every file written above still in place.
      EXPECT_EQ(SnapshotTree(install_), before);
    } else {
      EXPECT_EQ(state, UpdateState::kUpdated);
      EXPECT_EQ(procedure.progress(), 100);
      for (int i : c.keys) {
        const bool applied = i <= c.applied;
        if (deleting) {
          // An applied deletion no longer exists, while an unapplied one still does, so existence
          // must differ from applied.
          EXPECT_NE(fs::exists(install_ / name_of(i)), applied) << name_of(i);
        } else if (applied) {
          EXPECT_EQ(ReadFile(install_ / name_of(i)), "staged " + name_of(i));
        } else {
          EXPECT_FALSE(fs::exists(install_ / name_of(i))) << name_of(i);
        }
      }
    }
    // Removing many/ returns the installation to the fixture state before the next case.
    fs::remove_all(install_ / "many");
  }
}

// Runs program with the argument 30 in a child. If execl fails, the child exits with 127 so it
// never returns into the test.
pid_t StartSleeper(const fs::path& program) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

bool Ended(pid_t pid) {
  // Polls 250 times every 20 ms, five seconds in all.
  for (int i = 0; i < 250; ++i) {
    int status = 0;
    // Ending the process may already have reaped our child.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means the child was already reaped elsewhere, which also counts as ended.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Two copies of sleep share the client's file name but run from different folders. Only the copy
// under install_ belongs to this installation.
TEST_F(UpdateProcedureTest, EndsOnlyThisInstallationsClient) {
  fs::path ours = install_ / "Orvanta";
  fs::path theirs = root_ / "elsewhere/Orvanta";
  fs::create_directories(theirs.parent_path());
  fs::copy_file("/bin/sleep", ours, fs::copy_options::overwrite_existing);
  fs::copy_file("/bin/sleep", theirs, fs::copy_options::overwrite_existing);
  fs::permissions(ours, fs::perms(0755));
  fs::permissions(theirs, fs::perms(0755));
  pid_t our_pid = StartSleeper(ours);
  pid_t their_pid = StartSleeper(theirs);
  ASSERT_GT(our_pid, 0);
  ASSERT_GT(their_pid, 0);
  // Wait until both run their own program rather than the test's.
  for (int i = 0; i < 100; ++i) {
    std::error_code ec;
    // /proc/<pid>/exe moves from the test binary to the copied program once execl succeeds, which
    // is when the processes can be told apart.
    if (fs::read_symlink("/proc/" + std::to_string(our_pid) + "/exe", ec) == ours &&
        fs::read_symlink("/proc/" + std::to_string(their_pid) + "/exe", ec) == theirs)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  UpdateProcedure procedure(options_);
  // Exactly one process is expected to be ended: the copy started from install_.
  EXPECT_EQ(procedure.EndRunningClients(), 1);
  EXPECT_TRUE(Ended(our_pid));
  int status = 0;
  // waitpid with WNOHANG returns 0 while the other child is still running.
  EXPECT_EQ(::waitpid(their_pid, &status, WNOHANG), 0) << "another folder's client must keep running";
  ::kill(their_pid, SIGKILL);
  ::waitpid(their_pid, &status, 0);
}

}  // namespace
