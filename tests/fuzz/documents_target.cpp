// Small JSON documents read from disk: any JSON value reads back from its own written form;
// a receipt and the two pass documents (schedule and monitor state) decode from anything, and
// what they decoded is written and read back unchanged; the store marker is accepted only with
// its three exact values.
#include "backup/receipt.h"
#include "base/json.h"
#include "fuzz_targets.h"
#include "memory_fs.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "unattended/monitor_state.h"
#include "unattended/schedule_state.h"

namespace corvane::fuzz {
namespace {

std::string root() { return hostFlavour() == PathFlavour::windows ? "C:\\cfg" : "/cfg"; }

Receipt receiptFrom(std::string_view text, const std::string& configPath, const Job& job) {
  MemoryFileSystem fs;
  fs.addFile(receiptPath(configPath, job), std::string(text));
  return readReceipt(fs, configPath, job);
}

void checkJSON(std::string_view input) {
  auto value = parseJSON(input);
  if (!value) return;
  for (JsonStyle style : {JsonStyle::compact, JsonStyle::indented}) {
    std::string written = formatJSON(*value, style);
    auto again = parseJSON(written);
    expect(again.has_value(), "written JSON parses: " + written);
    if (again) expect(formatJSON(*again, style) == written, "written JSON reads back as written: " + written);
  }
}

void checkReceipt(std::string_view input) {
  Job job;
  job.Name = "Fuzz";
  std::string configPath = joinPath(hostFlavour(), root(), "config.json");
  Receipt receipt = receiptFrom(input, configPath, job);
  std::string written = formatJSON(receiptToJSON(receipt), JsonStyle::indented);
  Receipt again = receiptFrom(written, configPath, job);
  expect(formatJSON(receiptToJSON(again), JsonStyle::indented) == written,
         "a receipt reads back as it was written: " + written);
}

// Loads `text` as the document at `path(configPath)`, writes what was loaded, loads that again
// and expects the same written form: whatever decoded (fully or up to an error) survives.
template <class Loaded>
void checkPassDocument(std::string_view input, std::string (*path)(const std::string&),
                       Loaded (*load)(FileSystem&, const std::string&), Json (*toJSON)(const decltype(Loaded::state)&)) {
  std::string configPath = joinPath(hostFlavour(), root(), "config.json");
  auto loadFrom = [&](std::string_view text) {
    MemoryFileSystem fs;
    fs.addFile(path(configPath), std::string(text));
    return load(fs, configPath);
  };
  Loaded loaded = loadFrom(input);
  std::string written = formatJSON(toJSON(loaded.state), JsonStyle::indented);
  Loaded again = loadFrom(written);
  expect(!again.error.has_value(), "a written state document loads without error: " + written);
  expect(formatJSON(toJSON(again.state), JsonStyle::indented) == written,
         "a state document reads back as it was written: " + written);
}

void checkStoreMarker(std::string_view input) {
  MemoryFileSystem fs;
  std::string repository = joinPath(hostFlavour(), root(), "Job");
  std::string objects = joinPath(hostFlavour(), repository, kObjectsFolderName);
  fs.addFolder(objects);
  fs.addFile(joinPath(hostFlavour(), objects, kStoreMarkerName), std::string(input));
  auto store = openChunkStore(fs, repository, false);
  if (!store) return;
  auto value = parseJSON(input);
  expect(value.has_value(), "an accepted store marker is JSON");
}

}  // namespace

void fuzzDocuments(std::string_view input) {
  checkJSON(input);
  checkReceipt(input);
  checkPassDocument(input, schedulePath, loadScheduleState, scheduleStateToJSON);
  checkPassDocument(input, monitorPath, loadMonitor, monitorStateToJSON);
  checkStoreMarker(input);
}

}  // namespace corvane::fuzz
