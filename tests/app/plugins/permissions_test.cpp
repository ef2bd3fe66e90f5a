// The permission set as the page meets it: which windows may call which keys, and what the
// file-system and opener commands may touch.
#include "context/permissions.h"

#include <gtest/gtest.h>

#include "app/plugins/plugin_fixture.h"
#include "common/base64.h"

namespace kovraplus::framework::plugins::test {
namespace {

using kovraplus::base64_encode;

// Checks the plugin permission set from two sides: whole commands called from the windows of a
// PluginApp, and the context functions that decide on labels, URLs and globs. The first tests
// build a home with files and symbolic links, call commands through run_cases or directly, and
// then look at the disk, since a refusal has to leave it unchanged as well as return the right
// text. The later tests call check_plugin_command, check_scope_url and glob_match with no
// application at all. Each PluginApp brings its own directories, so tests share no files, but the
// cases inside one table do.
std::string acl(const std::string& key) {
  return "Command " + key + " not allowed by ACL";
}

// One row of the table: window label, command key and JSON arguments, with the expected outcome.
// The error is compared only when ok is false, so accepted rows leave it empty.
struct Case {
  std::string what;
  std::string label;
  std::string key;
  std::string args;
  bool ok;
  std::string error;  // the exact rejection text, when refused
};

// Runs the rows in order against one app, so a file written by an early row is there for later
// ones. A mismatch does not stop the loop, and the trace names the row that failed.
void run_cases(PluginApp& app, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = app.call(c.label, c.key, c.args);
    EXPECT_EQ(a.ok, c.ok) << a.json;
    if (!c.ok) {
      EXPECT_EQ(a.text(), c.error);
    }
  }
}

// Builds arguments for write_file, which takes the contents as base64. The path goes through
// json_text so that quotes or backslashes in it cannot break the JSON.
std::string write_args(const std::filesystem::path& path, const std::string& data) {
  return "{\"path\":" + json_text(path.string()) + ",\"data\":" + json_text(base64_encode(data)) + "}";
}
std::string read_args(const std::filesystem::path& path) {
  return "{\"path\":" + json_text(path.string()) + "}";
}

TEST(PermissionSet, WindowsKeysPathsAndUrls) {
  PluginApp app;
  app.open("sub-12");
  // The label fits the same sub- form as sub-12, which is accepted, so the refusal expected for
  // this window must come from its page's origin.
  app.open("sub-7", "https://example.com/index.html");  // a page of another origin
  const auto dl = app.downloads();
  const auto docs = app.home() / "Documents";
  std::filesystem::create_directories(dl / "sub");
  std::filesystem::create_directories(docs);
  // Both sides of each rule need real folders: v2 lies inside the application's data, Documents
  // outside every scope tried here.
  std::filesystem::create_directories(app.app_data() / "v2");
  write_text(app.app_log() / "kovraplus.log", "log line\n");
  write_text(docs / "secret.txt", "secret");
  write_text(app.app_data() / "v2" / "f.txt", "inside");
  // The link's own path is directly inside Downloads, which would be allowed. The expected refusal
  // therefore shows that the check follows the link to its target in Documents.
  std::filesystem::create_symlink(docs / "secret.txt", dl / "evil.txt");
  // The target does not exist yet. A check that resolved existing files alone would let this
  // through, and the write would then create new.txt in Documents.
  std::filesystem::create_symlink(docs / "new.txt", dl / "dangling.txt");
  std::filesystem::create_symlink(docs, dl / "docs");
  // Two folder links under the same ** scope: current leads to v2 and must work, while out leads
  // to Documents and must be refused.
  std::filesystem::create_symlink(app.app_data() / "v2", app.app_data() / "current");
  std::filesystem::create_symlink(docs, app.app_data() / "out");

  // The refusal repeats the path as the page gave it, with its .. parts and link names, not the
  // resolved one. The expected texts are therefore built from the same expressions as the
  // arguments.
  const std::string forbidden = "forbidden path: ";
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  // The wording of an error shows which step stopped the call. An ACL text means the window or key
  // was refused, and "forbidden path" means the file scope refused the path. The Quendral row
  // expects "No such file or directory" instead: the scope admitted the path, and opening failed
  // because this home has no such folder. Likewise shell open passes the ACL and fails later, as
  // no command serves it.
  run_cases(
      app,
      {
          // Windows and keys.
          {"main may focus", "main", "plugin:window|set_focus", "{}", true, ""},
          {"a sub- window may focus", "sub-12", "plugin:window|set_focus", "{}", true, ""},
          {"about may ask the name", "about", "plugin:app|name", "{}", true, ""},
          {"an unknown label is refused", "popup", "plugin:window|set_focus", "{}", false,
           acl("plugin:window|set_focus")},
          {"a label only starting like sub is refused", "popup", "plugin:app|name", "{}", false,
           acl("plugin:app|name")},
          {"no window is refused", "", "plugin:app|name", "{}", false, acl("plugin:app|name")},
          {"a page of another origin is refused", "sub-7", "plugin:app|name", "{}", false,
           acl("plugin:app|name")},
          {"shell execute is not granted", "main", "plugin:shell|execute", "{}", false,
           acl("plugin:shell|execute")},
          {"set_effects is not granted", "main", "plugin:window|set_effects", "{}", false,
           acl("plugin:window|set_effects")},
          {"set_webview_zoom is not granted", "main", "plugin:webview|set_webview_zoom", "{}", false,
           acl("plugin:webview|set_webview_zoom")},
          {"an unknown module is refused", "main", "plugin:nope|x", "{}", false, acl("plugin:nope|x")},
          {"events pass the same check", "main", "plugin:event|emit", R"({"event":"RefreshPosition"})", true,
           ""},
          {"events from an unknown label are refused", "popup", "plugin:event|emit",
           R"({"event":"RefreshPosition"})", false, acl("plugin:event|emit")},
          {"shell open is granted but not served", "main", "plugin:shell|open", "{}", false,
           "plugin command plugin:shell|open is not available"},
          // File system.
          {"write into the download folder", "main", "plugin:fs|write_file",
           R"({"path":"report.pdf","data":")" + base64_encode("%PDF") +
               R"(","options":{"baseDir":"Download"}})",
           true, ""},
          {"write into documents is refused", "main", "plugin:fs|write_file",
           write_args(docs / "x.txt", "no"), false, forbidden + (docs / "x.txt").string()},
          {"read the log file", "main", "plugin:fs|read_file", read_args(app.app_log() / "kovraplus.log"),
           true, ""},
          {"read the log file by base directory", "main", "plugin:fs|read_file",
           R"({"path":"kovraplus.log","options":{"baseDir":"AppLog"}})", true, ""},
          {".. out of the download folder", "main", "plugin:fs|write_file",
           write_args(dl / ".." / "Documents" / "x.txt", "no"), false,
           forbidden + (dl / ".." / "Documents" / "x.txt").string()},
          {".. through a missing folder back out", "main", "plugin:fs|read_file",
           read_args(dl / "missing" / ".." / ".." / "Documents" / "secret.txt"), false,
           forbidden + (dl / "missing" / ".." / ".." / "Documents" / "secret.txt").string()},
          {".. that stays inside", "main", "plugin:fs|write_file",
           write_args(app.app_data() / "missing" / ".." / "kept.txt", "ok"), true, ""},
          {"a symbolic link out of the scope", "main", "plugin:fs|read_file", read_args(dl / "evil.txt"),
           false, forbidden + (dl / "evil.txt").string()},
          {"a dangling link out of the scope", "main", "plugin:fs|write_file",
           write_args(dl / "dangling.txt", "no"), false, forbidden + (dl / "dangling.txt").string()},
          {"a linked folder out of the scope", "main", "plugin:fs|read_file",
           read_args(dl / "docs" / "secret.txt"), false, forbidden + (dl / "docs" / "secret.txt").string()},
          {"a linked folder under ** that leads out", "main", "plugin:fs|read_file",
           read_args(app.app_data() / "out" / "secret.txt"), false,
           forbidden + (app.app_data() / "out" / "secret.txt").string()},
          {"a link that stays inside", "main", "plugin:fs|read_file",
           read_args(app.app_data() / "current" / "f.txt"), true, ""},
          {"* does not cross /", "main", "plugin:fs|write_file", write_args(dl / "sub" / "x.txt", "no"),
           false, forbidden + (dl / "sub" / "x.txt").string()},
          {"** crosses /", "main", "plugin:fs|write_file",
           write_args(app.app_data() / "v2" / "deep.txt", "ok"), true, ""},
          {"the Quendral folder, directly inside", "main", "plugin:fs|write_file",
           write_args(app.home() / "Quendral" / "r.txt", "ok"), false,
           "failed to open file at path: " + (app.home() / "Quendral" / "r.txt").string() +
               " with error: No such file or directory"},
          {"a relative path without a base is refused", "main", "plugin:fs|read_file",
           read_args("kovraplus.log"), false, forbidden + "kovraplus.log"},
          {"the home folder itself is not in the scope", "main", "plugin:fs|read_file",
           read_args(app.home() / "x"), false, forbidden + (app.home() / "x").string()},
          {"no folder stands for the resource variable", "main", "plugin:fs|read_file",
           R"({"path":"icon.png","options":{"baseDir":"Resource"}})", false,
           "the base directory Resource is not known"},
          {"the executable's folder is not in the scope", "main", "plugin:fs|read_file", read_args(exe),
           false, forbidden + exe.string()},
          // Opener.
          {"open an https address", "main", "plugin:opener|open_url",
           R"({"url":"https://www.example.com/a/b?c=d"})", true, ""},
          {"open a mail address", "main", "plugin:opener|open_url", R"({"url":"mailto:help@example.com"})",
           true, ""},
          {"ftp is refused", "main", "plugin:opener|open_url", R"({"url":"ftp://files.example.com/a.zip"})",
           false, "url not allowed on the configured scope: ftp://files.example.com/a.zip"},
          {"file addresses are refused", "main", "plugin:opener|open_url", R"({"url":"file:///etc/passwd"})",
           false, "url not allowed on the configured scope: file:///etc/passwd"},
          {"an address that does not parse is refused", "main", "plugin:opener|open_url",
           R"({"url":"https://exa mple.com/"})", false,
           "url not allowed on the configured scope: https://exa mple.com/"},
      });

  // The answers alone do not prove what happened on disk, so the accepted writes are read back and
  // the refused targets are checked for being absent or unchanged.
  EXPECT_EQ(read_text(dl / "report.pdf"), "%PDF");
  EXPECT_FALSE(std::filesystem::exists(docs / "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(docs / "new.txt"));  // the dangling link's target stays unmade
  EXPECT_EQ(read_text(docs / "secret.txt"), "secret");
  EXPECT_EQ(read_text(app.app_data() / "kept.txt"), "ok");
  // The fixture records addresses instead of opening them. Exactly the two accepted ones may
  // arrive, in call order; the ftp, file and malformed addresses must never reach the opener.
  EXPECT_EQ(app.opened(),
            (std::vector<std::string>{"https://www.example.com/a/b?c=d", "mailto:help@example.com"}));
}

TEST(PermissionSet, ReadFileAnswersTheBytesAsBase64) {
  PluginApp app;
  // The length 4 is needed: built from the literal alone, the string would end at the NUL after
  // "a". The bytes are a, 0, b and 0xff, which is not valid UTF-8, so treating the contents as
  // text would damage them.
  write_text(app.app_log() / "kovraplus.log", std::string("a\0b\xff", 4));
  Answer a =
      app.call("main", "plugin:fs|read_file", R"({"path":"kovraplus.log","options":{"baseDir":"AppLog"}})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, json_text(base64_encode(std::string("a\0b\xff", 4))));
}

TEST(PermissionSet, TheQuendralFolderTakesFilesDirectlyInside) {
  PluginApp app;
  // Folder a exists, so the second write cannot fail for want of a parent. It is refused because
  // the scope admits direct children of Quendral and a/b.txt is one level deeper.
  std::filesystem::create_directories(app.home() / "Quendral" / "a");
  EXPECT_TRUE(
      app.call("main", "plugin:fs|write_file", write_args(app.home() / "Quendral" / "r.txt", "ok")).ok);
  Answer deep =
      app.call("main", "plugin:fs|write_file", write_args(app.home() / "Quendral" / "a" / "b.txt", "no"));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.text(), "forbidden path: " + (app.home() / "Quendral" / "a" / "b.txt").string());
}

// Opening a file for writing usually truncates it, so the scope check has to finish before the
// open. The link sits at an allowed path while its target in Documents holds text that would be
// lost.
TEST(PermissionSet, ARefusedWriteChangesNothing) {
  PluginApp app;
  const auto docs = app.home() / "Documents";
  write_text(docs / "keep.txt", "original");
  std::filesystem::create_directories(app.downloads());
  std::filesystem::create_symlink(docs / "keep.txt", app.downloads() / "keep.txt");
  Answer a =
      app.call("main", "plugin:fs|write_file", write_args(app.downloads() / "keep.txt", "overwritten"));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(read_text(docs / "keep.txt"), "original");
}

// A fresh home has no Downloads folder: a file saved there makes it; something else standing in
// its place is an error naming the folder.
TEST(PermissionSet, AFileSavedIntoDownloadsMakesTheFolderWhenTheHomeHasNone) {
  PluginApp app;
  // Guards the premise: if the fixture ever created Downloads itself, the rest of this test would
  // pass without showing that the command makes it.
  ASSERT_FALSE(std::filesystem::exists(app.downloads()));
  const std::string args = R"({"path":"statement.pdf","data":")" + base64_encode("%PDF") + R"(","options":{"baseDir":"Download"}})";
  Answer saved = app.call("main", "plugin:fs|write_file", args);
  EXPECT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(read_text(app.downloads() / "statement.pdf"), "%PDF");

  // A folder below Downloads is still not made, nor allowed.
  Answer deep = app.call("main", "plugin:fs|write_file", write_args(app.downloads() / "sub" / "x.txt", "no"));
  EXPECT_FALSE(deep.ok);
  EXPECT_FALSE(std::filesystem::exists(app.downloads() / "sub"));

  // The same arguments that worked above are used again with a plain file in the folder's place,
  // so the changed outcome is due to that file alone. It must keep its contents.
  std::filesystem::remove_all(app.downloads());
  write_text(app.downloads(), "not a folder");
  Answer refused = app.call("main", "plugin:fs|write_file", args);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text(), "failed to make the Downloads folder " + app.downloads().string() + ": Not a directory");
  EXPECT_EQ(read_text(app.downloads()), "not a folder");
}

TEST(PermissionSet, HttpScopesAdmitTheBrokerAndStreamsOnly) {
  auto scopes = context::check_plugin_command("plugin:http|fetch", "main", true);
  ASSERT_TRUE(scopes);
  // An HTTP command carries a scope of its own and no module-wide one. The fs check at the end of
  // this test finds the reverse.
  ASSERT_NE(scopes->command, nullptr);
  EXPECT_EQ(scopes->global, nullptr);
  struct UrlCase {
    std::string url;
    bool ok;
  };
  // The refused rows include near misses. In sandbox.localhost.example.com the admitted name is
  // not the end of the host, and in example.com/x.sandbox.localhost/ it appears just in the path.
  // The api host is admitted with https but refused with http, so the scheme counts too.
  // a.b.sandbox.localhost shows that the wildcard spans several labels.
  for (const UrlCase& c : std::vector<UrlCase>{
           {"https://api.sandbox.localhost/v1/orders", true},
           {"https://a.b.sandbox.localhost/", true},
           {"wss://stream.example.com/", true},
           {"ws://10.1.2.3:8080/", true},
           {"nats://nats.example.com:4222", true},
           {"https://www.example.com/", false},
           {"https://sandbox.localhost.example.com/", false},
           {"https://example.com/x.sandbox.localhost/", false},
           {"http://api.sandbox.localhost/", false},
           {"not a url", false},
       }) {
    SCOPED_TRACE(c.url);
    auto r = context::check_scope_url(*scopes->command, c.url);
    EXPECT_EQ(static_cast<bool>(r), c.ok);
    // A text that is not a URL at all gets the same message as a URL outside the scope, with the
    // input repeated unchanged.
    if (!r) {
      EXPECT_EQ(r.error().message, "url not allowed on the configured scope: " + c.url);
    }
  }
  // Each HTTP command has its scope; other modules have none of their own.
  for (auto [key, id] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"plugin:http|fetch_cancel", 2},
                                                          {"plugin:http|fetch_send", 3},
                                                          {"plugin:http|fetch_read_body", 4},
                                                          {"plugin:http|fetch_cancel_body", 5}}) {
    auto s = context::check_plugin_command(key, "sub-2", true);
    ASSERT_TRUE(s) << key;
    // Addresses are compared, not contents: the result must point at the entry of the shared
    // permission set that belongs to this id, so two scopes with equal contents could not be
    // confused.
    EXPECT_EQ(s->command, &context::permission_set().command_scopes.at(id));
  }
  auto fs = context::check_plugin_command("plugin:fs|read_file", "about", true);
  ASSERT_TRUE(fs);
  EXPECT_EQ(fs->command, nullptr);
  EXPECT_EQ(fs->global, &context::permission_set().global_scopes.at("fs"));
}

TEST(PermissionSet, GlobStarsAndSeparators) {
  struct GlobCase {
    std::string pattern, text;
    char separator;
    bool match;
  };
  // The separator is the character that * and ? may not match, while ** may. With '/', "*" matches
  // report.pdf but not a/b, and "a?c" matches abc but not a/c. With '\0' no ordinary character is
  // held back, so "*.sandbox.localhost" takes x.y in front. The pattern must cover the whole text:
  // "main" does not match main2, and "sub-*" needs the hyphen.
  for (const GlobCase& c : std::vector<GlobCase>{
           {"*", "report.pdf", '/', true},
           {"*", "a/b", '/', false},
           {"**", "a/b/c", '/', true},
           {"Quendral/*", "Quendral/x", '/', true},
           {"Quendral/*", "Quendral/a/x", '/', false},
           {"sub-*", "sub-12", '\0', true},
           {"sub-*", "sub", '\0', false},
           {"sub-*", "xsub-1", '\0', false},
           {"main", "main2", '\0', false},
           {"a?c", "abc", '/', true},
           {"a?c", "a/c", '/', false},
           {"*.sandbox.localhost", "x.y.sandbox.localhost", '\0', true},
       }) {
    EXPECT_EQ(context::glob_match(c.pattern, c.text, c.separator), c.match) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
}  // namespace kovraplus::framework::plugins::test
