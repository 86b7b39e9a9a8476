/*
 * Tests receipts and performBackup with real backups into a temporary folder. The configuration
 * path points into a missing "cfg" folder, so receipts and locks land in "cfg/job-results". An
 * empty sink discards event lines.
 */
#include "backup/receipt.h"

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "support/fault_fs.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::TempDir;

class Receipts : public ::testing::Test {
 protected:
  Receipts() {
    setEventSink([](std::string_view) {});
    job.Name = "Docs";
    job.Source = dir.mkdir("src");
    job.Destination = dir.at("dest");
    job.Keep = 2;
    config = dir.at("cfg/config.json");
  }
  ~Receipts() override { setEventSink(nullptr); }

  std::string receiptText() { return hostFileSystem().readFile(receiptPath(config, job)).value_or(""); }

  TempDir dir;
  Job job;
  std::string config;
};

// Each failing case breaks one condition of a good receipt: a start one second early, a failed
// run, or an Exclude change that alters the job's hash.
TEST(GoodReceipt, NeedsSuccessTheCurrentHashAndAStartNoEarlier) {
  Job job;
  job.Name = "a";
  Time earliest = Time::fromUnix(1'800'000'000, 0);
  Receipt good{jobHash(job), earliest, earliest.addSeconds(5), true, ""};
  EXPECT_TRUE(goodReceipt(earliest, good, job));
  Receipt early = good;
  early.Started = earliest.addSeconds(-1);
  EXPECT_FALSE(goodReceipt(earliest, early, job));
  Receipt failed = good;
  failed.Success = false;
  EXPECT_FALSE(goodReceipt(earliest, failed, job));
  Job changed = job;
  changed.Exclude = std::vector<std::string>{"*.tmp"};
  EXPECT_FALSE(goodReceipt(earliest, good, changed));
}

// With no earliest time the first attempt always runs and returns false. Passing its own start
// time skips the run and leaves the receipt byte for byte. Changing Exclude forces a new run and a
// new receipt.
TEST_F(Receipts, RecordSuccessWithoutAnErrorMemberAndSkipWhenGood) {
  auto first = performBackup(hostFileSystem(), config, std::nullopt, job);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_FALSE(*first);
  std::string written = receiptText();
  Receipt receipt = readReceipt(hostFileSystem(), config, job);
  EXPECT_TRUE(receipt.Success);
  EXPECT_EQ(receipt.Hash, jobHash(job));
  EXPECT_EQ(written.find("\"error\""), std::string::npos) << written;

  auto skipped = performBackup(hostFileSystem(), config, receipt.Started, job);
  ASSERT_TRUE(skipped);
  EXPECT_TRUE(*skipped);
  EXPECT_EQ(receiptText(), written);

  job.Exclude = std::vector<std::string>{"*.tmp"};
  auto changed = performBackup(hostFileSystem(), config, receipt.Started, job);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_NE(receiptText(), written);
}

// With the source removed, backup fails, yet a receipt is still written holding Success false and
// the run's message.
TEST_F(Receipts, RecordAFailedRunAndStillReturnItsError) {
  ASSERT_TRUE(hostFileSystem().removeAll(job.Source));
  auto run = performBackup(hostFileSystem(), config, std::nullopt, job);
  ASSERT_FALSE(run);
  Receipt receipt = readReceipt(hostFileSystem(), config, job);
  EXPECT_FALSE(receipt.Success);
  EXPECT_EQ(receipt.Error, run.error().message());
}

// Every createExclusive under "job-results" fails with noSpace. A good run then fails only on the
// save, and a run with no source yields both errors, the save error second.
TEST_F(Receipts, JoinALostReceiptWithTheRunsOwnError) {
  FaultFileSystem fs(hostFileSystem());
  fs.failEvery("createExclusive", ErrorKind::noSpace, "job-results");
  auto saved = performBackup(fs, config, std::nullopt, job);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message().starts_with("cannot save backup result: createExclusive "));

  ASSERT_TRUE(hostFileSystem().removeAll(job.Source));
  auto both = performBackup(fs, config, std::nullopt, job);
  ASSERT_FALSE(both);
  ASSERT_EQ(both.error().joined().size(), 2u);
  EXPECT_TRUE(both.error().joined()[1].message().starts_with("cannot save backup result: "));
}

// A lock held by the test makes the attempt fail with errAlreadyRunning alone, and no receipt file
// is created.
TEST_F(Receipts, LeaveTheReceiptAloneWhileAnotherAttemptHoldsTheJob) {
  auto held = acquireLock(hostFileSystem(), joinPath(hostFlavour(), dir.at("cfg/job-results"), jobKey(job) + ".lock"));
  ASSERT_TRUE(held);
  auto run = performBackup(hostFileSystem(), config, std::nullopt, job);
  ASSERT_FALSE(run);
  EXPECT_TRUE(isError(run.error(), errAlreadyRunning()));
  EXPECT_EQ(run.error().message(), errAlreadyRunning().message());
  EXPECT_EQ(receiptText(), "");
}

}  // namespace
}  // namespace corvane
