/*
 * Walks a source folder depth first and appends its entries to the manifest. run checks that the
 * source is a directory, walkFolder lists one folder, and recordEntry handles each child,
 * recursing through walkFolder for subfolders. Host-flavoured relative paths locate items on disk
 * and under `data`, while recorded paths are joined with '/' starting from `label`. The first
 * failure stops the walk and is returned to the caller.
 */
#include "backup/source_walk.h"

#include "platform/clock.h"

namespace corvane {
namespace {

std::string joinRecorded(const std::string& parent, const std::string& name) {
  // An empty parent lets the name stand alone: "" and "a" give "a", while "src" and "a" give
  // "src/a".
  return parent.empty() ? name : parent + "/" + name;
}

}  // namespace

Status SourceWalk::run(const std::string& source) {
  auto info = fs.linkStatus(source);
  if (!info) return fail(info.error());
  // A linked source would add nothing while the run reports success, and retention could then
  // delete the older snapshots that still hold its data.
  if (!info->isDirectory()) return fail("unsupported source: " + source);
  // An empty relative path stands for the source folder itself, and recorded paths start at
  // `label`.
  return walkFolder(source, "", label);
}

Status SourceWalk::walkFolder(const std::string& source, const std::string& relative, const std::string& recorded) {
  PathFlavour flavour = hostFlavour();
  // The source itself is read without joining, so an empty relative path adds no trailing
  // separator.
  auto entries = fs.readDir(relative.empty() ? source : joinPath(flavour, source, relative));
  if (!entries) return fail(entries.error());
  for (const DirEntry& entry : *entries) {
    std::string childRelative =
        relative.empty() ? entry.name : relative + pathSeparator(flavour) + entry.name;
    // Exclusion is tested on the host-flavoured relative path before any recursion, so nothing
    // below an excluded folder is visited.
    if (excluded(flavour, childRelative, job)) continue;
    // The first failing entry ends the walk, and later entries in this folder are not recorded.
    if (Status s = recordEntry(source, childRelative, joinRecorded(recorded, entry.name), entry); !s) return s;
  }
  return ok();
}

Status SourceWalk::recordEntry(const std::string& source, const std::string& relative, const std::string& recorded,
                               const DirEntry& entry) {
  PathFlavour flavour = hostFlavour();
  std::string full = joinPath(flavour, source, relative);
  if (entry.info.isLink()) return fail("unsupported link/reparse point: " + full);
  if (entry.info.isDirectory()) {
    // The folder is recreated under `data` at the same relative path with mode 0700, before its
    // contents are walked; a failure is prefixed with the full source path.
    if (Status made = fs.makeDirAll(joinPath(flavour, data, relative), 0700); !made) return fail(wrap(full, made.error()));
    Entry folder;
    folder.Path = recorded;
    folder.Directory = true;
    folder.Modified = toLocal(Time::fromUnixNanos(entry.info.modifiedNanos));
    // The folder's entry is appended before anything below it, so parents precede their contents
    // in the manifest.
    manifest.Entries.push_back(std::move(folder));
    return walkFolder(source, relative, recorded);
  }
  auto captured = store.capture(full);
  if (!captured) return fail(wrap(full, captured.error()));
  // The capture's own Path is replaced by the recorded path.
  captured->Path = recorded;
  manifest.Entries.push_back(std::move(*captured));
  return ok();
}

}  // namespace corvane
