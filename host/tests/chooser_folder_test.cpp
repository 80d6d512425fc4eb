#include "shell/chooser_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nuvora::shell {
namespace {

TEST(ChooserFolder, PrefersTheLastFolderThenPicturesThenHome) {
  struct Case {
    const char* name;
    const char* last_used;
    const char* pictures;
    std::set<std::string> existing;
    const char* expected;
  };
  const Case cases[] = {
      {"first pick: the pictures folder",
       "",
       "/home/ana/Pictures",
       {"/home/ana/Pictures", "/home/ana"},
       "/home/ana/Pictures"},
      {"no pictures folder on disk: home", "", "/home/ana/Pictures", {"/home/ana"}, "/home/ana"},
      {"no pictures location at all: home", "", "", {"/home/ana"}, "/home/ana"},
      {"a later pick: where the last one was",
       "/home/ana/Desktop",
       "/home/ana/Pictures",
       {"/home/ana/Desktop", "/home/ana/Pictures"},
       "/home/ana/Desktop"},
      {"the last folder is gone: pictures",
       "/media/stick/photos",
       "/home/ana/Pictures",
       {"/home/ana/Pictures"},
       "/home/ana/Pictures"},
  };
  for (const Case& c : cases) {
    const auto exists = [&](std::string_view folder) { return c.existing.count(std::string(folder)) > 0; };
    EXPECT_EQ(chooser_start_folder(c.last_used, c.pictures, "/home/ana", exists), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace nuvora::shell
