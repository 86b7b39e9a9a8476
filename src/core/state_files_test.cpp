/*
 * Tests writeJSON's indented output and its all-or-nothing replacement under injected failures. It
 * also tests makeDurableDirAll under a simulated power cut and a failing syncDir, and
 * writeDurableFile's refusal to overwrite an existing file.
 */
#include "core/state_files.h"

#include <gtest/gtest.h>

#include "support/fault_fs.h"
#include "support/power_loss_fs.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::TempDir;

// Leftover writeJSON temporaries start with ".state-". A folder that cannot be listed counts as
// having none.
bool hasTemporaryFile(const std::string& folder) {
  auto entries = hostFileSystem().readDir(folder);
  if (!entries) return false;
  for (const DirEntry& e : *entries) {
    if (e.name.starts_with(".state-")) return true;
  }
  return false;
}

TEST(WriteJSON, WritesTheIndentedFormAndCreatesFolders) {
  TempDir dir;
  std::string path = dir.at("a/b/state.json");
  Json value = Json::object().add("at", "01:00").add("jobs", Json::array());
  ASSERT_TRUE(writeJSON(hostFileSystem(), path, value));
  EXPECT_EQ(dir.read("a/b/state.json"), "{\n  \"at\": \"01:00\",\n  \"jobs\": []\n}");
}

TEST(WriteJSON, LeavesTheOldDocumentWholeWhenAnyStepFails) {
  TempDir dir;
  std::string path = dir.write("state.json", "old");
  // Each pass fails a different step of writeJSON; the old content must survive and no temporary
  // may remain.
  for (const char* op : {"createExclusive", "write", "sync", "close", "rename"}) {
    SCOPED_TRACE(op);
    FaultFileSystem fs(hostFileSystem());
    fs.failEvery(op);
    Status s = writeJSON(fs, path, Json::object().add("new", true));
    EXPECT_FALSE(s);
    EXPECT_EQ(dir.read("state.json"), "old");
    EXPECT_FALSE(hasTemporaryFile(dir.path()));
  }
}

// A power cut right after the call keeps every folder it made; a folder that existed is not
// flushed again.
TEST(MakeDurableDirAll, MakesTheNameOfEveryNewFolderDurable) {
  TempDir dir;
  dir.mkdir("old");
  testing::PowerLossFileSystem fs(hostFileSystem(), dir.path());
  ASSERT_TRUE(makeDurableDirAll(fs, dir.at("old/new/newer")));
  // Every level now exists, so this call makes and syncs nothing.
  ASSERT_TRUE(makeDurableDirAll(fs, dir.at("old/new")));
  ASSERT_TRUE(fs.writeSurvivors(dir.at("after")));
  EXPECT_TRUE(hostFileSystem().status(dir.at("after/old/new/newer")));

  FaultFileSystem unflushable(hostFileSystem());
  unflushable.failEvery("syncDir");
  // Every level already exists, so syncDir is never reached and its failure cannot surface.
  EXPECT_TRUE(makeDurableDirAll(unflushable, dir.at("old/new/newer"))) << "nothing made, nothing flushed";
  // "other" is new, so syncing its parent "old" is required and fails the call.
  EXPECT_FALSE(makeDurableDirAll(unflushable, dir.at("old/other")));
}

TEST(WriteDurableFile, RefusesAnExistingFileAndLeavesItUnchanged) {
  TempDir dir;
  std::string path = dir.write("manifest.json", "keep me");
  Status s = writeDurableFile(hostFileSystem(), path, "other");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), ErrorKind::alreadyExists);
  EXPECT_EQ(dir.read("manifest.json"), "keep me");
  ASSERT_TRUE(writeDurableFile(hostFileSystem(), dir.at("new.json"), "fresh"));
  EXPECT_EQ(dir.read("new.json"), "fresh");
}

}  // namespace
}  // namespace corvane
