#include "downloads/download_name.h"

#include <gtest/gtest.h>

#include <set>

namespace nuvora::downloads {
namespace {

TEST(DownloadName, SuggestedNamesAreCleaned) {
  const struct {
    const char* suggested;
    const char* saved;
  } cases[] = {
      {"nuvora-recording-2026-12-30.webm", "nuvora-recording-2026-12-30.webm"},
      {"../../.bashrc", "bashrc"},
      {"/etc/cron.d/job", "job"},
      {"..\\..\\Startup\\run.png", "run.png"},
      {".profile", "profile"},
      {"...", "download"},
      {"", "download"},
      {"  snap.png  ", "snap.png"},
      {"snap.png.", "snap.png"},
      {"evil.desktop", "evil.desktop.download"},
      {"EVIL.EXE", "EVIL.EXE.download"},
      {"install.sh", "install.sh.download"},
      {"photo.png.exe", "photo.png.exe.download"},
      {"app.AppImage", "app.AppImage.download"},
      // A right-to-left override shows "clipexe.png" while the name ends in ".exe".
      {"clip\u202Egnp.exe", "clipgnp.exe.download"},
      {"a\u200Bb\u2066c\u200F.png", "abc.png"},
      {"tab\there\r\n.png", "tabhere.png"},
      {"bad\xFF\xFE.png", "bad.png"},
      {"what?<is>this|\":*.png", "what__is_this____.png"},
      {"CON.txt", "_CON.txt.download"},
      {"nul", "_nul"},
      {"résumé clip.webm", "résumé clip.webm"},
      {"Clip.MP4", "Clip.MP4"},
      // Invisible characters after the extension once left it looking like the real one.
      {"evil.desktop\u3164", "evil.desktop.download"},  // Hangul filler
      {"evil.py\u034F", "evil.py.download"},            // combining grapheme joiner
      {"evil.ps1\uFE0F", "evil.ps1.download"},          // variation selector
      {"clip\u00AD.webm", "clip.webm"},                 // soft hyphen
      {"a\u2028b\u2029.png", "ab.png"},                 // line and paragraph separators
      {"snap\U000E0041\U000E007F.png", "snap.png"},     // tag characters
      {"x\u180E\u2064\U0001D173.json", "x.json"},       // Mongolian vowel separator, invisible plus, musical format
      // Whatever the studio does not save is not opened as what it claims to be.
      {"run.zsh", "run.zsh.download"},
      {"module.mjs", "module.mjs.download"},
      {"app.flatpakref", "app.flatpakref.download"},
      {"page.html", "page.html.download"},
      {"logo.svg", "logo.svg.download"},
      {"notes", "notes"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_download_name(c.suggested), c.saved) << c.suggested;
}

TEST(DownloadName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += "é";  // 300 bytes
  const std::string saved = clean_download_name(stem + ".webm");
  EXPECT_LE(saved.size(), kMaxNameBytes);
  EXPECT_TRUE(saved.ends_with("é.webm")) << saved;
}

TEST(DownloadName, AClashGetsTheNextFreeNumber) {
  const std::set<std::string> existing = {"clip.webm", "clip (1).webm", "notes", "a.tar.gz"};
  const auto taken = [&](const std::string& name) { return existing.contains(name); };
  EXPECT_EQ(free_download_name("clip.webm", taken), "clip (2).webm");
  EXPECT_EQ(free_download_name("notes", taken), "notes (1)");
  EXPECT_EQ(free_download_name("a.tar.gz", taken), "a.tar (1).gz");
  EXPECT_EQ(free_download_name("fresh.png", taken), "fresh.png");
}

}  // namespace
}  // namespace nuvora::downloads
