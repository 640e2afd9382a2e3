// A libs folder for the bridge tests whose helper must make instances: a
// TesseloHelper script that runs the session peer (an echoing helper that
// makes every instance it is asked for) beside the built interposer. What
// the peer prints goes to the folder's "peer.log".
#ifndef VISTRAMA_TESTS_HOST_BRIDGE_PEER_FOLDER_H_
#define VISTRAMA_TESTS_HOST_BRIDGE_PEER_FOLDER_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_lines.h"

namespace tesselo::testing_support {

inline std::string FolderOfPath(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Makes `folder` and answers its helper script's path. `mode`: the peer's
// mode, "helper" or one that misbehaves.
inline std::string MakePeerHelperFolder(const std::string& folder,
                                        const std::string& mode = "helper") {
  EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string script = folder + "/TesseloHelper";
  std::ofstream(script) << "#!/bin/sh\nunset LD_PRELOAD\nexec '" << VISTRAMA_BRIDGE_IPC_PEER << "' "
                        << mode << " \"$1\"" << (mode == "helper" ? " 200" : "") << " >'" << folder
                        << "/peer.log'\n";
  EXPECT_EQ(chmod(script.c_str(), 0700), 0);
  EXPECT_EQ(symlink((FolderOfPath(VISTRAMA_TESSELO_HELPER) + "/libtesselohelper.so").c_str(),
                    (folder + "/libtesselohelper.so").c_str()),
            0);
  return script;
}

// The lines the peer of the helper at `script` printed so far.
inline std::vector<std::string> PeerLogLines(const std::string& script) {
  return FileLines(FolderOfPath(script) + "/peer.log");
}

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_HOST_BRIDGE_PEER_FOLDER_H_
