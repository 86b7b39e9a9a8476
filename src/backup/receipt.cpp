/*
 * Keeps per-job receipts as JSON in a "job-results" folder beside the configuration file, named by
 * the job key, next to a per-job lock file. performBackup takes the lock first and may skip when
 * the stored receipt is good. Otherwise it runs backup between two local timestamps and writes a
 * new receipt whatever the outcome. A receipt that cannot be saved fails the attempt even after a
 * successful run.
 */
#include "backup/receipt.h"

#include "backup/backup_run.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "core/state_files.h"
#include "platform/clock.h"

namespace corvane {
namespace {

std::string resultsFolder(const std::string& configPath) {
  PathFlavour flavour = hostFlavour();
  return joinPath(flavour, parentPath(flavour, configPath), "job-results");
}

}  // namespace

Json receiptToJSON(const Receipt& receipt) {
  Json out = Json::object();
  out.add("hash", receipt.Hash).add("started", receipt.Started).add("finished", receipt.Finished);
  out.add("success", receipt.Success).addUnlessEmpty("error", receipt.Error);
  return out;
}

std::string receiptPath(const std::string& configPath, const Job& job) {
  return joinPath(hostFlavour(), resultsFolder(configPath), jobKey(job) + ".json");
}

Receipt readReceipt(FileSystem& fs, const std::string& configPath, const Job& job) {
  Receipt receipt;
  auto text = fs.readFile(receiptPath(configPath, job));
  if (!text) return receipt;
  auto document = parseJSON(*text);
  if (!document) return receipt;
  // A receipt that decodes only in part exists only after outside damage; what was decoded is
  // kept, and goodReceipt still demands a matching hash and success.
  (void)JsonRecord("Receipt")
      .field("hash", receipt.Hash)
      .field("started", receipt.Started)
      .field("finished", receipt.Finished)
      .field("success", receipt.Success)
      .field("error", receipt.Error)
      .decode(*document);
  return receipt;
}

// A start exactly at earliest passes, since only a strictly earlier start is rejected. A receipt
// written under other settings fails the hash comparison.
bool goodReceipt(const Time& earliest, const Receipt& receipt, const Job& job) {
  return receipt.Success && receipt.Hash == jobHash(job) && !(receipt.Started < earliest);
}

Result<bool> performBackup(FileSystem& fs, const std::string& configPath, std::optional<Time> earliest,
                           const Job& job) {
  std::string lockPath = joinPath(hostFlavour(), resultsFolder(configPath), jobKey(job) + ".lock");
  auto lock = acquireLock(fs, lockPath);
  if (!lock) return fail(lock.error());
  // The receipt is read only while the lock is held, so no other attempt on this job can rewrite
  // it in between.
  if (earliest && goodReceipt(*earliest, readReceipt(fs, configPath, job), job)) return true;

  Receipt receipt;
  receipt.Hash = jobHash(job);
  receipt.Started = nowLocal();
  Status run = backup(fs, job);
  receipt.Finished = nowLocal();
  receipt.Success = run.has_value();
  if (!run) receipt.Error = run.error().message();

  Status saved = writeJSON(fs, receiptPath(configPath, job), receiptToJSON(receipt));
  if (!saved) {
    Error lost = wrapFormat("cannot save backup result: " + saved.error().message(), saved.error());
    // After a successful run only the save error is returned. When both fail, the run's error
    // comes first in the joined error.
    return fail(run ? lost : joinErrors({run.error(), lost}));
  }
  if (!run) return fail(run.error());
  return false;
}

}  // namespace corvane
