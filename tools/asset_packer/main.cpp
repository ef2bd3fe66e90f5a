// asset_packer: turns the page's production build into the embedded asset table.
//
//   asset_packer <dist-dir> <out-dir>
//
// Writes into <out-dir>:
//   embedded_assets.bin       every file as one brotli stream, back to back, in path order
//   embedded_assets_blob.cpp  the blob, pulled into the object file by the assembler (.incbin)
//   embedded_assets.cpp       the sorted entry table and the script hashes of the content policy
//   embedded_assets.stamp     touched on every run, so the build knows the step ran
// The output depends only on the files' names and bytes; files whose content did not change are
// left untouched so that nothing downstream recompiles.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Quality 11 costs minutes for the full page; 9 is within a few percent and decompresses as fast.
constexpr int BROTLI_QUALITY = 9;

struct Asset {
  std::string path;  // request path, with a leading "/"
  std::string bytes;
  std::string compressed;
  std::uint64_t offset = 0;
};

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Case-insensitive search for an ASCII needle.
std::size_t find_ci(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool match = true;
    for (std::size_t j = 0; j < needle.size(); ++j) {
      if (lower(hay[i + j]) != lower(needle[j])) {
        match = false;
        break;
      }
    }
    if (match) return i;
  }
  return std::string_view::npos;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Writes only when the content differs, so unchanged outputs keep their time stamps.
bool write_if_changed(const fs::path& path, const std::string& content) {
  if (auto old = read_file(path); old && *old == content) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

std::optional<std::string> compress(const std::string& bytes, bool text) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// "'sha256-<standard base64 of the digest>'", the content policy's hash source.
std::string sha256_token(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(n)) + "'";
}

// True when the attribute text of an opening tag (what stands between "<script" and ">") names src.
bool has_src_attribute(std::string_view attrs) {
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (is_space(attrs[i]) || attrs[i] == '/')) ++i;
    const std::size_t name_start = i;
    while (i < attrs.size() && !is_space(attrs[i]) && attrs[i] != '=' && attrs[i] != '/') ++i;
    std::string name;
    for (std::size_t k = name_start; k < i; ++k) name += lower(attrs[k]);
    if (name == "src") return true;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i < attrs.size() && attrs[i] == '=') {
      ++i;
      while (i < attrs.size() && is_space(attrs[i])) ++i;
      if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
        const char quote = attrs[i++];
        while (i < attrs.size() && attrs[i] != quote) ++i;
        ++i;
      } else {
        while (i < attrs.size() && !is_space(attrs[i])) ++i;
      }
    }
    if (name.empty() && i == name_start) ++i;
  }
  return false;
}

// The text of every inline script of a document, in document order: the bytes between the end of the
// opening tag and "</script", exactly as they stand. Scripts with a src and comments are skipped.
std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while (pos < html.size()) {
    const std::size_t open = find_ci(html, "<script", pos);
    const std::size_t comment = html.find("<!--", pos);
    if (comment != std::string_view::npos && (open == std::string_view::npos || comment < open)) {
      const std::size_t end = html.find("-->", comment + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    if (open == std::string_view::npos) break;
    const std::size_t after_name = open + 7;
    if (after_name < html.size() && !is_space(html[after_name]) && html[after_name] != '>' &&
        html[after_name] != '/') {
      pos = after_name;  // "<scripts" or similar: not a script tag
      continue;
    }
    const std::size_t tag_end = html.find('>', after_name);
    if (tag_end == std::string_view::npos) break;
    const std::size_t close = find_ci(html, "</script", tag_end + 1);
    if (close == std::string_view::npos) break;
    if (!has_src_attribute(html.substr(after_name, tag_end - after_name))) {
      scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    pos = close + 8;
  }
  return scripts;
}

// A C++ string literal; anything outside printable ASCII becomes a three-digit octal escape.
std::string literal(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7f || c == '?') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Quotes a path for the assembler's .incbin directive.
std::string asm_string(const std::string& s) {
  std::string out = "\\\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += "\\\\\\";
    out += c;
  }
  return out + "\\\"";
}

std::string table_source(const std::vector<Asset>& assets) {
  std::ostringstream out;
  out << "// Generated by asset_packer from the page's production build. Do not edit.\n"
         "#include \"context/assets.h\"\n\n"
         "extern \"C\" const char kovraplus_embedded_assets_blob[];\n\n"
         "namespace kovraplus::context {\n"
         "namespace {\n\n";

  out << "constexpr std::string_view GLOBAL_SCRIPT_HASHES[] = {\n";
  std::size_t js_count = 0;
  for (const Asset& a : assets) {
    if (!ends_with(a.path, ".js")) continue;
    out << "    " << literal(sha256_token(a.bytes)) << ",  // " << a.path << "\n";
    ++js_count;
  }
  if (js_count == 0) out << "    \"\",\n";
  out << "};\n\n";

  std::vector<std::pair<std::string, std::size_t>> html_lists;
  for (const Asset& a : assets) {
    if (!ends_with(a.path, ".html")) continue;
    const std::string name = "HTML_SCRIPT_HASHES_" + std::to_string(html_lists.size());
    const auto scripts = inline_scripts(a.bytes);
    out << "constexpr std::string_view " << name << "[] = {\n";
    for (const auto script : scripts) out << "    " << literal(sha256_token(script)) << ",\n";
    if (scripts.empty()) out << "    \"\",\n";
    out << "};\n";
    html_lists.emplace_back(a.path, scripts.size());
  }
  out << "\n";

  out << "constexpr HtmlScriptHashes HTML_SCRIPT_HASHES[] = {\n";
  for (std::size_t i = 0; i < html_lists.size(); ++i) {
    out << "    {" << literal(html_lists[i].first) << ", std::span(HTML_SCRIPT_HASHES_" << i << ").first("
        << html_lists[i].second << ")},\n";
  }
  if (html_lists.empty()) out << "    {\"\", {}},\n";
  out << "};\n\n"
         "}  // namespace\n\n"
         "const AssetTable& embedded_assets() {\n"
         "  static const AssetEntry entries[] = {\n";
  for (const Asset& a : assets) {
    out << "      {" << literal(a.path) << ", {kovraplus_embedded_assets_blob + " << a.offset << ", "
        << a.compressed.size() << "}, " << a.bytes.size() << "},\n";
  }
  if (assets.empty()) out << "      {\"\", {}, 0},\n";
  out << "  };\n"
         "  static const AssetTable table{\n"
      << "      .entries = std::span(entries).first(" << assets.size() << "),\n"
      << "      .global_script_hashes = std::span(GLOBAL_SCRIPT_HASHES).first(" << js_count << "),\n"
      << "      .html_script_hashes = std::span(HTML_SCRIPT_HASHES).first(" << html_lists.size() << "),\n"
      << "  };\n"
         "  return table;\n"
         "}\n\n"
         "}  // namespace kovraplus::context\n";
  return out.str();
}

std::string blob_source(const fs::path& blob_path, const std::string& blob) {
  // The blob's digest stands in the source so that a changed blob of the same size recompiles it.
  std::ostringstream out;
  out << "// Generated by asset_packer. Do not edit. Blob " << sha256_token(blob) << "\n"
      << "// The assets are pulled in by the assembler: a byte array this size would compile for minutes.\n"
      << "asm(\".section .rodata.kovraplus_embedded_assets,\\\"a\\\",@progbits\\n\"\n"
      << "    \".balign 16\\n\"\n"
      << "    \".globl kovraplus_embedded_assets_blob\\n\"\n"
      << "    \".type kovraplus_embedded_assets_blob, @object\\n\"\n"
      << "    \"kovraplus_embedded_assets_blob:\\n\"\n"
      << "    \".incbin " << asm_string(blob_path.string()) << "\\n\"\n"
      << "    \".byte 0\\n\"\n"
      << "    \".size kovraplus_embedded_assets_blob, " << blob.size() + 1 << "\\n\"\n"
      << "    \".previous\\n\");\n";
  return out.str();
}

int run(const fs::path& dist, const fs::path& out_dir) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) {
    std::cerr << "asset_packer: " << dist << " is not a directory\n";
    return 1;
  }
  std::vector<Asset> assets;
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec)) continue;
    auto bytes = read_file(it->path());
    if (!bytes) {
      std::cerr << "asset_packer: cannot read " << it->path() << "\n";
      return 1;
    }
    // Appended rather than "/" + path: GCC 12 at -O3 reports a false overlapping copy (its bug
    // 105329) in the inlined insertion of a literal in front of a string.
    std::string path = "/";
    path += it->path().lexically_relative(dist).generic_string();
    assets.push_back(Asset{.path = std::move(path), .bytes = std::move(*bytes)});
  }
  if (ec) {
    std::cerr << "asset_packer: cannot list " << dist << ": " << ec.message() << "\n";
    return 1;
  }
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });

  std::string blob;
  for (Asset& a : assets) {
    const bool text = ends_with(a.path, ".html") || ends_with(a.path, ".js") || ends_with(a.path, ".css") ||
                      ends_with(a.path, ".svg") || ends_with(a.path, ".json") || ends_with(a.path, ".txt");
    auto compressed = compress(a.bytes, text);
    if (!compressed) {
      std::cerr << "asset_packer: cannot compress " << a.path << "\n";
      return 1;
    }
    a.compressed = std::move(*compressed);
    a.offset = blob.size();
    blob += a.compressed;
  }

  fs::create_directories(out_dir, ec);
  const fs::path blob_path = fs::absolute(out_dir / "embedded_assets.bin");
  if (!write_if_changed(blob_path, blob) ||
      !write_if_changed(out_dir / "embedded_assets_blob.cpp", blob_source(blob_path, blob)) ||
      !write_if_changed(out_dir / "embedded_assets.cpp", table_source(assets))) {
    std::cerr << "asset_packer: cannot write into " << out_dir << "\n";
    return 1;
  }
  std::ofstream(out_dir / "embedded_assets.stamp", std::ios::trunc) << assets.size() << " assets\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: asset_packer <dist-dir> <out-dir>\n";
    return 2;
  }
  return run(argv[1], argv[2]);
}
