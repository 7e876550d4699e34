/*
 * Checks the lines in which the filter compiler reports what it has stored. StoredLine writes such
 * a line and StoredIn reads the stored name back from it, first on fixed strings and then on the
 * output of the real compiler program. The expected names for that run are computed here from the
 * same list text that the compiler reads from disk.
 */
#include "browser/compiler_lines.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "filters/filter_lists.h"
#include "support.h"

namespace tembrix::browser {
namespace {

TEST(CompilerLinesTest, AStoredLineTellsOfWhatWasStored) {
  for (const char* stored : {"address-blocks", "site-hiding", "0123abcd-1-of-4"}) {
    const std::string line = StoredLine(stored);
    ASSERT_TRUE(line.ends_with("\n")) << line;
    // StoredIn takes a line without its line break, as std::getline hands it over in
    // StoredByCompiler.
    EXPECT_EQ(StoredIn(line.substr(0, line.size() - 1)), stored);
  }
}

TEST(CompilerLinesTest, OtherLinesTellOfNothing) {
  for (const char* line : {"", "stored", "stored ", "Stored x", " stored x", "compiled x"}) {
    EXPECT_EQ(StoredIn(line), std::nullopt) << '"' << line << '"';
  }
}

// Runs the compiler and returns the stored names in the order it told them. A line that does not
// parse fails the test but is skipped, since a gtest ASSERT cannot be used in a function that
// returns a value.
std::vector<std::string> StoredByCompiler(const std::string& store, const std::string& list) {
  std::istringstream lines(testing::CommandOutput({TEMBRIX_FILTER_COMPILER, store, list}));
  std::vector<std::string> stored;
  for (std::string line; std::getline(lines, line);) {
    const std::optional<std::string> told = StoredIn(line);
    EXPECT_TRUE(told) << "a line of the compiler's that tells of nothing: " << line;
    if (told) stored.push_back(*told);
  }
  return stored;
}

// The real compiler on a small list: the files of what the engine does not compile first, then
// every list in turn, and the same again, at once, for a store that holds them all.
TEST(CompilerLinesTest, TheCompilerTellsOfEachFileAndListInTurn) {
  const std::string folder = testing::MakeTemporaryDirectory("tembrix-compiler-XXXXXX");
  // With an empty folder name, the paths below would start at the file system's root.
  ASSERT_FALSE(folder.empty());
  const std::string text =
      "||ads.example^\n"
      "||tracker.example^$third-party\n"
      "example.com##.banner\n"
      "##.advert-box\n";
  const std::string list = folder + "/list.txt";
  ASSERT_TRUE(
      g_file_set_contents(list.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr));
  const std::string name = CompiledListsName({text});
  const std::size_t lists = ConvertFilterLists({text}).lists.size();
  // Without a list, the loop below would add nothing and the order of the lists would go untested.
  ASSERT_GT(lists, 0u);
  std::vector<std::string> expected{kAddressBlocksFile, kSiteHidingFile};
  // Lists are numbered from 1: with two lists, the two fixed files are followed by list 1 of 2 and
  // list 2 of 2.
  for (std::size_t i = 1; i <= lists; ++i) {
    expected.push_back(ListIdentifier(name, {.list = i, .lists = lists}));
  }
  const std::string store = folder + "/store";
  EXPECT_EQ(StoredByCompiler(store, list), expected) << "a new store";
  EXPECT_EQ(StoredByCompiler(store, list), expected) << "a store that holds them";
  testing::CommandOutput({"rm", "-rf", folder});
}

}  // namespace
}  // namespace tembrix::browser
