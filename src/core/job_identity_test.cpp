/*
 * Pins jobHash, jobKey and sourceLabel to fixed digests, and checks which inputs change them and
 * which do not.
 */
#include "core/job_identity.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

Job docsJob() {
  Job job;
  job.Name = "Docs";
  job.Source = "D:\\Data\\<a>&b";
  job.Destination = "E:\\Backups\\Đĩa";
  job.Keep = 3;
  return job;
}

// Setting Exclude to an empty list changes the hash, because an absent list and an empty one
// serialise differently.
TEST(JobHash, IsTheDigestOfTheCompactJobInDeclaredOrder) {
  Job job = docsJob();
  EXPECT_EQ(jobHash(job), "c4349ec78540699e74722a63155fd64b6de5d55f6d117aae21f376539991e5aa");
  job.Exclude = std::vector<std::string>{};
  EXPECT_EQ(jobHash(job), "2e999bab297d01df46fe52b79031a8dc4854e8b14450684b903b06993e114561");

  Job multi;
  multi.Name = "Docs";
  multi.Sources = {"D:\\A", "E:\\B"};
  multi.Destination = "E:\\Backups";
  multi.Exclude = std::vector<std::string>{"*.tmp"};
  multi.Keep = 1;
  multi.Watch = true;
  multi.QuietMinutes = 5;
  EXPECT_EQ(jobHash(multi), "8991167327e3427cf3ebd2a560333223d6255bb1effa807cd4850f9e96a1096c");
}

// The two documents list the same members in different orders. jobToJSON imposes a fixed order, so
// both hashes equal the baseline's.
TEST(JobHash, DoesNotDependOnTheOrderOfMembersInTheFile) {
  Config a, b;
  ASSERT_TRUE(decodeConfig(R"({"jobs":[{"name":"Docs","keep":3,"source":"D:\\Data\\<a>&b",)"
                           R"("destination":"E:\\Backups\\Đĩa"}]})", a));
  ASSERT_TRUE(decodeConfig(R"({"jobs":[{"destination":"E:\\Backups\\Đĩa","source":"D:\\Data\\<a>&b",)"
                           R"("keep":3,"name":"Docs"}]})", b));
  EXPECT_EQ(jobHash(a.Jobs[0]), jobHash(docsJob()));
  EXPECT_EQ(jobHash(b.Jobs[0]), jobHash(docsJob()));
}

TEST(JobKey, DependsOnTheNameAlone) {
  Job job = docsJob();
  std::string key = jobKey(job);
  EXPECT_EQ(key, "7af023c43013b9a53fbff7dd4b5821588bba3319308878229740489152c43f6d");
  job.Keep = 9;
  // Changing Keep leaves the key alone but changes the hash.
  EXPECT_EQ(jobKey(job), key);
  EXPECT_NE(jobHash(job), jobHash(docsJob()));
}

TEST(SourceLabel, NamesTheLastFolderWithADigestOfTheCleanedPath) {
  struct Case { PathFlavour flavour; const char* source; const char* want; };
  // A trailing separator and forward slashes clean to the same path, so they give the same label.
  // A UNC share or a drive root has no element after its volume and falls back to "source".
  const Case cases[] = {
      {PathFlavour::windows, "D:\\Data\\Docs", "Docs-0142c646"},
      {PathFlavour::windows, "D:\\Data\\Docs\\", "Docs-0142c646"},
      {PathFlavour::windows, "D:/Data/Docs", "Docs-0142c646"},
      {PathFlavour::windows, "\\\\NAS\\Share", "source-7928d421"},
      {PathFlavour::windows, "D:\\", "source-25176a62"},
      {PathFlavour::posix, "/", "source-8a5edab2"},
      {PathFlavour::posix, "/home/an/Docs/", "Docs-034ed120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(sourceLabel(c.flavour, c.source), c.want);
  }
  // Cleaning keeps the case of the path, so a lower-cased path gets its own digest even with the
  // same last element.
  EXPECT_NE(sourceLabel(PathFlavour::windows, "D:\\data\\docs"), "docs-0142c646");
  // The same last folder under different parents still yields distinct labels, because the digest
  // covers the whole path.
  EXPECT_NE(sourceLabel(PathFlavour::windows, "D:\\A\\Docs"), sourceLabel(PathFlavour::windows, "E:\\B\\Docs"));
}

}  // namespace
}  // namespace corvane
