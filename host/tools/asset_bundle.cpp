#include "asset_bundle.h"

#include <brotli/encode.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "content_policy.h"

namespace nuvora::tools {

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> brotli_compress(const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size,
                             out.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

bool is_script(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".js" || extension == ".mjs";
}

// A C++ string literal; octal escapes for everything unusual (they never swallow a following digit
// beyond three).
std::string cpp_literal(const std::string& text) {
  std::ostringstream out;
  out << '"';
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      out << static_cast<char>(c);
    } else {
      out << '\\' << static_cast<char>('0' + ((c >> 6) & 7)) << static_cast<char>('0' + ((c >> 3) & 7))
          << static_cast<char>('0' + (c & 7));
    }
  }
  out << '"';
  return out.str();
}

void write_text(const fs::path& path, const std::string& text) {
  // Leave an unchanged file alone, so an unchanged interface does not recompile the table.
  if (fs::exists(path)) {
    std::ifstream in(path, std::ios::binary);
    const std::string old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (old == text) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string script_digest(const std::vector<unsigned char>& bytes) {
  const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  const QByteArray hash = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toBase64();
  return "'sha256-" + hash.toStdString() + "'";
}

std::vector<BundledFile> bundle_folder(const fs::path& folder) {
  if (!fs::is_directory(folder)) throw std::runtime_error("not a folder: " + folder.string());
  std::vector<fs::path> paths;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) paths.push_back(item.path());
  }
  // Compression at the highest quality is the slow part; files are independent.
  std::vector<std::future<BundledFile>> jobs;
  jobs.reserve(paths.size());
  for (const fs::path& path : paths) {
    jobs.push_back(std::async(std::launch::async, [&folder, path] {
      const std::vector<unsigned char> bytes = read_file(path);
      BundledFile file;
      file.key = "/" + fs::relative(path, folder).generic_string();
      file.size = bytes.size();
      file.compressed = brotli_compress(bytes);
      if (is_script(path)) file.script_digest = script_digest(bytes);
      return file;
    }));
  }
  std::vector<BundledFile> files;
  files.reserve(jobs.size());
  for (auto& job : jobs) files.push_back(job.get());
  std::sort(files.begin(), files.end(), [](const BundledFile& a, const BundledFile& b) { return a.key < b.key; });
  // The entry document carries the policy, built from the digests of this very build's scripts.
  const auto entry = std::find_if(files.begin(), files.end(), [](const BundledFile& f) { return f.key == kEntryKey; });
  if (entry != files.end()) {
    std::vector<std::string> digests;
    for (const BundledFile& file : files) {
      if (!file.script_digest.empty()) digests.push_back(file.script_digest);
    }
    const std::vector<unsigned char> original = read_file(folder / kEntryKey.substr(1));
    const std::string html = with_content_policy(std::string(original.begin(), original.end()), digests);
    const std::vector<unsigned char> bytes(html.begin(), html.end());
    entry->size = bytes.size();
    entry->compressed = brotli_compress(bytes);
  }
  return files;
}

void write_generated_sources(const std::vector<BundledFile>& files, const fs::path& out, const std::string& function) {
  fs::create_directories(out);
  const fs::path blob_path = fs::absolute(out / (function + ".bin"));
  const std::string blob_symbol = "nuvora_" + function + "_blob";

  std::string blob;
  for (const BundledFile& file : files) blob.append(file.compressed.begin(), file.compressed.end());
  blob.push_back('\0');  // keeps the symbol valid for an empty table
  write_text(blob_path, blob);

  std::ostringstream assembly;
  assembly << "// Generated by embed_assets: the compressed interface bytes in read-only data.\n"
           << "#if defined(__APPLE__)\n"
           << "  .section __TEXT,__const\n  .globl _" << blob_symbol << "\n  .p2align 4\n_" << blob_symbol << ":\n"
           << "  .incbin \"" << blob_path.generic_string() << "\"\n"
           << "#else\n"
           << "  .section .rodata." << blob_symbol << ",\"a\"\n  .globl " << blob_symbol << "\n  .type " << blob_symbol
           << ", @object\n  .p2align 4\n"
           << blob_symbol << ":\n  .incbin \"" << blob_path.generic_string() << "\"\n  .size " << blob_symbol
           << ", . - " << blob_symbol << "\n  .section .note.GNU-stack,\"\",@progbits\n"
           << "#endif\n";
  write_text(out / (function + ".S"), assembly.str());

  std::ostringstream table;
  table << "// Generated by embed_assets from the interface build output. Do not edit.\n"
        << "#include \"assets/asset_table.h\"\n\n"
        << "extern \"C\" const unsigned char " << blob_symbol << "[];\n\n"
        << "namespace nuvora::assets {\nnamespace {\n\n"
        << "const AssetEntry kEntries[] = {\n";
  std::size_t offset = 0;
  for (const BundledFile& file : files) {
    table << "    {" << cpp_literal(file.key) << ", " << blob_symbol << " + " << offset << ", "
          << file.compressed.size() << ", " << file.size << "},\n";
    offset += file.compressed.size();
  }
  if (files.empty()) table << "    {\"\", " << blob_symbol << ", 0, 0},\n";
  table << "};\n\nconst std::string_view kScriptDigests[] = {\n";
  std::size_t digests = 0;
  for (const BundledFile& file : files) {
    if (file.script_digest.empty()) continue;
    table << "    " << cpp_literal(file.script_digest) << ",\n";
    ++digests;
  }
  if (digests == 0) table << "    \"\",\n";
  table << "};\n\n}  // namespace\n\n"
        << "const AssetTable& " << function << "() {\n"
        << "  static const AssetTable table(std::span(kEntries, " << files.size() << "), std::span(kScriptDigests, "
        << digests << "));\n  return table;\n}\n\n}  // namespace nuvora::assets\n";
  write_text(out / (function + ".cpp"), table.str());
}

}  // namespace nuvora::tools
