#include "platform/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "support/temp_dir.h"

namespace kad::platform {
namespace {

namespace fs = std::filesystem;

// A page-set folder with a package, a subfolder, and beside it a file that must stay private.
struct Folders {
  Folders() {
    fs::create_directories(root() / "sub");
    std::ofstream(root() / "app.package") << "PACKAGE";
    std::ofstream(root() / "sub" / "inner.package") << "INNER";
    std::ofstream(dir.path() / "secret.txt") << "SECRET";
    fs::create_symlink(dir.path() / "secret.txt", root() / "out.package");
    fs::create_symlink(root() / "app.package", root() / "alias.package");
  }
  fs::path root() const { return dir.path() / "pages"; }
  test::TempDir dir;
};

TEST(FolderWebServer, ServesOnlyRegularFilesInsideTheFolder) {
  Folders folders;
  const fs::path root = fs::canonical(folders.root());
  struct Case {
    const char* path;
    bool served;
  };
  const Case cases[] = {
      {"/app.package", true},     {"/sub/inner.package", true}, {"/sub/../app.package", true},
      {"/alias.package", true},   {"/../secret.txt", false},    {"/sub/../../secret.txt", false},
      {"/out.package", false},    {"//etc/passwd", false},      {"/", false},
      {"/sub", false},            {"/missing.package", false},  {"", false},
      {"/app.package\\..", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(servedFile(root, c.path).has_value(), c.served) << c.path;
  }
}

TEST(FolderWebServer, AnswersGetAndHeadAndRefusesTheRest) {
  Folders folders;
  FolderWebServer server;
  std::string error;
  ASSERT_TRUE(server.start(folders.root(), 0, error)) << error;
  httplib::Client client("127.0.0.1", server.port());

  auto got = client.Get("/app.package");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "PACKAGE");
  auto head = client.Head("/app.package");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());

  for (const char* refused : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/%2e%2e/secret.txt", "/out.package",
                              "//etc/passwd", "/sub", "/"}) {
    auto answer = client.Get(refused);
    ASSERT_TRUE(answer) << refused;
    EXPECT_EQ(answer->status, 404) << refused;
    EXPECT_EQ(answer->body.find("SECRET"), std::string::npos) << refused;
  }
  auto posted = client.Post("/app.package", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_NE(posted->status, 200);
  auto deleted = client.Delete("/app.package");
  ASSERT_TRUE(deleted);
  EXPECT_NE(deleted->status, 200);
  EXPECT_TRUE(fs::exists(folders.root() / "app.package")) << "read-only";

  server.stop();
  EXPECT_FALSE(client.Get("/app.package")) << "stopped";
}

TEST(FolderWebServer, APortInUseOrAMissingFolderIsSaid) {
  Folders folders;
  FolderWebServer first, second;
  std::string error;
  ASSERT_TRUE(first.start(folders.root(), 0, error));
  EXPECT_FALSE(second.start(folders.root(), first.port(), error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(second.start(folders.root() / "missing", 0, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kad::platform
