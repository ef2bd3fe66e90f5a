// The file and web fetch commands against a loopback HTTP server, through the dispatcher.
#include <gtest/gtest.h>

#include <fstream>

#include "api/response.h"
#include "command/general/files.h"
#include "command/general/web_client.h"
#include "general_fixture.h"
#include "support/http_server.h"
#include "runtime/runtime.h"
#include "support/timing.h"

namespace kovraplus::command::general::test {
namespace {

namespace fs = std::filesystem;
using kovraplus::test::HttpServer;
using kovraplus::test::Route;
using namespace std::chrono_literals;

// Reads the file byte for byte. A file that cannot be opened also gives an empty string, so
// comparing with "" does not show that the file exists; tests that care about that ask fs::exists.
std::string file_content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// which flushes and closes it, so the next line already sees the content. The parent folder must
// exist, because a failed open is not reported here.
void write_file(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

// Returns the text as a JSON string with its quotes and escapes, so callers paste it into an
// object without adding quotes of their own.
std::string json_text(const std::string& s) {
  return json::encode(s);
}

// Written in the form shown() produces. The error here is a JSON object with a message, unlike the
// bare strings fetch_page_content answers with.
const std::string SOMETHING_WRONG = R"(error {"message":"Something went wrong handling this request"})";

// The server is a member of the derived class, so it is constructed before SetUp starts the
// application and destroyed before the fixture's application and directories are.
class FetchCommands : public GeneralTest {
 protected:
  // Both values go through json_text, so odd input such as an empty path or "not a url" still
  // makes valid JSON and reaches the command itself. For "u" and "p" the result is
  // {"url":"u","filePath":"p"}.
  std::string args(const std::string& url, const std::string& path) {
    return R"({"url":)" + json_text(url) + R"(,"filePath":)" + json_text(path) + "}";
  }
  HttpServer server;
};

// A 404 is no failure for this command: its body is saved like any other, and the answer is the
// number of bytes written, 9 for "not here!".
TEST_F(FetchCommands, FetchFileSavesTheBodyWhateverTheStatus) {
  server.route("/missing", HttpServer::status(404, "Not Found", "not here!"));
  EXPECT_EQ(shown(invoke("fetch_file", args(server.url("/missing"), "report.pdf"))), "ok 9");
  EXPECT_EQ(file_content(downloads() / "report.pdf"), "not here!");

  // Over a larger file, in many pieces, into a folder of Downloads.
  std::string big(100'000, '\0');
  // Seven is odd, so the pattern runs through all 256 byte values before it repeats. Zero bytes
  // and line ends are among them, which would expose text-mode writing or a cut at the first NUL.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  server.route("/big", HttpServer::ok(big, "application/pdf"));
  fs::create_directories(downloads() / "statements");
  // The old file is three times the size of the download. Were it not truncated on opening,
  // 200,000 bytes of 'x' would remain after the new content and the comparison below would fail.
  write_file(downloads() / "statements/old.pdf", std::string(300'000, 'x'));
  EXPECT_EQ(shown(invoke("fetch_file", args(server.url("/big"), "statements/old.pdf"))), "ok 100000");
  EXPECT_EQ(file_content(downloads() / "statements/old.pdf"), big);

  // A redirect to the web is followed; the request carries none of the program's headers.
  server.route("/moved", HttpServer::redirect(server.url("/missing")));
  EXPECT_EQ(shown(invoke("fetch_file", args(server.url("/moved"), "moved.txt"))), "ok 9");
  // The server's log holds the requests of the whole test; the last one is the request for
  // /missing that followed the redirect.
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // The leading line break ties the match to the start of a header line, so a longer header name
  // that merely ends in "Accept" does not count.
  EXPECT_NE(requests.back().find("\r\nAccept: */*"), std::string::npos) << requests.back();
  EXPECT_EQ(requests.back().find("device"), std::string::npos) << requests.back();
}

// Checking the topmost missing folder is enough to show that the command made no part of the path
// on its way to the error.
TEST_F(FetchCommands, FetchFileFileSystemFailures) {
  server.route("/a", HttpServer::ok("abc"));
  EXPECT_EQ(shown(invoke("fetch_file", args(server.url("/a"), "no/such/dir/a.txt"))),
            R"(error {"message":"No such file or directory"})");
  EXPECT_FALSE(fs::exists(downloads() / "no"));
}

// Covers a parent step, an absolute path, a path through a linked folder, a name that is itself a
// link, a new file below a linked folder, and the empty path. Looking at the text of the path
// alone would miss the symlinks.
TEST_F(FetchCommands, FetchFileStaysInsideDownloads) {
  server.route("/a", HttpServer::ok("evil"));
  auto outside = dirs_.root() / "outside";
  fs::create_directories(outside);
  write_file(outside / "victim.txt", "keep");
  // One link stands for a folder and the other for a file, so both the parent folders and the last
  // component of a path have to be examined.
  fs::create_symlink(outside, downloads() / "escape");
  fs::create_symlink(outside / "victim.txt", downloads() / "victim.txt");
  const std::string refused =
      R"(error {"message":"The file path must be a relative path inside the Downloads folder"})";
  for (const std::string& path : {std::string("../outside/victim.txt"), (outside / "victim.txt").string(),
                                  std::string("escape/victim.txt"), std::string("victim.txt"),
                                  std::string("escape/new.txt"), std::string("")}) {
    EXPECT_EQ(shown(invoke("fetch_file", args(server.url("/a"), path))), refused) << path;
    // The payload is well-formed base64, so the refusal can come from the path alone. Both
    // commands must give the same text for the same path.
    EXPECT_EQ(shown(invoke("fetch_file_base64", R"({"base64":"data:text/plain;base64,ZXZpbA==","filePath":)" +
                                                    json_text(path) + "}")),
              refused)
        << path;
  }
  // The answers alone would not reveal a write that happened before the refusal, so the files
  // outside are checked as well.
  EXPECT_EQ(file_content(outside / "victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
}

// Separates failures by when they strike: after the head the target file has already been opened
// and truncated, before the head it has not been touched.
TEST_F(FetchCommands, FetchFileTransportFailures) {
  // Cut halfway: the file was created when the head came and stays empty.
  server.route("/cut",
               Route{"HTTP/1.1 200 OK\r\nContent-Length: 1000", std::string(1000, 'z'), {}, 10, false});
  // The old content makes the truncation visible: afterwards the file holds neither these words
  // nor the part of the body that did arrive.
  write_file(downloads() / "cut.bin", "previous content");
  EXPECT_EQ(shown(invoke("fetch_file", args(server.url("/cut"), "cut.bin"))), SOMETHING_WRONG);
  EXPECT_EQ(file_content(downloads() / "cut.bin"), "");

  // Nobody listening: no head, no file.
  HttpServer* gone = new HttpServer;
  std::string dead_url = gone->url("/x");
  delete gone;
  EXPECT_EQ(shown(invoke("fetch_file", args(dead_url, "never.bin"))), SOMETHING_WRONG);
  EXPECT_FALSE(fs::exists(downloads() / "never.bin"));

  // Only the web: other schemes, also after a redirect, are refused before any file is opened.
  server.route("/to-file", HttpServer::redirect("file:///etc/passwd"));
  server.route("/to-ftp", HttpServer::redirect("ftp://127.0.0.1/pub/x"));
  // Two addresses reach a forbidden scheme through a redirect, two name one directly, and the last
  // is no URL. All share the general message, so the page cannot tell the cases apart.
  for (const std::string& url :
       {server.url("/to-file"), server.url("/to-ftp"), std::string("file:///etc/passwd"),
        std::string("ftp://127.0.0.1/x"), std::string("not a url")}) {
    EXPECT_EQ(shown(invoke("fetch_file", args(url, "leak.txt"))), SOMETHING_WRONG) << url;
    // Checked after each address rather than once at the end, so that a failure names the address
    // that created the file.
    EXPECT_FALSE(fs::exists(downloads() / "leak.txt")) << url;
  }
}

// Calls fetch_file_into directly because the command's arguments have no place for a timeout, and
// 500 ms keeps the test short. The head arrives but the promised 100 bytes do not all come in
// time.
TEST_F(FetchCommands, FetchFileTimesOutWithItsOwnText) {
  server.route("/stall",
               Route{"HTTP/1.1 200 OK\r\nContent-Length: 100", std::string(100, 'a'), 5, {}, false});
  auto settings = web_client_settings();
  settings.timeout = 500ms;
  auto r = runtime::block_on(fetch_file_into(downloads(), server.url("/stall"), "slow.bin", settings));
  ASSERT_FALSE(r);
  // Compares the complete ApiError, so a field other than the message that differs from its
  // default would fail the test too.
  EXPECT_EQ(r.error(), (ApiError{.message = "The request timed out. Please try again."}));
  EXPECT_EQ(file_content(downloads() / "slow.bin"), "");
}

// Everything up to the first comma is dropped without being examined, so "x," serves as well as a
// full data URL. In the rest, line breaks are skipped, padding may be missing, and the URL
// alphabet is accepted beside the standard one. For example "-_-_" stands for 62, 63, 62, 63,
// whose 24 bits are the bytes fb ff bf, just like "+/+/". An empty payload is valid and makes an
// empty file.
TEST_F(FetchCommands, FetchFileBase64) {
  struct Case {
    std::string base64;
    std::string bytes;
  };
  // Gives the cases separate files, f0.bin to f7.bin, so that content left by an earlier case
  // cannot make a later one pass.
  int n = 0;
  for (const auto& c : std::vector<Case>{
           {"data:text/plain;base64,YWJj", "abc"},
           {"data:text/plain;base64,YW\r\nJj", "abc"},
           {"data:;base64,YWI", "ab"},
           {"data:;base64,YQ==", "a"},
           {"data:;base64,YQ", "a"},
           {"x,-_-_", "\xfb\xff\xbf"},
           {"x,+/+/", "\xfb\xff\xbf"},
           {"data:application/pdf;base64,", ""},
       }) {
    std::string name = "f" + std::to_string(n++) + ".bin";
    // The text is JSON-encoded because one case contains a raw line break, which is not allowed
    // inside a JSON string. The generated name needs no escaping.
    auto a = invoke("fetch_file_base64",
                    R"({"base64":)" + json_text(c.base64) + R"(,"filePath":")" + name + "\"}");
    // The count is of decoded bytes, not of characters received: "YWJj" answers "ok 3".
    EXPECT_EQ(shown(a), "ok " + std::to_string(c.bytes.size())) << c.base64;
    EXPECT_EQ(file_content(downloads() / name), c.bytes) << c.base64;
  }
}

// The refused texts have no comma, a character outside the alphabet, a lone last character that
// holds 6 bits and so less than a byte, or data after the padding.
TEST_F(FetchCommands, FetchFileBase64RefusesBadTextBeforeOpeningTheFile) {
  write_file(downloads() / "keep.bin", "keep");
  // Only the first comma counts: "b,YWJj" is no base64.
  for (const char* text : {"a,b,YWJj", "no comma at all", "data:;base64,YW!j", "data:;base64,Y",
                           "data:;base64,YQ==YQ", "x,YQ=x"}) {
    // The text is pasted in unescaped, which works because none of these cases contains a quote, a
    // backslash or a control character. Keep to that when adding one.
    auto a =
        invoke("fetch_file_base64", std::string(R"({"base64":")") + text + R"(","filePath":"keep.bin"})");
    EXPECT_FALSE(a.ok) << text;
    // No HTTP reply stands behind a decoding failure, so its JSON must not contain a status.
    EXPECT_EQ(a.json.find("\"status\""), std::string::npos);
    // Opening the file truncates it, so the surviving content shows that the text is decoded
    // completely before the file is opened.
    EXPECT_EQ(file_content(downloads() / "keep.bin"), "keep") << text;
  }
  // Here the text is valid, so the call gets past decoding and fails when it opens the file.
  EXPECT_EQ(shown(invoke("fetch_file_base64", R"({"base64":"x,YQ==","filePath":"missing/a.bin"})")),
            R"(error {"message":"No such file or directory"})");
}

// A fresh home has no Downloads folder: the first file saved makes it; a file standing in its
// place is an error that names the folder, and the file stays.
TEST_F(FetchCommands, FilesGoIntoADownloadsFolderMadeWhenTheHomeHasNone) {
  server.route("/a", HttpServer::ok("abc"));
  struct Case {
    const char* command;
    std::string args;
    std::string file;
    std::string content;
  };
  for (const Case& c : std::vector<Case>{
           {"fetch_file", args(server.url("/a"), "web.txt"), "web.txt", "abc"},
           {"fetch_file_base64", R"({"base64":"data:;base64,YQ==","filePath":"data.bin"})", "data.bin", "a"},
       }) {
    // SetUp has already made the folder, so it has to be removed to get the state of a fresh home.
    fs::remove_all(downloads());
    EXPECT_EQ(shown(invoke(c.command, c.args)), "ok " + std::to_string(c.content.size())) << c.command;
    EXPECT_EQ(file_content(downloads() / c.file), c.content) << c.command;

    fs::remove_all(downloads());
    // A regular file now has the folder's name, so making the folder fails with "Not a directory"
    // instead of finding it present.
    write_file(downloads(), "not a folder");
    EXPECT_EQ(shown(invoke(c.command, c.args)),
              R"(error {"message":"The Downloads folder )" + downloads().string() + R"( cannot be made: Not a directory"})")
        << c.command;
    EXPECT_EQ(file_content(downloads()), "not a folder") << c.command;
    // Clears the way for the next case. After the last one it also leaves the home without
    // Downloads, which the final call below relies on.
    fs::remove(downloads());
  }
  // Only the Downloads folder itself is made, never a folder the file's name asks for.
  EXPECT_EQ(shown(invoke("fetch_file_base64", R"({"base64":"x,YQ==","filePath":"missing/a.bin"})")),
            R"(error {"message":"No such file or directory"})");
  // That call had to make Downloads again, yet it stops there: the subfolder is still absent.
  EXPECT_FALSE(fs::exists(downloads() / "missing"));
}

// The Content-Type value goes into the data URL whole, parameters included. Without a usable type
// image/png is put in its place, and the status does not matter: the 404 body is encoded like the
// others.
TEST_F(FetchCommands, FetchUrlAsBase64) {
  server.route("/plain", HttpServer::ok("abc"));
  server.route("/jpeg", HttpServer::ok("\xff\xd8\xff", "image/jpeg"));
  server.route("/svg", HttpServer::ok("<svg/>", "image/svg+xml; charset=utf-8"));
  server.route("/empty", HttpServer::ok(""));
  // A blank type differs from a missing one: it is trimmed to nothing and stays empty in the
  // result, while a value with bytes outside ASCII, as in the next route, falls back to image/png.
  server.route("/blank-type", HttpServer::ok("a", " "));
  server.route("/odd-type", HttpServer::ok("a", "image/p\xc3\xa9ng"));
  server.route("/gone", HttpServer::status(404, "Not Found", "nf"));
  auto fetch = [&](const std::string& path) {
    return shown(invoke("fetch_url_as_base64", R"({"url":")" + server.url(path) + "\"}"));
  };
  EXPECT_EQ(fetch("/plain"), R"(ok "data:image/png;base64,YWJj")");
  // The bytes ff d8 ff split into the 6-bit values 63, 61, 35, 63, which are "/9j/". Three bytes
  // fill four characters exactly, so there is no padding.
  EXPECT_EQ(fetch("/jpeg"), R"(ok "data:image/jpeg;base64,/9j/")");
  EXPECT_EQ(fetch("/svg"), R"(ok "data:image/svg+xml; charset=utf-8;base64,PHN2Zy8+")");
  EXPECT_EQ(fetch("/empty"), R"(ok "data:image/png;base64,")");
  EXPECT_EQ(fetch("/blank-type"), R"(ok "data:;base64,YQ==")");
  EXPECT_EQ(fetch("/odd-type"), R"(ok "data:image/png;base64,YQ==")");
  EXPECT_EQ(fetch("/gone"), R"(ok "data:image/png;base64,bmY=")");
  // Local files must stay unreadable through this command both by redirect and by direct address,
  // and both give the same answer.
  server.route("/to-file", HttpServer::redirect("file:///etc/hostname"));
  EXPECT_EQ(fetch("/to-file"), SOMETHING_WRONG);
  EXPECT_EQ(shown(invoke("fetch_url_as_base64", R"({"url":"file:///etc/hostname"})")), SOMETHING_WRONG);
}

// The text is decoded to UTF-8 by this precedence: a byte order mark, then the charset of the
// Content-Type, then UTF-8 when the charset is unknown. Invalid bytes are replaced rather than
// refused. Error statuses still answer with their body.
TEST_F(FetchCommands, FetchPageContent) {
  server.route("/terms", HttpServer::ok("Syarat & Ketentuan \xe2\x9c\x93", "text/html"));
  server.route("/error", HttpServer::status(500, "Internal Server Error", "server broke"));
  server.route("/latin", HttpServer::ok("caf\xe9", "text/plain; charset=ISO-8859-1"));
  server.route("/unknown-charset", HttpServer::ok("caf\xc3\xa9", "text/plain; charset=x-no-such"));
  // The mark ff fe means UTF-16 little-endian and overrides the header's charset, so the result is
  // "hi". The length 6 is spelled out because the string contains NULs, at which the constructor
  // without a length would stop.
  server.route("/bom", HttpServer::ok(std::string("\xff\xfe"
                                                  "h\0i\0",
                                                  6),
                                      "text/plain; charset=iso-8859-1"));
  // The literal is split because a hex escape takes in all hex digits that follow: "\xffb" would
  // be read as one escape. The expected text below is split for the same reason.
  server.route("/broken", HttpServer::ok("a\xff"
                                         "b",
                                         "text/plain"));
  server.route("/cut",
               Route{"HTTP/1.1 200 OK\r\nContent-Length: 1000", std::string(1000, 'z'), {}, 10, false});
  // Takes a complete URL, not a path, since the last two cases do not point at the test server.
  auto fetch = [&](const std::string& url) {
    return shown(invoke("fetch_page_content", R"({"url":")" + url + "\"}"));
  };
  EXPECT_EQ(fetch(server.url("/terms")), "ok \"Syarat & Ketentuan \xe2\x9c\x93\"");
  EXPECT_EQ(fetch(server.url("/error")), R"(ok "server broke")");
  EXPECT_EQ(fetch(server.url("/latin")), "ok \"caf\xc3\xa9\"");
  EXPECT_EQ(fetch(server.url("/unknown-charset")), "ok \"caf\xc3\xa9\"");
  EXPECT_EQ(fetch(server.url("/bom")), R"(ok "hi")");
  EXPECT_EQ(fetch(server.url("/broken")),
            "ok \"a\xef\xbf\xbd"
            "b\"");
  // Two texts tell the failures apart: this one when the head had arrived and the body broke off,
  // the other when there was no response at all.
  EXPECT_EQ(fetch(server.url("/cut")), R"(error "Failed to read response body")");
  EXPECT_EQ(fetch("http://127.0.0.1:1/"), R"(error "Failed to fetch the URL")");
  EXPECT_EQ(fetch("ftp://127.0.0.1/x"), R"(error "Failed to fetch the URL")");
}

// Starts from the program's own settings so that a test changes just the limit it is about. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
http::ClientSettings with(void (*change)(http::ClientSettings&)) {
  auto s = web_client_settings();
  change(s);
  return s;
}

// Runs the request to its end on the calling thread. An error result means that no usable response
// came; a failure after the head is reported in the body_error of a successful result instead.
Result<http::Response, http::TransportError> get(const std::string& url,
                                                 http::ClientSettings settings = web_client_settings(),
                                                 HeadCallback on_head = {}) {
  return runtime::block_on(web_get(url, std::move(settings), std::move(on_head)));
}

// Time, size and redirect limits fail in different places: a timeout before the head and too many
// redirects make the whole call fail, while an oversized body still yields the response with
// body_error set.
TEST(WebGet, LimitsOnTimeSizeAndRedirects) {
  HttpServer server;
  server.route("/silent", Route{"", "", {}, {}, true});
  server.route("/big", HttpServer::ok(std::string(5000, 'b')));
  server.route("/loop", HttpServer::redirect(server.url("/loop")));

  auto start = std::chrono::steady_clock::now();
  auto silent = get(server.url("/silent"), with([](auto& s) { s.timeout = 300ms; }));
  ASSERT_FALSE(silent);
  EXPECT_TRUE(silent.error().timed_out());
  // The bound is far above the 300 ms asked for, to allow for slow machines, yet still shows that
  // the shortened timeout took effect.
  EXPECT_LT(std::chrono::steady_clock::now() - start, ::kovraplus::test::scaled(5s));
  EXPECT_EQ(api::transport_error_to_api_error(silent.error()).message, "The request timed out. Please try again.");

  // Over the cap the body breaks off after the head.
  auto big = get(server.url("/big"), with([](auto& s) { s.max_body = 4096; }));
  ASSERT_TRUE(big);
  ASSERT_TRUE(big->body_error);
  EXPECT_EQ(big->body_error->kind, http::FailureKind::too_large) << big->body_error->text;
  EXPECT_FALSE(big->body_error->timed_out());
  // The cap is inclusive: a body of exactly 5000 bytes passes a limit of 5000.
  auto fits = get(server.url("/big"), with([](auto& s) { s.max_body = 5000; }));
  ASSERT_TRUE(fits);
  EXPECT_FALSE(fits->body_error);
  EXPECT_EQ(fits->body.size(), 5000u);

  auto loop = get(server.url("/loop"), with([](auto& s) { s.max_redirects = 3; }));
  ASSERT_FALSE(loop);
  EXPECT_EQ(api::transport_error_to_api_error(loop.error()).message, "Something went wrong handling this request");
  auto requests = server.requests();
  // The space after the path makes the match cover the whole path and not just its beginning.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const std::string& r) { return r.starts_with("GET /loop "); }),
            4);  // the first request and three redirects

  // The default: the tenth redirect is still followed, the eleventh is not.
  for (int i = 0; i < 11; ++i) {
    server.route("/hop" + std::to_string(i), HttpServer::redirect(server.url("/hop" + std::to_string(i + 1))));
  }
  server.route("/hop11", HttpServer::ok("end"));
  // Replaces the redirect the loop gave /hop10. From /hop0 the chain now has ten redirects, /hop0
  // to /hop9, and ends here.
  server.route("/hop10", HttpServer::ok("ten"));
  auto ten = get(server.url("/hop0"));
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->body, "ten");
  // Turns /hop10 back into a redirect, so that reaching /hop11 would take an eleventh.
  server.route("/hop10", HttpServer::redirect(server.url("/hop11")));
  EXPECT_FALSE(get(server.url("/hop0")));
}

// The callback sees the final response's head before any of the body is read, and its return value
// decides whether the transfer goes on.
TEST(WebGet, HeadIsHeardOnceAfterRedirectsAndCanStopTheTransfer) {
  HttpServer server;
  server.route("/doc", HttpServer::ok(std::string(200'000, 'd'), "application/pdf"));
  server.route("/moved", HttpServer::redirect(server.url("/doc")));

  std::vector<std::pair<std::uint16_t, std::string>> heads;
  // Starts at 1 so that the 0 expected below can come only from the callback.
  std::size_t body_at_head = 1;
  auto seen = get(server.url("/moved"), web_client_settings(), [&](const http::Response& head) {
    heads.emplace_back(head.status, head.header("content-type").value_or(""));
    body_at_head = head.body.size();
    return true;
  });
  ASSERT_TRUE(seen);
  // Exactly one entry: the head of the redirect itself is not reported.
  EXPECT_EQ(heads, (std::vector<std::pair<std::uint16_t, std::string>>{{200, "application/pdf"}}));
  EXPECT_EQ(body_at_head, 0u);
  EXPECT_EQ(seen->body.size(), 200'000u);

  // Stopping is not a failed call: status and headers are still returned, and body_error marks the
  // body as incomplete.
  auto stopped = get(server.url("/moved"), web_client_settings(), [](const http::Response&) { return false; });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, 200);
  ASSERT_TRUE(stopped->body_error);
  EXPECT_TRUE(stopped->body.empty()) << "nothing of the body is read after the stop";
}

}  // namespace
}  // namespace kovraplus::command::general::test
