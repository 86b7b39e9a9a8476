// The benchmark corpus: a seeded, reproducible tree of about 1.6 GiB, and a mutation step that
// changes about 2% of its files. Every file's size and bytes follow from the seed and the file's
// path alone, so "reset" can rewrite exactly the files that "mutate" touched.
//
//   corpus generate DIR   8 files of 100-200 MiB, 300 of 1-8 MiB, 20,000 of 0.5-16 KiB four
//                         folders deep, and a few duplicates
//   corpus mutate DIR     appends to 300 small and 5 medium files, rewrites 1 MiB in the middle
//                         of 3 large files, adds 100 new small files
//   corpus reset DIR      undoes mutate
//
// The bytes come from xoshiro256**, so they do not compress and never repeat across files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeed = 20260515;
constexpr uint64_t kMiB = 1 << 20;

uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

uint64_t seedOf(const std::string& text, uint64_t salt) {
  uint64_t h = kSeed ^ (salt * 0x100000001b3ULL);
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

class Random {
 public:
  explicit Random(uint64_t seed) {
    for (uint64_t& word : s_) word = splitmix(seed);
  }
  uint64_t next() {
    uint64_t result = rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // A number in [low, high], skewed towards low by `power` (1 = uniform).
  uint64_t between(uint64_t low, uint64_t high, int power) {
    double u = static_cast<double>(next() >> 11) / static_cast<double>(1ULL << 53);
    double skewed = u;
    for (int i = 1; i < power; ++i) skewed *= u;
    return low + static_cast<uint64_t>(skewed * static_cast<double>(high - low));
  }
  void fill(char* out, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t v = next();
      std::memcpy(out + i, &v, 8);
    }
    if (i < n) {
      uint64_t v = next();
      std::memcpy(out + i, &v, n - i);
    }
  }

 private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
};

struct Spec {
  std::string path;  // relative, '/'-separated
  uint64_t size;
  std::string contentOf;  // the path whose bytes it holds (itself, or the original of a duplicate)
};

std::string number(int n, int width) {
  std::string text = std::to_string(n);
  return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}

uint64_t sizeOf(const std::string& path, uint64_t low, uint64_t high, int power) {
  return Random(seedOf(path, 1)).between(low, high, power);
}

std::vector<Spec> corpusFiles() {
  std::vector<Spec> files;
  auto add = [&](std::string path, uint64_t low, uint64_t high, int power) {
    uint64_t size = sizeOf(path, low, high, power);
    files.push_back({path, size, path});
  };
  for (int i = 0; i < 8; ++i) add("large/video-" + number(i, 2) + ".bin", 100 * kMiB, 200 * kMiB, 4);
  for (int i = 0; i < 300; ++i) {
    add("medium/set-" + number(i % 10, 2) + "/doc-" + number(i, 3) + ".bin", kMiB, 8 * kMiB, 6);
  }
  int n = 0;
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      for (int c = 0; c < 5; ++c)
        for (int d = 0; d < 8; ++d)
          for (int f = 0; f < 20; ++f, ++n) {
            add("small/a" + number(a, 1) + "/b" + number(b, 1) + "/c" + number(c, 1) + "/d" + number(d, 1) +
                    "/note-" + number(n, 5) + ".txt",
                512, 16384, 2);
          }
  // Duplicates: whole copies under other names.
  const std::vector<std::pair<std::string, size_t>> copies = {
      {"duplicates/doc-copy-1.bin", 8 + 3}, {"duplicates/doc-copy-2.bin", 8 + 150},
      {"duplicates/note-copy-1.txt", 308 + 10}, {"duplicates/note-copy-2.txt", 308 + 9999},
      {"duplicates/note-copy-3.txt", 308 + 19999}};
  for (const auto& [path, index] : copies) files.push_back({path, files[index].size, files[index].path});
  return files;
}

void writeBytes(const fs::path& file, const std::string& contentOf, uint64_t offset, uint64_t size,
                std::ios::openmode mode) {
  // A file's bytes are one stream per file, so appends and rewrites draw from a salt of their own.
  Random random(seedOf(contentOf, 2 + offset));
  std::ofstream out(file, mode);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  std::vector<char> block(std::min<uint64_t>(size, 4 * kMiB));
  for (uint64_t done = 0; done < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), size - done));
    random.fill(block.data(), n);
    out.write(block.data(), static_cast<std::streamsize>(n));
    done += n;
  }
  if (!out) throw std::runtime_error("write failed: " + file.string());
}

void writeFile(const fs::path& root, const Spec& spec) {
  fs::path file = root / spec.path;
  fs::create_directories(file.parent_path());
  writeBytes(file, spec.contentOf, 0, spec.size, std::ios::binary | std::ios::trunc);
}

struct Mutation {
  std::vector<const Spec*> appended;   // small and medium files that grow
  std::vector<const Spec*> rewritten;  // large files with 1 MiB rewritten in the middle
  std::vector<Spec> added;             // new small files
};

Mutation mutationOf(const std::vector<Spec>& files) {
  Mutation m;
  for (int i = 0; i < 300; ++i) m.appended.push_back(&files[308 + static_cast<size_t>(i) * 66]);
  for (int i = 0; i < 5; ++i) m.appended.push_back(&files[8 + static_cast<size_t>(i) * 60]);
  for (int i = 0; i < 3; ++i) m.rewritten.push_back(&files[static_cast<size_t>(i) * 3]);
  for (int i = 0; i < 100; ++i) {
    std::string path = "small/a" + number(i % 5, 1) + "/new/note-new-" + number(i, 3) + ".txt";
    m.added.push_back({path, sizeOf(path, 512, 16384, 2), path});
  }
  return m;
}

void mutate(const fs::path& root, const std::vector<Spec>& files) {
  Mutation m = mutationOf(files);
  for (const Spec* spec : m.appended) {
    uint64_t extra = spec->size > kMiB ? 64 * 1024 : 1024 + spec->size % 3072;
    writeBytes(root / spec->path, spec->contentOf, spec->size + 1, extra, std::ios::binary | std::ios::app);
  }
  for (const Spec* spec : m.rewritten) {
    std::vector<char> block(kMiB);
    uint64_t middle = spec->size / 2;
    Random(seedOf(spec->contentOf, 2 + middle)).fill(block.data(), block.size());
    std::fstream f(root / spec->path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(middle));
    f.write(block.data(), static_cast<std::streamsize>(block.size()));
    if (!f) throw std::runtime_error("rewrite failed: " + spec->path);
  }
  for (const Spec& spec : m.added) writeFile(root, spec);
}

void reset(const fs::path& root, const std::vector<Spec>& files) {
  Mutation m = mutationOf(files);
  for (const Spec* spec : m.appended) writeFile(root, *spec);
  for (const Spec* spec : m.rewritten) writeFile(root, *spec);
  for (const Spec& spec : m.added) fs::remove(root / spec.path);
  for (int i = 0; i < 5; ++i) fs::remove(root / ("small/a" + number(i, 1) + "/new"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: corpus generate|mutate|reset DIR\n";
    return 2;
  }
  std::string command = argv[1];
  fs::path root = argv[2];
  std::vector<Spec> files = corpusFiles();
  try {
    if (command == "generate") {
      uint64_t total = 0;
      for (const Spec& spec : files) {
        writeFile(root, spec);
        total += spec.size;
      }
      std::printf("%zu files, %.2f GiB\n", files.size(), static_cast<double>(total) / (1024.0 * kMiB));
    } else if (command == "mutate") {
      mutate(root, files);
    } else if (command == "reset") {
      reset(root, files);
    } else {
      std::cerr << "unknown command " << command << "\n";
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "corpus: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
