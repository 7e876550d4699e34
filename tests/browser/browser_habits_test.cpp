// The browser box's rules as browsers have them, without the engine: which keys are the box's
// and when, the zoom's steps, and the names downloads are saved under.

#include <X11/keysym.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

#include "browser/download_names.h"
#include "browser/key_bindings.h"
#include "browser/zoom_steps.h"

namespace tembrix::browser {
namespace {

// Each case gives a keysym, the exact modifiers held and the action wanted before the page sees
// the key. Zooming in has both plus with Shift and equal without it, because many layouts put the
// two signs on one key and Shift changes the keysym.
TEST(KeyBindingsTest, BrowserKeysAreTheBoxsBeforeThePage) {
  const struct {
    unsigned keysym;
    unsigned modifiers;
    BrowserAction action;
  } cases[] = {
      {XK_Left, kAlt, BrowserAction::Back},
      {XK_Right, kAlt, BrowserAction::Forward},
      {XK_F5, kNoModifier, BrowserAction::Reload},
      {XK_r, kControl, BrowserAction::Reload},
      {XK_F5, kControl, BrowserAction::ReloadPastCache},
      {XK_r, kControl | kShift, BrowserAction::ReloadPastCache},
      {XK_plus, kControl | kShift, BrowserAction::ZoomIn},
      {XK_equal, kControl, BrowserAction::ZoomIn},
      {XK_KP_Add, kControl, BrowserAction::ZoomIn},
      {XK_minus, kControl, BrowserAction::ZoomOut},
      {XK_0, kControl, BrowserAction::ZoomReset},
      {XK_f, kControl, BrowserAction::Find},
      {XK_F3, kNoModifier, BrowserAction::FindNext},
      {XK_F3, kShift, BrowserAction::FindPrevious},
      {XK_Escape, kNoModifier, BrowserAction::CloseBar},
      // What pages and their players use stays theirs.
      {XK_Left, kNoModifier, BrowserAction::None},
      {XK_space, kNoModifier, BrowserAction::None},
      {XK_f, kNoModifier, BrowserAction::None},
      {XK_Escape, kShift, BrowserAction::None},
      {XK_BackSpace, kNoModifier, BrowserAction::None},
      // Modifiers count exactly: Ctrl+Alt+Left is no Back.
      {XK_Left, kAlt | kControl, BrowserAction::None},
      {XK_r, kAlt, BrowserAction::None},
  };
  for (const auto& c : cases) {
    // std::hex stays in force on the message stream, so the modifiers are printed in hexadecimal
    // too.
    EXPECT_EQ(ActionForKey(c.keysym, c.modifiers, KeyTurn::BeforePage), c.action)
        << "keysym " << std::hex << c.keysym << " modifiers " << c.modifiers;
  }
}

// The table above wants None for BackSpace before the page, which leaves the key free for editing
// text there. Only in the later turn does it go back, or forward with Shift.
TEST(KeyBindingsTest, BackspaceIsTheBoxsOnlyOnceThePageLeftIt) {
  EXPECT_EQ(ActionForKey(XK_BackSpace, kNoModifier, KeyTurn::PageLeftIt), BrowserAction::Back);
  EXPECT_EQ(ActionForKey(XK_BackSpace, kShift, KeyTurn::PageLeftIt), BrowserAction::Forward);
  // Once the page has had a key, the box takes no other: what it took first never came back.
  EXPECT_EQ(ActionForKey(XK_Escape, kNoModifier, KeyTurn::PageLeftIt), BrowserAction::None);
  // F5 alone reloads in the turn before the page, so None here shows that the turn decides, not
  // just the key.
  EXPECT_EQ(ActionForKey(XK_F5, kNoModifier, KeyTurn::PageLeftIt), BrowserAction::None);
}

TEST(KeyBindingsTest, OnlyTheSideButtonsOfTheMouseAreTheBoxs) {
  EXPECT_EQ(ActionForMouseButton(8), BrowserAction::Back);
  EXPECT_EQ(ActionForMouseButton(9), BrowserAction::Forward);
  // In X11, buttons 1 to 3 are left, middle and right, and 4 and 5 are the vertical wheel.
  for (unsigned button : {1u, 2u, 3u, 4u, 5u, 10u}) {
    EXPECT_EQ(ActionForMouseButton(button), BrowserAction::None) << button;
  }
}

TEST(ZoomStepsTest, StepsGoUpAndDownTheTableAndStopAtItsEnds) {
  int percent = kUnzoomed;
  std::vector<int> up;
  // Each result is the start of the next step: the seventh step reaches 300 and the eighth must
  // stay there.
  for (int i = 0; i < 8; ++i) up.push_back(percent = ZoomedIn(percent));
  EXPECT_EQ(up, (std::vector<int>{110, 125, 150, 175, 200, 250, 300, 300}));
  percent = kUnzoomed;
  std::vector<int> down;
  for (int i = 0; i < 6; ++i) down.push_back(percent = ZoomedOut(percent));
  EXPECT_EQ(down, (std::vector<int>{90, 80, 67, 50, 30, 30}));
  // A zoom between steps goes to the next step either way.
  EXPECT_EQ(ZoomedIn(105), 110);
  // Going out from 105 lands on 100 and does not skip on to 90.
  EXPECT_EQ(ZoomedOut(105), 100);
}

// Both "/" and "\" end a folder part, and only what follows the last one counts, so "dir/" leaves
// nothing and gets the fallback name. Dots and spaces go from both ends, control characters such
// as tab become "_", and a NUL or a byte that is not UTF-8 becomes U+FFFD.
TEST(DownloadNamesTest, SuggestedNamesNameOnlyAFileInTheFolder) {
  const struct {
    std::string_view suggested;
    std::string name;
  } cases[] = {
      {"archive.zip", "archive.zip"},
      {"视频 第1集.mp4", "视频 第1集.mp4"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"/absolute/path.zip", "path.zip"},
      {"..", kUnnamedDownload},
      {"...", kUnnamedDownload},
      {"", kUnnamedDownload},
      {"dir/", kUnnamedDownload},
      {".bashrc", "bashrc"},
      {" . hidden.txt", "hidden.txt"},
      {"trailing. . ", "trailing"},
      {"tab\there\nnewline.txt", "tab_here_newline.txt"},
      {std::string_view("nul\0byte.bin", 12), "nul\xef\xbf\xbd" "byte.bin"},  // not valid UTF-8
      {"bad\xff" "bytes.zip", "bad\xef\xbf\xbd" "bytes.zip"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SafeDownloadName(c.suggested), c.name) << c.suggested;
  }
}

// The suggested name has 100 * 3 + 4 = 304 bytes, more than the 255 that common Linux file systems
// allow for one name.
TEST(DownloadNamesTest, LongNamesAreCutOnACharacterKeepingTheExtension) {
  std::string suggested;
  for (int i = 0; i < 100; ++i) suggested += "视";  // three bytes each
  suggested += ".mp4";
  const std::string name = SafeDownloadName(suggested);
  // Room is kept for a number added later: " (999)" takes 6 bytes, so the name itself may have 249
  // at most.
  EXPECT_LE(name.size() + std::string(" (999)").size(), 255u);
  EXPECT_TRUE(name.ends_with("视.mp4")) << name;
  EXPECT_TRUE(g_utf8_validate(name.c_str(), -1, nullptr)) << name;
}

// The number goes before the last dot only, so "clip.tar.gz" becomes "clip.tar (1).gz". Number 0
// leaves the name as it is, and an overlong suffix does not count as an extension, so there the
// number goes at the end.
TEST(DownloadNamesTest, TakenNamesAreNumberedBeforeTheExtension) {
  const struct {
    std::string_view name;
    int n;
    std::string numbered;
  } cases[] = {
      {"archive.zip", 0, "archive.zip"},
      {"archive.zip", 1, "archive (1).zip"},
      {"archive.zip", 12, "archive (12).zip"},
      {"README", 2, "README (2)"},
      {"clip.tar.gz", 1, "clip.tar (1).gz"},
      {"name.with-a-very-long-suffix", 1, "name.with-a-very-long-suffix (1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberedName(c.name, c.n), c.numbered) << c.name << " " << c.n;
  }
}

}  // namespace
}  // namespace tembrix::browser
