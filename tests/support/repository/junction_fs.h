// A file-system double that reports chosen paths as junctions (reparse points), both to
// linkStatus and in folder listings, as Windows does. It lets the refusal of links be tested on
// every build, also where no link can be made (Wine).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "support/fault_fs.h"

namespace corvane::testing {

class JunctionFileSystem : public FaultFileSystem {
 public:
  explicit JunctionFileSystem(std::set<std::string> junctions)
      : FaultFileSystem(hostFileSystem()), junctions_(std::move(junctions)) {}

  Result<FileInfo> linkStatus(const std::string& path) override {
    auto info = FaultFileSystem::linkStatus(path);
    if (info && junctions_.contains(path)) info->kind = FileKind::reparsePoint;
    return info;
  }

  Result<std::unique_ptr<DirReader>> openDir(const std::string& path) override {
    auto reader = FaultFileSystem::openDir(path);
    if (!reader) return reader;
    return std::unique_ptr<DirReader>(std::make_unique<Listing>(*this, std::move(*reader), path));
  }

 private:
  class Listing : public DirReader {
   public:
    Listing(JunctionFileSystem& fs, std::unique_ptr<DirReader> inner, std::string folder)
        : fs_(fs), inner_(std::move(inner)), folder_(std::move(folder)) {}
    Result<std::optional<DirEntry>> next() override {
      auto entry = inner_->next();
      if (entry && *entry && fs_.junctions_.contains(joinPath(hostFlavour(), folder_, (*entry)->name))) {
        (*entry)->info.kind = FileKind::reparsePoint;
      }
      return entry;
    }

   private:
    JunctionFileSystem& fs_;
    std::unique_ptr<DirReader> inner_;
    std::string folder_;
  };

  std::set<std::string> junctions_;
};

}  // namespace corvane::testing
