// The program at work, from start to end, on real windows and real files: the consent gate, the
// main window with its stored size and address, the site panel beside whichever window it is
// docked to. Every run is a start of the program; the steps act as a user would.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "environment_watch.h"
#include "program_run.h"
#include "ui/controls.h"

namespace tembrix::testing {
namespace {

using enum Window;

// The settings files, as they lie on drive C:.
constexpr std::string_view kWidthFile = "Quorvel宽度.ini";
constexpr std::string_view kHeightFile = "Quorvel高度.ini";
constexpr std::string_view kAddressFile = "Test.txt";

const Target kPanelBox{NoticeWindow, kPanelCheckBox};
const Target kAcceptBox{NoticeWindow, kAcceptCheckBox};
const Target kAddressEdit{ToolWindow, kAddressBox};

// The outer rectangles on a 1920 x 1080 screen: centred, and at the designed sizes.
constexpr std::string_view kNoticeCentred = "770,387,380,305";
// Left, top, width, height. Centring halves what the screen has left and drops the fraction: (1920
// - 1035) / 2 = 442 and (1080 - 728) / 2 = 176; for the notice, (1080 - 305) / 2 = 387.
constexpr std::string_view kMainCentred = "442,176,1035,728";

// Code page 936 bytes, as the settings files hold them.
std::string Ansi(std::string_view text) {
  gsize length = 0;
  // GB18030 gives the same bytes as code page 936 for the Chinese and ASCII text of these tests.
  // When g_convert fails it returns null, and the marker text then stands in the result; g_free
  // accepts null.
  gchar* bytes = g_convert(text.data(), static_cast<gssize>(text.size()), "GB18030", "UTF-8",
                           nullptr, &length, nullptr);
  std::string ansi = bytes ? std::string(bytes, length) : "(not convertible)";
  g_free(bytes);
  return ansi;
}

std::string SizeFile(std::string_view key, std::string_view value) {
  // Only the section and the key are converted. The value goes in as it is, because the
  // stored-size cases pass bytes that are in code page 936 already. SizeFile("宽度", "800") gives
  // the section line, then 宽度=800, each ending in CR LF.
  return "[" + Ansi("配置") + "]\r\n" + Ansi(key) + "=" + std::string(value) + "\r\n";
}

std::string AddressFile(std::string_view address) {
  return "[y]\r\nx=" + Ansi(address) + "\r\n";
}

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// Reads "left,top,width,height" as NoteGeometry writes it. Text without four numbers, such as
// "hidden" or "(not noted)", gives nothing, so callers must check before they use the result.
std::optional<Rect> ParseRect(const std::string& text) {
  Rect r;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.width, &r.height) != 4) {
    return std::nullopt;
  }
  return r;
}

// Where the panel belongs: against the right edge of the window, top edges level.
std::string PanelBeside(const std::string& window) {
  const std::optional<Rect> r = ParseRect(window);
  // The message can equal no geometry, so a missing window fails the comparison and shows what was
  // noted instead.
  if (!r) return "(beside no window: " + window + ")";
  // The notice at 770,387,380,305 puts the panel at 1150,387, since 770 + 380 = 1150. The panel's
  // own size is expected to stay 298 by 245.
  return std::to_string(r->left + r->width) + "," + std::to_string(r->top) + ",298,245";
}

// The browser box fitted to the window: 10 and 40 pixels less, never below the least size (0
// for the property; GTK gives a widget at least one pixel on the screen).
std::string BrowserBoxIn(const std::string& window, int least = 0) {
  const std::optional<Rect> r = ParseRect(window);
  if (!r) return "(in no window: " + window + ")";
  // A window of 800x600 gives 790x560. One only 8 pixels wide would give -2, which the least size
  // lifts to 0 or 1.
  return std::to_string(std::max(least, r->width - 10)) + "x" +
         std::to_string(std::max(least, r->height - 40));
}

constexpr int kLeastOnScreen = 1;

std::string FileUri(const std::string& hostPath) {
  // g_filename_to_uri wants an absolute path and percent-encodes the Chinese letters in it, so the
  // result can be compared with the URI the browser reports.
  gchar* uri = g_filename_to_uri(hostPath.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "(no uri)";
  g_free(uri);
  return text;
}

// Index of the first note with both this key and this value, or -1 when there is none. As -1 sorts
// before any index, a comparison of two positions proves an order only if the first note is known
// to exist.
std::ptrdiff_t Position(const RunResult& run, std::string_view key, std::string_view value) {
  const auto found = std::find(run.notes.begin(), run.notes.end(),
                               std::pair<std::string, std::string>(key, value));
  return found == run.notes.end() ? -1 : found - run.notes.begin();
}

// Opens the panel from the notice and accepts: MainWindow is up with the panel beside it.
std::vector<Step> AcceptWithPanelOpen() {
  // The order matters: the panel has to be open before the acceptance, and the last wait lets the
  // page finish loading, so that notes added after these steps see a settled window.
  return {WaitForShown(NoticeWindow), Click(kPanelBox),    WaitForShown(ToolWindow),
          Click(kAcceptBox),          WaitForMainWindow(), WaitForPageLoaded()};
}

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// --- The consent gate ---

struct DeclineCase {
  const char* name;
  Step decline;
  bool panelOpen;
};

void PrintTo(const DeclineCase& c, std::ostream* out) {
  *out << c.name;
}

class Declining : public ProgramTest, public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(Declining, EndsTheProgramWithZeroAndWritesNoSetting) {
  std::vector<Step> steps{WaitForShown(NoticeWindow), NoteGeometry("notice", NoticeWindow),
                          NoteGeometry("main", MainWindow), NoteSkinEngineLoaded("skin engine")};
  // An open panel must not keep the program alive when the notice is declined, so one case opens
  // it first.
  if (GetParam().panelOpen) {
    steps.insert(steps.end(), {Click(kPanelBox), WaitForShown(ToolWindow)});
  }
  steps.push_back(GetParam().decline);
  const RunResult run = Run(steps);

  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run["notice"], kNoticeCentred);
  EXPECT_EQ(run["main"], "hidden") << "MainWindow waits behind the notice";
  EXPECT_EQ(run["skin engine"], "yes") << "the notice applies the skin when it is created";
  EXPECT_TRUE(std::filesystem::exists(root_ + "/run/1.she"));
  for (std::string_view file : {kWidthFile, kHeightFile, kAddressFile}) {
    EXPECT_FALSE(DriveCFile(file)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Program, Declining,
    ::testing::Values(DeclineCase{"CloseBox", Close(NoticeWindow), false},
                      DeclineCase{"Escape", PressKeys(NoticeWindow, "Escape"), false},
                      DeclineCase{"AltF4WithPanelOpen", PressKeys(NoticeWindow, "alt+F4"), true}),
    [](const auto& instance) { return std::string(instance.param.name); });

// --- First start ---

TEST_F(ProgramTest, FirstStartKeepsTheDesignSizeAndReplacesAChosenPageWithTheEmptyAddress) {
  // A preset site is opened first and waited for, so that about:blank after the acceptance shows
  // that the page was replaced. The delete button is then pressed with no address stored.
  const RunResult run = Run({
      WaitForShown(NoticeWindow),
      ClickWithMouse(kPanelBox),
      WaitForShown(ToolWindow),
      NoteGeometry("notice", NoticeWindow),
      NoteGeometry("panel at the notice", ToolWindow),
      Screenshot("notice with panel"),
      Click({ToolWindow, kPresetSites[0].button}),
      WaitForBrowserAt(kPresetSites[0].address),
      ClickWithMouse(kAcceptBox),
      WaitForMainWindow(),
      WaitForPageLoaded(),
      NoteGeometry("main", MainWindow),
      NoteGeometry("panel at main", ToolWindow),
      NoteBrowser("accepted"),
      Screenshot("main window first start"),
      Click({ToolWindow, kDeleteButton}),
      NoteStatusLabel("status after delete"),
      NoteBrowser("after delete"),
      Close(MainWindow),
  });

  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run["notice"], kNoticeCentred);
  EXPECT_EQ(run["panel at the notice"], PanelBeside(run["notice"]));

  EXPECT_EQ(run["main"], kMainCentred);
  EXPECT_EQ(run["panel at main"], PanelBeside(run["main"]));
  EXPECT_EQ(run["accepted.uri"], "about:blank") << "the empty address replaces the chosen page";
  EXPECT_EQ(run["accepted.size"], BrowserBoxIn(run["main"]));

  EXPECT_EQ(run["status after delete"], "");
  EXPECT_EQ(run["after delete.uri"], "about:blank");
  EXPECT_FALSE(DriveCFile(kAddressFile)) << "deleting a missing address creates no file";

  // The sizes are written at the end even though none was stored and no step resized the window. A
  // missing file gives no value, which compares unequal to the expected bytes.
  EXPECT_EQ(DriveCFile(kWidthFile), SizeFile("宽度", "1035"));
  EXPECT_EQ(DriveCFile(kHeightFile), SizeFile("高度", "728"));
}

// --- Stored sizes ---

struct StoredSizeCase {
  const char* name;
  std::string width, height;     // as stored, in code page 936
  std::optional<Rect> expected;  // none: the smallest window the platform allows
};

void PrintTo(const StoredSizeCase& c, std::ostream* out) {
  *out << c.name;
}

class StoredSize : public ProgramTest, public ::testing::WithParamInterface<StoredSizeCase> {};

TEST_P(StoredSize, ReachesTheWindowAfterAcceptanceAndIsSavedAtTheEnd) {
  PutOnDriveC(kWidthFile, SizeFile("宽度", GetParam().width));
  PutOnDriveC(kHeightFile, SizeFile("高度", GetParam().height));
  const RunResult run = Run(Then(AcceptWithPanelOpen(), {
                                                            NoteGeometry("main", MainWindow),
                                                            NoteGeometry("panel", ToolWindow),
                                                            NoteBrowser("browser"),
                                                            Close(MainWindow),
                                                        }));

  EXPECT_EQ(run.exitCode, 0) << run;
  const std::optional<Rect> main = ParseRect(run["main"]);
  ASSERT_TRUE(main) << run;
  // The stored size changes the window without centring it again: it stays where the design size
  // put it. Centred anew, a window of 800x600 would stand at 560,240.
  EXPECT_EQ(main->left, 442);
  EXPECT_EQ(main->top, 176);
  if (const std::optional<Rect>& expected = GetParam().expected) {
    EXPECT_EQ(main->width, expected->width);
    EXPECT_EQ(main->height, expected->height);
  } else {
    EXPECT_LT(main->width, 200) << "a stored 0 makes the window as small as it can be";
    EXPECT_LT(main->height, 100) << "a stored 0 makes the window as small as it can be";
  }
  // The two measures part only for a tiny window: at 10 pixels wide or 40 high, or less, the
  // property is 0 while the widget on the screen keeps 1 pixel.
  EXPECT_EQ(run["browser.size"], BrowserBoxIn(run["main"], kLeastOnScreen));
  EXPECT_EQ(run["browser.property"], BrowserBoxIn(run["main"]));
  EXPECT_EQ(run["panel"], PanelBeside(run["main"]));
  EXPECT_EQ(DriveCFile(kWidthFile), SizeFile("宽度", std::to_string(main->width)));
  EXPECT_EQ(DriveCFile(kHeightFile), SizeFile("高度", std::to_string(main->height)));
}

// The first case expects the fraction of 812.9 to be cut off, not rounded up to 813. The last
// expects text without a number and an empty value to act alike, as 0.
INSTANTIATE_TEST_SUITE_P(
    Program, StoredSize,
    ::testing::Values(StoredSizeCase{"FractionAndFullWidthDigits", "812.9",
                                     "\xA3\xB8\xA3\xB0\xA3\xB0", Rect{0, 0, 812, 800}},
                      StoredSizeCase{"EightHundredBySixHundred", "800", "600",
                                     Rect{0, 0, 800, 600}},
                      StoredSizeCase{"NoNumberAndEmptyValue", "abc", "", std::nullopt}),
    [](const auto& instance) { return std::string(instance.param.name); });

// --- The added address ---

// The label's text, as the screen showed it while the delete button ran: three passes of a
// caption that grows by a dot every 100 ms, six times, then the closing caption, wider still,
// then nothing. What the screen showed for a single sample only was caught while being drawn.
void ExpectDeleteAnimation(const std::string& watched) {
  // The text lists runs as extent x samples, separated by commas, with -1 for no red text. The
  // trace adds the whole list to any failure below, since a single extent says little by itself.
  SCOPED_TRACE("red text extents seen (extent x samples): " + watched);
  std::vector<int> extents;
  std::istringstream runs(watched);
  for (std::string run; std::getline(runs, run, ',');) {
    int extent = 0, samples = 0;
    // Runs of one sample are dropped before equal neighbours are merged, so "40x4,43x1,40x3"
    // leaves a single 40. A part that does not parse is skipped too.
    if (std::sscanf(run.c_str(), "%dx%d", &extent, &samples) != 2 || samples < 2) continue;
    if (extents.empty() || extents.back() != extent) extents.push_back(extent);
  }
  ASSERT_GE(extents.size(), 3u);
  EXPECT_EQ(extents.front(), -1) << "the label is empty before";
  EXPECT_EQ(extents.back(), -1) << "and empty again after";
  const int closing = extents[extents.size() - 2];
  std::vector<std::vector<int>> passes;
  // Leaves out the empty label at both ends and the closing caption, which is wider and would
  // otherwise join the last pass. A width that does not grow starts a new pass:
  // -1,10,14,18,10,14,40,-1 splits into 10,14,18 and 10,14, with 40 as the closing caption.
  for (std::size_t i = 1; i + 2 < extents.size(); ++i) {
    if (passes.empty() || extents[i] <= passes.back().back()) passes.emplace_back();
    passes.back().push_back(extents[i]);
  }
  ASSERT_EQ(passes.size(), 3u);
  // One dot's width is the smallest growth seen; the passes span six dots from first to last.
  int dot = std::numeric_limits<int>::max(), fewest = dot, most = 0;
  for (const std::vector<int>& pass : passes) {
    // Widths grow strictly within a pass, so dot cannot become 0. Taking the smallest growth and
    // the ends over all the passes makes up for a hidden step: 30,35,45,50,55 still gives a dot of
    // 5.
    for (std::size_t i = 1; i < pass.size(); ++i) dot = std::min(dot, pass[i] - pass[i - 1]);
    fewest = std::min(fewest, pass.front());
    most = std::max(most, pass.back());
  }
  ASSERT_GT(most, fewest);
  // With passes from 30 to 55 pixels and a dot of 5, (55 - 30) / 5 + 1 = 6. The 1 counts the first
  // caption, from which the growth is measured.
  EXPECT_EQ((most - fewest) / dot + 1, 6) << "dots per pass, one dot " << dot << " pixels wide";
  for (const std::vector<int>& pass : passes) {
    // A busy machine may now and then hide a step from the watcher.
    EXPECT_GE(pass.size(), 5u);
    EXPECT_LE(pass.size(), 6u);
    EXPECT_EQ(pass.back(), most) << "each pass ends with all six dots";
  }
  EXPECT_GT(closing, passes.front().back()) << "the closing caption is longer";
}

TEST_F(ProgramTest, AddedAddressOpensAtTheNextStartUntilDeleted) {
  const std::string address = "C:\\网页\\视频.html";
  // The same file by its two names: the path on drive C: that the user types, and the file URI on
  // the host that the browser must end up at.
  const std::string page = FileUri(OnDriveC("网页/视频.html"));
  PutOnDriveC("网页/视频.html", "<!doctype html><meta charset=utf-8><title>视频页</title>视频");

  // The three runs share one drive C:, and each later one starts from what the run before it left:
  // first the address is stored, then deleted, then an empty one is added.
  const RunResult added = Run(Then(AcceptWithPanelOpen(), {
                                                              TypeInto(kAddressEdit, address),
                                                              Click({ToolWindow, kAddButton}),
                                                              WaitForPageLoaded(),
                                                              NoteBrowser("added"),
                                                              Close(MainWindow),
                                                          }));
  EXPECT_EQ(added.exitCode, 0) << added;
  EXPECT_EQ(added["added.uri"], page);
  EXPECT_EQ(added["added.title"], "视频页");
  EXPECT_EQ(DriveCFile(kAddressFile), AddressFile(address));

  // Another site is chosen before the acceptance, so the stored page must take its place to be
  // seen here. The watch on the label starts before the delete button is pressed and ends after
  // it, so that the empty label is caught on both sides of the captions.
  const RunResult reopened = Run({
      WaitForShown(NoticeWindow),
      Click(kPanelBox),
      WaitForShown(ToolWindow),
      Click({ToolWindow, kPresetSites[1].button}),
      WaitForBrowserAt(kPresetSites[1].address),
      Click(kAcceptBox),
      WaitForMainWindow(),
      WaitForPageLoaded(),
      NoteBrowser("reopened"),
      Screenshot("stored address reopened"),
      StartWatchingStatusLabel(),
      Click({ToolWindow, kDeleteButton}),
      NoteStatusLabel("status after delete"),
      NoteBrowser("after delete"),
      StopWatchingStatusLabel("status extents"),
      Close(MainWindow),
  });
  EXPECT_EQ(reopened.exitCode, 0) << reopened;
  EXPECT_EQ(reopened["reopened.uri"], page) << "the stored address replaces the chosen page";
  EXPECT_EQ(reopened["reopened.title"], "视频页");
  ExpectDeleteAnimation(reopened["status extents"]);
  EXPECT_EQ(reopened["status after delete"], "");
  EXPECT_EQ(reopened["after delete.uri"], page) << "deleting leaves the page on screen";
  const std::optional<std::string> deleted = DriveCFile(kAddressFile);
  ASSERT_TRUE(deleted);
  // Deleting removes the key but leaves the file, unlike the first start, where no file appears at
  // all.
  EXPECT_EQ(deleted->find("x="), std::string::npos) << *deleted;

  // With the key gone the program starts on the empty address. Adding an empty edit box then
  // writes the key back without a value, which is not the same state as a deleted one.
  const RunResult restarted = Run(Then(AcceptWithPanelOpen(), {
                                                                  NoteBrowser("restarted"),
                                                                  TypeInto(kAddressEdit, ""),
                                                                  Click({ToolWindow, kAddButton}),
                                                                  Close(MainWindow),
                                                              }));
  EXPECT_EQ(restarted.exitCode, 0) << restarted;
  EXPECT_EQ(restarted["restarted.uri"], "about:blank");
  EXPECT_EQ(DriveCFile(kAddressFile), AddressFile("")) << "an empty edit box stores an empty value";
}

// --- The panel ---

TEST_F(ProgramTest, PanelCheckBoxOpensAndClosesThePanelBesideTheNotice) {
  std::vector<Step> steps{WaitForShown(NoticeWindow), NoteGeometry("notice", NoticeWindow)};
  for (int round = 0; round < 3; ++round) {
    // Each round notes under the same keys, so the checks read them with All; the [] operator
    // would see the last round only.
    steps.insert(steps.end(),
                 {round == 0 ? ClickWithMouse(kPanelBox) : Click(kPanelBox),
                  WaitForShown(ToolWindow), NoteGeometry("opened", ToolWindow), Click(kPanelBox),
                  WaitForHidden(ToolWindow), NoteGeometry("closed", ToolWindow)});
  }
  // Closing the panel with its own button leaves the check box checked. The next click therefore
  // opens nothing, and it takes a second one to bring the panel back.
  steps.insert(steps.end(), {
                                Click(kPanelBox),
                                WaitForShown(ToolWindow),
                                MoveByUser(NoticeWindow, 100, 120),
                                NoteGeometry("moved notice", NoticeWindow),
                                NoteGeometry("panel at moved notice", ToolWindow),
                                Click({ToolWindow, kCloseButton}),
                                WaitForHidden(ToolWindow),
                                Click(kPanelBox),  // unchecks: the panel is closed already
                                Click(kPanelBox),
                                WaitForShown(ToolWindow),
                                NoteGeometry("reopened", ToolWindow),
                                PressKeys(ToolWindow, "Escape"),
                                WaitForHidden(ToolWindow),
                                NoteGeometry("notice after Esc in the panel", NoticeWindow),
                                Close(NoticeWindow),
                            });
  const RunResult run = Run(steps);

  EXPECT_EQ(run.exitCode, 0) << run;
  const std::string beside = PanelBeside(run["notice"]);
  EXPECT_EQ(run.All("opened"), std::vector<std::string>(3, beside));
  EXPECT_EQ(run.All("closed"), std::vector<std::string>(3, "hidden"));
  EXPECT_EQ(run["moved notice"], "100,120,380,305");
  EXPECT_EQ(run["panel at moved notice"], PanelBeside(run["moved notice"]));
  EXPECT_EQ(run["reopened"], PanelBeside(run["moved notice"]));
  // Escape in the notice would end the program; in the panel it must close the panel alone.
  EXPECT_EQ(run["notice after Esc in the panel"], run["moved notice"]);
}

// The tip, exactly as the user reads it.
constexpr std::string_view kTip =
    "打开软件后会有个别广告弹出，这个不用担心，关闭即可。\n"
    "每个院线里面都会弹出广告网页，这个院线里面的广告，关闭即可。\n"
    "有的时候点开院线后没法看，等广告过去就能看了，或者刷新一下。\n"
    "此软件是调用的网页地址，Zentari编写，没有病毒，如果认为有病毒可以卸载此软件，"
    "或者把你反汇编的病毒证据截图给我。谢谢合作。\n";

TEST_F(ProgramTest, PanelFollowsMainWindowAndShowsTheTip) {
  // The notice is moved first, so the panel starts at 480,100 and has to travel to 1477,176 when
  // MainWindow takes over from the notice (442 + 1035 = 1477).
  const RunResult run = Run({
      WaitForShown(NoticeWindow),
      Click(kPanelBox),
      WaitForShown(ToolWindow),
      MoveByUser(NoticeWindow, 100, 100),
      NoteGeometry("notice", NoticeWindow),
      NoteGeometry("panel at the notice", ToolWindow),
      Click(kAcceptBox),
      WaitForMainWindow(),
      NoteGeometry("main", MainWindow),
      NoteGeometry("panel at main", ToolWindow),
      Click({ToolWindow, kTipButton}),
      Screenshot("tip"),
      AnswerMessageBox("tip"),
      MoveByUser(MainWindow, 200, 150),
      NoteGeometry("moved", MainWindow),
      NoteGeometry("panel at moved", ToolWindow),
      ResizeByUser(MainWindow, 800, 600),
      NoteGeometry("resized", MainWindow),
      NoteGeometry("panel at resized", ToolWindow),
      NoteBrowser("browser"),
      Screenshot("resized to 800x600"),
      Close(MainWindow),
  });

  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run["panel at the notice"], PanelBeside(run["notice"]));
  EXPECT_EQ(run["main"], kMainCentred);
  EXPECT_EQ(run["panel at main"], PanelBeside(run["main"]));

  EXPECT_EQ(run["tip.title"], "温馨提示");
  EXPECT_EQ(run["tip.text"], kTip);
  EXPECT_EQ(run["tip.type"], "information");
  EXPECT_EQ(run["tip.buttons"], "确定");
  EXPECT_EQ(run["tip.modal"], "yes");
  EXPECT_EQ(run["tip.owner"], "none");
  // The message box holds the button's handler in a nested loop, where the next script steps still
  // run. The note of the tip must therefore come before the click's own return. The check on the
  // title above rules out a -1 for a missing note.
  EXPECT_LT(Position(run, "tip.title", "温馨提示"), Position(run, "click.returned", kTipButton))
      << "the handler waits until the tip is closed";

  EXPECT_EQ(run["moved"], "200,150,1035,728");
  EXPECT_EQ(run["panel at moved"], PanelBeside(run["moved"]));
  EXPECT_EQ(run["resized"], "200,150,800,600");
  // 200 + 800 = 1000: the resize moves the right edge and the panel follows it, though the
  // window's corner stays in place.
  EXPECT_EQ(run["panel at resized"], "1000,150,298,245");
  EXPECT_EQ(run["browser.size"], "790x560");
  EXPECT_EQ(run["browser.property"], "790x560");
  EXPECT_EQ(DriveCFile(kWidthFile), SizeFile("宽度", "800"));
  EXPECT_EQ(DriveCFile(kHeightFile), SizeFile("高度", "600"));
}

TEST_F(ProgramTest, PanelStepsAsideWhileMainWindowIsFullScreen) {
  const WindowManager windowManager;  // full screen is the window manager's to grant
  // The button fills the page, so a click on the browser box hits it wherever it lands. A browser
  // grants requestFullscreen only in answer to a user's action, so the page could not ask for it
  // while loading.
  PutOnDriveC("full.html",
              "<!doctype html><meta charset=utf-8><title>全屏</title><body style=margin:0>"
              "<button style='width:100%;height:100vh' "
              "onclick='document.documentElement.requestFullscreen()'>全屏</button>");
  PutOnDriveC(kAddressFile, AddressFile("C:\\full.html"));
  const RunResult run =
      Run(Then(AcceptWithPanelOpen(), {
                                          NoteGeometry("main", MainWindow),
                                          ClickWithMouse({MainWindow, kBrowserBox}),
                                          WaitForHidden(ToolWindow),
                                          NoteGeometry("full", MainWindow),
                                          Screenshot("full screen"),
                                          NoteBrowser("full browser"),
                                          PressKeys(MainWindow, "Escape"),
                                          WaitForShown(ToolWindow),
                                          NoteGeometry("back", MainWindow),
                                          NoteGeometry("panel back", ToolWindow),
                                          Screenshot("back from full screen"),
                                          Close(MainWindow),
                                      }));

  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run["full"], "0,0,1920,1080");
  EXPECT_EQ(run["full browser.size"], "1920x1080");
  EXPECT_EQ(run["back"], run["main"]);
  EXPECT_EQ(run["panel back"], PanelBeside(run["back"]));
}

// --- The run's environment ---

// The web engine's processes inherit the program's environment, which is settled while the
// program has no thread but its main one: a variable added beside a thread reading the
// environment (a D-Bus worker's, a font loader's) crashed the program now and then. One of the
// variables is the accessibility bus, left out when the one named cannot be reached.
struct EnvironmentCase {
  const char* name;
  const char* busNamed;  // AT_SPI_BUS_ADDRESS as the user's session has it; none when null
  const char* busAfterwards;
};

void PrintTo(const EnvironmentCase& c, std::ostream* out) {
  *out << c.name;
}

class Environment : public ProgramTest, public ::testing::WithParamInterface<EnvironmentCase> {};

// The accessibility bus as the program's environment names it.
std::string BusInTheEnvironment() {
  const char* bus = g_getenv("AT_SPI_BUS_ADDRESS");
  return bus ? bus : "(none)";
}

TEST_P(Environment, IsSettledBeforeTheProgramsFirstThread) {
  if (GetParam().busNamed) environment_.emplace_back("AT_SPI_BUS_ADDRESS", GetParam().busNamed);
  // Both functions are passed without being called, because they have to run in the child while
  // the program is up; called here they would describe the test's own process.
  const RunResult run =
      Run(Then(AcceptWithPanelOpen(), {Note("changes beside threads", ChangesBesideOtherThreads),
                                       Note("bus", BusInTheEnvironment), Close(MainWindow)}));

  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run["changes beside threads"], "") << run;
  EXPECT_EQ(run["bus"], GetParam().busAfterwards);
}

// The second case names a socket that does not exist, so the program has to replace the address
// with disabled: instead of leaving it.
INSTANTIATE_TEST_SUITE_P(Program, Environment,
                         ::testing::Values(EnvironmentCase{"SessionsOwnBus", nullptr, "(none)"},
                                           EnvironmentCase{
                                               "BusWhoseSocketHasGone",
                                               "unix:path=/nonexistent/tembrix-test/at-spi/bus",
                                               "disabled:"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace tembrix::testing
