// The program's side of the skin: the carried files it writes out, its private temporary
// directory, and how it binds the engine library (in child processes, since a failed binding
// ends the program). Everything runs on real files in a temporary tree: the program's folder,
// drive C:, the runtime and temporary directories.

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/carried.h"
#include "host/paths.h"
#include "host/temp_directory.h"
#include "skin/skin.h"
#include "support.h"

namespace {

using namespace tembrix;
namespace fs = std::filesystem;

// A file that cannot be read gives a marker text, not an empty string, so a comparison with
// expected content fails and the message shows why.
std::string ReadFile(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return "<unreadable>";
  std::string bytes(contents, length);
  g_free(contents);
  return bytes;
}

// The assertion ends only this function: a caller goes on after a failed write, though the test is
// marked as failed.
void WriteFile(const std::string& path, std::string_view bytes) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), bytes.size(), nullptr)) << path;
}

// symlink_status looks at the path itself; status would follow the link and describe its target.
bool IsSymbolicLink(const std::string& path) {
  return fs::is_symlink(fs::symlink_status(path));
}

// A program folder, drive C:, a runtime directory and a temporary directory, all in one tree.
class SkinApplication : public ::testing::Test {
 protected:
  // Builds a fresh tree for each test and points the environment at it, so that the code under
  // test finds these directories and not the user's. ownTemporary_ is only a path here: the
  // directory is left for that code, or for a test's own preparation, to make.
  void SetUp() override {
    root_ = tembrix::testing::MakeTemporaryDirectory("skin-application-XXXXXX");
    ASSERT_FALSE(root_.empty());
    programDirectory_ = root_ + "/program";
    runtime_ = root_ + "/runtime";
    tmp_ = root_ + "/tmp";
    ownTemporary_ = tmp_ + "/tembrix-" + std::to_string(getuid());
    for (const std::string& directory : {programDirectory_, runtime_, tmp_, root_ + "/data"}) {
      ASSERT_EQ(g_mkdir(directory.c_str(), 0700), 0) << directory;
    }
    g_setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", runtime_.c_str(), TRUE);
    g_setenv("TMPDIR", tmp_.c_str(), TRUE);
    FixRunDirectory(programDirectory_ + "/tembrix");
  }

  void TearDown() override {
    // Steps out of the tree first, so that the process is not left in a deleted directory.
    g_chdir("/");
    fs::remove_all(root_);
  }

  std::string root_, programDirectory_, runtime_, tmp_, ownTemporary_;
};

TEST_F(SkinApplication, CarriesTheBuiltEngineAndSkin) {
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole binaries.
  EXPECT_TRUE(kSkinEngineLibrary == ReadFile(ENGINE_FILE));
  EXPECT_TRUE(kSkinFile == ReadFile(SKIN_FILE));
  EXPECT_TRUE(
      kSkinEngineLibrary.starts_with("\x7f"
                                     "ELF"));
}

// What an earlier run or someone else may have left at the path of a written file.
enum class Left { Nothing, LongerFile, ShorterFile, LinkToAnotherFile };

struct LeftCase {
  const char* name;
  Left left;
};

const LeftCase kLeftCases[] = {{"nothing", Left::Nothing},
                               {"a longer file", Left::LongerFile},
                               {"a shorter file", Left::ShorterFile},
                               {"a link to another file", Left::LinkToAnotherFile}};

// Leaves the case's file at path; the file a planted link points to is victim.
void Leave(Left left, const std::string& path, std::string_view carried,
           const std::string& victim) {
  switch (left) {
    case Left::Nothing:
      break;
    case Left::LongerFile:
      // Starts with the right bytes and has 4096 more, so a write that does not truncate would
      // leave the tail and fail the comparison.
      WriteFile(path, std::string(carried) + std::string(4096, 'x'));
      break;
    case Left::ShorterFile:
      WriteFile(path, carried.substr(0, 100));
      break;
    case Left::LinkToAnotherFile:
      // Written anew on each call; ExpectWritten looks for this same text, so a write that went
      // through the link shows up.
      WriteFile(victim, "someone else's file");
      ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
      break;
  }
}

void ExpectWritten(const std::string& path, std::string_view carried, const std::string& victim,
                   const LeftCase& c) {
  // ReadFile follows links, so the content check alone would also pass if the carried bytes had
  // gone through the link into the victim.
  EXPECT_FALSE(IsSymbolicLink(path)) << c.name;
  EXPECT_TRUE(ReadFile(path) == carried) << c.name << ": " << path;
  if (c.left == Left::LinkToAnotherFile) {
    EXPECT_EQ(ReadFile(victim), "someone else's file");
  }
}

TEST_F(SkinApplication, DeployWritesExactlyTheCarriedLibraryBesideTheProgram) {
  const std::string library = programDirectory_ + "/hrttp.dll";
  for (const LeftCase& c : kLeftCases) {
    Leave(c.left, library, kSkinEngineLibrary, root_ + "/victim");
    DeploySkinEngine();
    ExpectWritten(library, kSkinEngineLibrary, root_ + "/victim", c);
    // Leaves the path free for the next case, whose symlink call would fail on an existing file.
    g_remove(library.c_str());
  }
}

TEST_F(SkinApplication, ApplyWritesExactlyTheCarriedSkinIntoTheTemporaryDirectory) {
  // ApplySkin needs the engine, which is looked for beside the program, so the library is written
  // there first.
  DeploySkinEngine();
  const std::string skin = runtime_ + "/1.she";
  for (const LeftCase& c : kLeftCases) {
    Leave(c.left, skin, kSkinFile, root_ + "/victim");
    ApplySkin();
    ExpectWritten(skin, kSkinFile, root_ + "/victim", c);
    g_remove(skin.c_str());
  }
}

TEST_F(SkinApplication, WithoutTemporaryDirectoryTheSkinGoesBesideTheProgram) {
  DeploySkinEngine();
  g_unsetenv("XDG_RUNTIME_DIR");
  // Without a runtime directory the user's own one is next in line. A link at its path makes
  // GetTempDirectory refuse that too, although the link's target is itself a private directory.
  ASSERT_EQ(symlink(runtime_.c_str(), ownTemporary_.c_str()), 0);
  ASSERT_EQ(GetTempDirectory(), "");

  ApplySkin();

  EXPECT_TRUE(ReadFile(programDirectory_ + "/1.she") == kSkinFile);
  // A skin here would mean that the planted link had been followed.
  EXPECT_FALSE(fs::exists(runtime_ + "/1.she"));
}

// Each case prepares the directories and names the one it should give. A private runtime directory
// is preferred; failing that, the user's own under TMPDIR is used, and made if need be; if that
// one is not acceptable either, the result is an empty string.
TEST_F(SkinApplication, TemporaryDirectoryIsPrivateToTheUser) {
  // Giving a directory to another user takes root. For anyone else the last case leaves an
  // ordinary private directory, so its expected result differs.
  const bool root = getuid() == 0;
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string expected;  // host path; empty: none
  } cases[] = {
      {"the runtime directory", [] {}, runtime_},
      {"no runtime directory: the user's own, made", [] { g_unsetenv("XDG_RUNTIME_DIR"); },
       ownTemporary_},
      {"a relative runtime directory", [] { g_setenv("XDG_RUNTIME_DIR", "runtime", TRUE); },
       ownTemporary_},
      {"a missing runtime directory",
       [this] { g_setenv("XDG_RUNTIME_DIR", (root_ + "/gone").c_str(), TRUE); }, ownTemporary_},
      {"a runtime directory open to others", [this] { g_chmod(runtime_.c_str(), 0755); },
       ownTemporary_},
      {"the user's own, made earlier",
       [this] {
         g_unsetenv("XDG_RUNTIME_DIR");
         g_mkdir(ownTemporary_.c_str(), 0700);
       },
       ownTemporary_},
      {"a link planted as the user's own",
       [this] {
         g_unsetenv("XDG_RUNTIME_DIR");
         ASSERT_EQ(symlink(runtime_.c_str(), ownTemporary_.c_str()), 0);
       },
       ""},
      {"the user's own, opened to others",
       [this] {
         g_unsetenv("XDG_RUNTIME_DIR");
         g_mkdir(ownTemporary_.c_str(), 0700);
         // Set by chmod because the mode given to mkdir is narrowed by the umask.
         g_chmod(ownTemporary_.c_str(), 0777);
       },
       ""},
      {"the user's own, made by someone else",
       [this, root] {
         g_unsetenv("XDG_RUNTIME_DIR");
         g_mkdir(ownTemporary_.c_str(), 0700);
         if (root) {
           ASSERT_EQ(chown(ownTemporary_.c_str(), 65534, 65534), 0);
         }
       },
       root ? "" : ownTemporary_},
  };
  for (const Case& c : cases) {
    // These three lines undo the case before: the variable, the mode and the user's own directory.
    // remove_all deletes a planted link itself, not the runtime directory it points to, so the
    // order of the cases does not matter.
    g_setenv("XDG_RUNTIME_DIR", runtime_.c_str(), TRUE);
    g_chmod(runtime_.c_str(), 0700);
    fs::remove_all(ownTemporary_);
    c.prepare();

    const std::string directory = GetTempDirectory();

    if (c.expected.empty()) {
      EXPECT_EQ(directory, "") << c.name;
      continue;
    }
    // The directory comes as a Windows path that ends in a backslash, so a file name can be
    // appended directly; the next check maps such a name back to the host file.
    EXPECT_EQ(directory, WindowsPath(c.expected) + "\\") << c.name;
    EXPECT_EQ(HostPath(directory + "1.she"), c.expected + "/1.she") << c.name;
    // The mask keeps the read, write and execute bits of owner, group and others: 0700 passes,
    // 0755 does not.
    EXPECT_EQ(fs::status(c.expected).permissions() & fs::perms::all, fs::perms::owner_all)
        << c.name;
  }
}

// The probe's run, with the fatal error box closed as a user would close it.
struct ProbeRun {
  // Stays -1 when the probe could not be started or was ended by a signal.
  int status = -1;
  std::string output, errors;
  bool fatalBoxShown = false;
};

// Starts the probe with its output going to files, then polls: each round looks for the fatal box,
// answers it with Return, and lets the main loop notice the child's end. The files are read only
// once the child is gone.
ProbeRun RunProbe(const std::string& root, const std::string& programFile,
                  const std::string& searchPath, const char* mode = nullptr) {
  g_remove((root + "/probe.out").c_str());  // the launcher appends to what it finds
  g_remove((root + "/probe.err").c_str());
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_setenv(launcher, "LD_LIBRARY_PATH", searchPath.c_str(), TRUE);
  g_subprocess_launcher_set_stdout_file_path(launcher, (root + "/probe.out").c_str());
  g_subprocess_launcher_set_stderr_file_path(launcher, (root + "/probe.err").c_str());
  // A null mode ends the argument list early, so the probe then gets the program file alone.
  const char* argv[] = {PROBE_FILE, programFile.c_str(), mode, nullptr};
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
  g_object_unref(launcher);
  ProbeRun run;
  if (child == nullptr) return run;

  bool ended = false;
  g_subprocess_wait_async(
      child, nullptr,
      [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &ended);
  // 600 rounds of 100 ms give the probe about a minute.
  for (int tick = 0; tick < 600 && !ended; ++tick) {
    if (const std::string box = tembrix::testing::FatalBoxWindow(); !box.empty()) {
      run.fatalBoxShown = true;
      tembrix::testing::PressKeyInFatalBox(box, "Return");
    }
    g_usleep(100 * 1000);
    // The callback that sets ended is dispatched from here; sleeping alone would never see the
    // child finish.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  if (!ended) {
    // A forced end comes by signal, so status stays -1 and the caller's status check fails. The
    // exit state may be asked for only after the wait.
    g_subprocess_force_exit(child);
    g_subprocess_wait(child, nullptr, nullptr);
  }
  if (g_subprocess_get_if_exited(child)) run.status = g_subprocess_get_exit_status(child);
  g_object_unref(child);
  run.output = ReadFile(root + "/probe.out");
  run.errors = ReadFile(root + "/probe.err");
  return run;
}

// The engine library's two places: beside the program, and a folder on the linker's search path.
class EngineBinding : public SkinApplication {
 protected:
  enum class Library { None, Engine, WithoutEntry };

  void SetUp() override {
    SkinApplication::SetUp();
    searchPath_ = root_ + "/lib";
    ASSERT_EQ(g_mkdir(searchPath_.c_str(), 0700), 0);
  }

  void Place(Library library, const std::string& directory) {
    if (library == Library::None) return;
    fs::copy_file(library == Library::Engine ? ENGINE_FILE : WITHOUT_ENTRY_FILE,
                  directory + "/hrttp.dll");
  }

  // Fills the two places, then runs the probe. copy_file throws when its target exists, so a place
  // that is to receive a library must hold no hrttp.dll beforehand.
  ProbeRun Probe(Library besideProgram, Library onSearchPath, const char* mode = nullptr) {
    Place(besideProgram, programDirectory_);
    Place(onSearchPath, searchPath_);
    return RunProbe(root_, programDirectory_ + "/tembrix", searchPath_, mode);
  }

  std::string searchPath_;
};

TEST_F(EngineBinding, LoadsTheLibraryBesideTheProgramFirstThenFromTheSearchPath) {
  const ProbeRun both = Probe(Library::Engine, Library::Engine);
  EXPECT_EQ(both.status, 0) << both.errors;
  EXPECT_EQ(both.output, "loaded:\n" + programDirectory_ + "/hrttp.dll\nafter release:\n");

  fs::remove(programDirectory_ + "/hrttp.dll");
  // RunProbe is called directly because the search path still holds its copy from the first run,
  // and Probe would try to copy over it.
  const ProbeRun searched = RunProbe(root_, programDirectory_ + "/tembrix", searchPath_);
  EXPECT_EQ(searched.status, 0) << searched.errors;
  EXPECT_EQ(searched.output, "loaded:\n" + searchPath_ + "/hrttp.dll\nafter release:\n");
  EXPECT_TRUE(fs::exists(runtime_ + "/1.she"));
}

TEST_F(EngineBinding, KeepsTheBoundEntryUntilReleased) {
  const ProbeRun run = Probe(Library::Engine, Library::None, "again");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output,
            "loaded:\n" + programDirectory_ + "/hrttp.dll\napplied again\nafter release:\n");
  EXPECT_FALSE(run.fatalBoxShown);
}

// In the second case a working engine lies on the search path, so falling back to it would exit
// with 0 and fail the test.
TEST_F(EngineBinding, NoLibraryOrNoEntryEndsTheProgramWithTheFatalError) {
  struct Case {
    const char* name;
    Library besideProgram, onSearchPath;
  } cases[] = {
      {"no library anywhere", Library::None, Library::None},
      {"beside the program without the entry; the search path is not tried", Library::WithoutEntry,
       Library::Engine},
      {"on the search path without the entry", Library::None, Library::WithoutEntry},
  };
  for (const Case& c : cases) {
    fs::remove(programDirectory_ + "/hrttp.dll");
    fs::remove(searchPath_ + "/hrttp.dll");

    const ProbeRun run = Probe(c.besideProgram, c.onSearchPath);

    EXPECT_EQ(run.status, 255) << c.name << "\n" << run.output << run.errors;
    EXPECT_TRUE(run.fatalBoxShown) << c.name;
    // Empty output shows that the probe never got as far as its "loaded:" line.
    EXPECT_EQ(run.output, "") << c.name;
    EXPECT_NE(run.errors.find("hrttp.dll"), std::string::npos) << c.name << run.errors;
    EXPECT_NE(run.errors.find("SkinH_AttachEx"), std::string::npos) << c.name << run.errors;
  }
}

}  // namespace
