/*
 * Runs the updater window against a loopback HTTP server, scripted message boxes, a manual event
 * loop and a recorder of started processes, all held by one fixture. Each test serves a version
 * list and a zip package, builds a window, and queues the boxes it expects in the order they must
 * appear. It then calls FormActivate once. Afterwards it checks the version key in the brand file,
 * the files in the program folder, the progress bar and label, and that the main program was
 * started. SetUp writes the server address and the starting version 1.0 before any window is
 * built.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>

#include "online/version_list.h"
#include "platform/ini_file.h"
#include "support/kad_harness.h"
#include "support/loopback_http_server.h"

namespace kad::updater {
namespace {

using test::LoopbackHttpServer;
using test::readWholeFile;
namespace fs = std::filesystem;

// A std::string copy of the version list path, used as the key when the loopback server is told
// what to serve or fail for it.
const std::string kListPath(online::kVersionListPath);

// Every test starts with an empty program folder and a brand file that points at the loopback
// server; the fakes are shared by every window a test builds.
class UpdaterTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  test::TempDir dir;
  test::TempDir work;
  test::ScriptedDialogs dialogs;
  test::ManualLoop loop;
  test::RecordingProcesses processes;
  // Appending "" gives the temporary folder a trailing separator; the escape check further down
  // looks at the parent of dir itself.
  fs::path programDir = dir.path() / "";
  // Defaults to the program folder. A derived fixture may repoint it in its constructor, which
  // runs before SetUp, so the brand file is then written in the other folder.
  fs::path brandDir = programDir;

  void SetUp() override {
    brand().writeString("Atualiza", "Servidor", server.baseUrl());
    brand().writeString("Version", "VER_KAD_RQV527E1PU", "1.0");
  }
  // Built anew on each call from the file on disk, so a read after FormActivate sees what the
  // updater recorded there.
  platform::IniFile brand() const { return platform::IniFile(brandDir / "DORN.ini"); }
  // The zip is built in the separate work folder, so a KADc.zip found in the program folder
  // afterwards could only be the updater's own download.
  void servePackage(const std::vector<test::ZipMember>& members) {
    test::makeZipWithZipProgram(work.path() / "KADc.zip", members);
    server.serve(kProgramPackagePath, readWholeFile(work.path() / "KADc.zip"));
  }
  // Each window gets the same folders and the same fakes, so boxes and started processes are
  // counted across every window a test builds.
  TForm1 window() { return TForm1(UpdaterEnvironment{programDir, brandDir, dialogs, loop, processes}); }
  // Used after success and after failure alike. There must be exactly one start, of kad-main in
  // the program folder, with no arguments and that folder as its working directory, and the loop
  // must have been asked to quit.
  void expectMainProgramStarted() {
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].program, programDir / "kad-main");
    EXPECT_TRUE(processes.started[0].arguments.empty());
    EXPECT_EQ(processes.started[0].workingDirectory, programDir);
    EXPECT_TRUE(loop.quitRequested());
  }
};

TEST_F(UpdaterTest, SuccessUnpacksTheProgramWritesTheVersionWithoutCrAndStartsIt) {
  // The lines end in CRLF and are followed by an empty line; the version check below shows that
  // the "\r" after 1.1 must not reach the brand file.
  server.serve(kListPath, "KAD_RQV527E1PU\r\n1.1\r\nKAD\r\n\r\n");
  // Mode 0755 on kad-main is what the owner-execute check further down looks for.
  servePackage({{"kad-main", "#!/bin/sh\n", 0755}, {"help/manual.txt", "help"}});
  // An existing help folder and an old kad-main make the unpack write into a folder that exists
  // and overwrite a file that exists.
  fs::create_directories(programDir / "help");
  test::writeWholeFile(programDir / "kad-main", "old program");

  TForm1 updater = window();
  EXPECT_EQ(updater.form.root().caption(), "KAD");
  EXPECT_EQ(updater.form["Label1"].caption(), "Atualizando KAD");
  dialogs.expectMessage("O KAD vai baixar a nova versão agora.");
  dialogs.expectMessage("A atualização foi concluída com sucesso!");
  // FormActivate runs the whole update before it returns, and the two queued boxes must be shown
  // in that order.
  updater.FormActivate();

  EXPECT_EQ(brand().readString("Version", "VER_KAD_RQV527E1PU", ""), "1.1");
  EXPECT_EQ(readWholeFile(programDir / "kad-main"), "#!/bin/sh\n");
  EXPECT_TRUE((fs::status(programDir / "kad-main").permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(readWholeFile(programDir / "help/manual.txt"), "help");
  EXPECT_FALSE(fs::exists(programDir / "KADc.zip"));
  EXPECT_EQ(updater.form["ProgressBar1"].position(), 100);
  EXPECT_EQ(updater.form["Label2"].caption(), "100%");
  // Both the list request and the package request must carry this user agent.
  for (const auto& request : server.requests()) EXPECT_EQ(request.agent, "KADu");
  expectMainProgramStarted();

  // Activated again, it does not run a second time.
  updater.FormActivate();
  EXPECT_EQ(processes.started.size(), 1u);
}

// The updater of an install whose written files are kept in another folder (the user's data
// folder, or KAD_HOME's): the servers are read from the brand file there and the version recorded
// in it; the programs still land beside the updater.
class UpdaterWithDataFolderTest : public UpdaterTest {
 protected:
  // Runs before SetUp, so the brand file with the server address and version 1.0 is created in the
  // data folder and not beside the program.
  UpdaterWithDataFolderTest() { brandDir = data.path() / ""; }
  test::TempDir data;
};

TEST_F(UpdaterWithDataFolderTest, TheBrandFileAmongTheWrittenFilesIsReadAndRecorded) {
  server.serve(kListPath, "KAD_RQV527E1PU\r\n1.1\r\nKAD\r\n\r\n");
  servePackage({{"kad-main", "#!/bin/sh\n", 0755}});
  TForm1 updater = window();
  dialogs.expectMessage("O KAD vai baixar a nova versão agora.");
  dialogs.expectMessage("A atualização foi concluída com sucesso!");
  updater.FormActivate();

  EXPECT_EQ(brand().readString("Version", "VER_KAD_RQV527E1PU", ""), "1.1");
  // The brand file must not be copied or created beside the programs.
  EXPECT_FALSE(fs::exists(programDir / "DORN.ini"));
  EXPECT_EQ(readWholeFile(programDir / "kad-main"), "#!/bin/sh\n");
  expectMainProgramStarted();
}

// Each case configures the server and the program folder is never reset, so every case finds the
// same old kad-main written once below.
TEST_F(UpdaterTest, EveryFailureReportsStartsTheOldProgramAndKeepsTheVersion) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    // When false, only the opening and failure boxes are queued.
    bool serverMessage;  // the "cannot connect" box comes before the failure box
  };
  const std::vector<Case> cases = {
      {"version list missing", [this] { server.fail(kListPath, 404); servePackage({{"kad-main", "x"}}); },
       true},
      {"package answers 500", [this] { server.serve(kListPath, "KAD_RQV527E1PU\n1.1\n"); server.fail(kProgramPackagePath, 500); },
       true},
      {"package cut short",
       [this] {
         server.serve(kListPath, "KAD_RQV527E1PU\n1.1\n");
         // The package is cut short partway, so the download ends before the announced size is
         // reached.
         server.cutAfter(kProgramPackagePath, std::string(30000, 'p'), 1000);
       },
       true},
      {"package is no zip", [this] { server.serve(kListPath, "KAD_RQV527E1PU\n1.1\n"); server.serve(kProgramPackagePath, "<html/>"); },
       false},
      // One entry that would leave the folder: the good new program beside it is not installed either.
      {"package with an escaping entry",
       [this] {
         server.serve(kListPath, "KAD_RQV527E1PU\n1.1\n");
         // Both entries are in the same zip, so refusing the escaping one must also keep the good
         // kad-main out.
         servePackage({{"kad-main", "new program", 0755}, {"../escaped", "x"}});
       },
       false},
      {"package with a damaged entry",
       [this] {
         server.serve(kListPath, "KAD_RQV527E1PU\n1.1\n");
         test::makeZipWithZipProgram(work.path() / "KADc.zip", {{"kad-main", "new program"}, {"lib.so", "new lib"}});
         // The damaged entry comes after a good one, so kad-main would already be unpacked if
         // files were written one by one.
         test::damageZipEntry(work.path() / "KADc.zip", "lib.so");
         server.serve(kProgramPackagePath, readWholeFile(work.path() / "KADc.zip"));
       },
       false},
  };
  test::writeWholeFile(programDir / "kad-main", "old program");
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Cleared for each case so that expectMainProgramStarted counts only this window's start.
    processes.started.clear();
    testCase.setUp();
    TForm1 updater = window();
    // These texts are parts of the full messages that the success test queues.
    dialogs.expectMessage("O KAD vai baixar");
    if (testCase.serverMessage) dialogs.expectMessage("Não foi possível conectar com o servidor");
    dialogs.expectMessage("A atualização falhou...");
    updater.FormActivate();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(brand().readString("Version", "VER_KAD_RQV527E1PU", ""), "1.0");
    EXPECT_FALSE(fs::exists(programDir / "KADc.zip"));
    // A failure leaves the bar and its label at zero, not wherever the download stopped.
    EXPECT_EQ(updater.form["ProgressBar1"].position(), 0);
    EXPECT_EQ(updater.form["Label2"].caption(), "0%");
    EXPECT_EQ(readWholeFile(programDir / "kad-main"), "old program");
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists(programDir / "lib.so"));
    expectMainProgramStarted();
  }
}

// A package that holds only the other system's programs changes nothing, says why, and its
// version is kept as refused so that the main program does not offer it again.
TEST_F(UpdaterTest, APackageWithoutThisSystemsProgramIsRefusedWhole) {
  // Picks the main program name that this build does not use: "kad-main.exe" where
  // kMainProgramFile is "kad-main", and "kad-main" otherwise.
  const std::string otherSystems = kMainProgramFile == std::string("kad-main") ? "kad-main.exe" : "kad-main";
  server.serve(kListPath, "KAD_RQV527E1PU\r\n1.1\r\n");
  servePackage({{otherSystems, "the other system's program"}, {"help/manual.txt", "help"}});
  test::writeWholeFile(programDir / kMainProgramFile, "old program");

  TForm1 updater = window();
  dialogs.expectMessage("O KAD vai baixar");
  dialogs.expectMessage("O pacote do servidor não contém programa para este sistema.\nNada foi alterado.");
  dialogs.expectMessage("A atualização falhou...");
  updater.FormActivate();
  EXPECT_TRUE(dialogs.allAnswered());
  EXPECT_EQ(readWholeFile(programDir / kMainProgramFile), "old program");
  EXPECT_FALSE(fs::exists(programDir / otherSystems));
  EXPECT_FALSE(fs::exists(programDir / "help"));
  EXPECT_EQ(brand().readString("Version", "VER_KAD_RQV527E1PU", ""), "1.0");
  // The refused version goes under its own key, while the installed version stays at 1.0.
  EXPECT_EQ(brand().readString("Version", "RefusedProgramVersion", ""), "1.1");
  expectMainProgramStarted();
}

// Port 1 on the loopback address is expected to refuse the connection, and the Language key
// switches every text and box title to English.
TEST_F(UpdaterTest, UnreachableServerInEnglish) {
  brand().writeString("Config", "Language", "English");
  brand().writeString("Atualiza", "Servidor", "http://127.0.0.1:1");
  TForm1 updater = window();
  EXPECT_EQ(updater.form["Label1"].caption(), "Updating KAD");
  dialogs.expectMessage("KAD will download the new version now.");
  dialogs.expectMessage("Unable to connect to the server...");
  dialogs.expectMessage("The update failed...");
  updater.FormActivate();
  const auto shown = dialogs.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "Information");
  EXPECT_EQ(shown[1].title, "Error");
  EXPECT_EQ(shown[2].title, "Error");
  expectMainProgramStarted();
}

TEST_F(UpdaterTest, AListWithoutTheProgramEntryTakesTheSecondLine) {
  // The list has no KAD_RQV527E1PU line, so the version is the second line, and its trailing "\r"
  // is stripped before it is recorded.
  server.serve(kListPath, "first\nsecond\r\nthird\n");
  servePackage({{"kad-main", "new"}});
  TForm1 updater = window();
  dialogs.expectMessage("O KAD vai baixar");
  dialogs.expectMessage("sucesso");
  updater.FormActivate();
  EXPECT_EQ(brand().readString("Version", "VER_KAD_RQV527E1PU", ""), "second");
}

}  // namespace
}  // namespace kad::updater
