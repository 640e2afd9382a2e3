// The engine's exported tables called directly by embed_table_probe, a
// second process that starts the engine as the browser does.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/gecko/embed_api.h"
#include "support/child_process.h"
#include "support/host_program_env.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

TEST(EmbedTableTest, EntriesRefuseForeignControllersAndKeepTheirContracts) {
  testing_support::ScopedTempDir home("vistrama-embed-table");
  ASSERT_TRUE(home.ok());
  // A feed on the loopback interface that nothing serves: opening it is
  // enough for the feed controller to describe it.
  const std::string spec = "url=http%3A%2F%2F127.0.0.1%3A9%2Ffeed.xml";
  const testing_support::ChildResult run =
      testing_support::RunChild({VISTRAMA_EMBED_TABLE_PROBE, VISTRAMA_EXTENSION_FOLDER, spec},
                                testing_support::HostProgramEnvironment(home.path()), home.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string none = "feed=null,0 title=null,0 event=0 native=0 layer=null exchange=empty";
  const std::vector<std::string> expected = {
      std::string("version ") + kEmbedApiVersion,
      "reserved null null null",
      // Null, foreign and ended controllers reach nothing.
      "null " + none + " open=0",
      "foreign " + none + " open=0",
      // Only the local machine's http page is trusted (bad UTF-8, empty
      // and null texts never).
      "trusted 1 0 0 0 0",
      "create ok",
      // Without a window the window entries answer nothing; the feed is
      // "f=Home", six bytes; an empty title is no block.
      "no-window feed=f=Home,6 title=null,0 event=0 native=0 layer=null exchange=empty open=0",
      "feed f=Home,6",
      "title null,0",
      "open 1 again 1",
      // The feed is applied by the main queue, after the call.
      "set-feed at-once f=Home,6",
      "set-feed later changed cs=11&" + spec + "," + std::to_string(6 + spec.size()),
      // A then B: the second exchange hands A back; removing hands B back.
      "exchange empty A B",
      // A side beyond the renderer's limit is clamped to it.
      "huge 16384x30",
      "sound 64x48",
      // Posted tasks run later, on the main queue; a null task is nothing.
      "posted 0 1",
      "ended " + none + " open=0",
  };
  EXPECT_EQ(lines, expected) << run.err;
}

}  // namespace
}  // namespace tesselo
