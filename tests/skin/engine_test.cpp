// The skin engine on real GTK windows: it is loaded from its built file, as the program loads it,
// and handed skin files through Windows paths.
//

#include <dlfcn.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "screen.h"
#include "skin/engine/attach.h"
#include "support.h"

namespace {

using namespace skin_engine;
using tembrix::testing::OnScreen;
using tembrix::testing::ReadScreen;
using tembrix::testing::Rgb;
using tembrix::testing::ScreenImage;
using tembrix::testing::ScreenRect;

std::string ReadFile(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
  std::string bytes(contents, length);
  g_free(contents);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), bytes.size(), nullptr)) << path;
}

// The host path as the program hands it to the engine: on drive Z:, with backslashes.
std::string OnDriveZ(const std::string& hostPath) {
  std::string path = "Z:" + hostPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

SkinAttachEntry Engine() {
  static SkinAttachEntry attach = [] {
    void* library = dlopen(ENGINE_FILE, RTLD_NOW);
    EXPECT_NE(library, nullptr) << dlerror();
    return library ? reinterpret_cast<SkinAttachEntry>(dlsym(library, kEntryName)) : nullptr;
  }();
  return attach;
}

bool calledInThisProcess = false;

int AttachSkin(const std::string& windowsPath, const char* password = "") {
  calledInThisProcess = true;
  return Engine()(windowsPath.c_str(), password);
}

// A skin stays in force for the rest of the process; ctest runs each test in a process of its own.
#define ASSERT_NO_SKIN_YET()                                                                    \
  ASSERT_FALSE(calledInThisProcess) << "this test starts from the unskinned look: run it in a " \
                                       "process of its own (ctest, or --gtest_filter)"

Rgb ToRgb(const GdkRGBA& c) {
  return {int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5)};
}

Rgb StyleColour(Gtk::Widget& widget, const char* property) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget.gobj());
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &colour, nullptr);
  const Rgb rgb = ToRgb(*colour);
  gdk_rgba_free(colour);
  return rgb;
}

void Pump() {
  while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// The colour on the screen at a point of the widget (its own coordinates).
Rgb ScreenPixel(Gtk::Widget& widget, int x, int y) {
  const ScreenRect place = OnScreen(widget.gobj());
  const std::optional<ScreenImage> pixel = ReadScreen({place.left + x, place.top + y, 1, 1});
  EXPECT_TRUE(pixel.has_value()) << "the screen cannot be read";
  return pixel ? pixel->at(0, 0) : Rgb{-1, -1, -1};
}

// A titled window as the program builds one: a header bar as its title bar with minimise and
// close buttons, a button, a check box and an edit box on a layout.
struct SampleWindow {
  explicit SampleWindow(const char* styleClass) {
    window.get_style_context()->add_class(styleClass);
    header.set_title("Tembrix！");
    header.set_show_close_button(true);
    header.set_decoration_layout(":minimize,close");
    window.set_titlebar(header);
    layout.put(button, 10, 10);
    layout.put(check, 10, 50);
    layout.put(entry, 10, 90);
    button.set_size_request(120, 30);
    check.set_size_request(176, 24);
    window.add(layout);
    window.set_default_size(380, 305);
    window.move(100, 100);
    window.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
          drawn = true;
          return false;
        },
        false);
    window.show_all();
    ShowAsStyled();
  }

  // Lets the window take its style and draw itself on the screen.
  void ShowAsStyled() {
    drawn = false;
    window.queue_draw();
    for (int i = 0; i < 500 && !drawn; ++i) {
      Pump();
      g_usleep(2000);
    }
    gdk_display_sync(gdk_display_get_default());
    Pump();
  }

  // A point of the title bar away from its title and buttons.
  Rgb TitleBarPixel() { return ScreenPixel(header, 20, header.get_allocated_height() / 2); }

  // The frame around the content, and the title bar's height: the outer rectangle less the
  // content below the title bar.
  std::pair<int, int> FrameAndTitleBar() {
    int width = 0, height = 0;
    window.get_size(width, height);
    const int frame = (window.get_window()->get_width() - width) / 2;
    return {frame, window.get_window()->get_height() - height - 2 * frame};
  }

  Gtk::Window window;
  Gtk::HeaderBar header;
  Gtk::Layout layout;
  Gtk::Button button{"刷新"};
  Gtk::CheckButton check{"我已经接受上边的注意事项。"};
  Gtk::Entry entry;
  bool drawn = false;
};

class SkinEngine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    gdk_set_allowed_backends("x11");
    static Gtk::Main gtk;
    // Colours change at once, not in the theme's transitions, so that they can be read.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    // The pointer goes to a far corner: a sample control under it would show its hover colours.
    GdkDisplay* display = gdk_display_get_default();
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
                    gdk_display_get_default_screen(display), 1919, 1079);
    gdk_display_sync(display);
  }

  void SetUp() override {
    directory_ = tembrix::testing::MakeTemporaryDirectory("skin-engine-XXXXXX");
    ASSERT_FALSE(directory_.empty());
    skin_ = ReadFile(SKIN_FILE);
    ASSERT_FALSE(skin_.empty());
  }

  void TearDown() override { std::filesystem::remove_all(directory_); }

  // The built skin written into the test's directory; its Windows path.
  std::string WrittenSkin(const std::string& name = "1.she") {
    WriteFile(directory_ + "/" + name, skin_);
    return OnDriveZ(directory_ + "/" + name);
  }

  std::string directory_;
  std::string skin_;
};

TEST_F(SkinEngine, AttachedSkinDrawsTheWindowsOfTheProcess) {
  ASSERT_NO_SKIN_YET();
  SampleWindow window("main-window");
  const Rgb plainButtonBorder = StyleColour(window.button, "border-top-color");
  const Rgb plainTitleBar = window.TitleBarPixel();

  ASSERT_EQ(AttachSkin(WrittenSkin()), kAttached);
  window.ShowAsStyled();

  // The skin's slate title bar, its window panel and its control borders.
  EXPECT_EQ(StyleColour(window.header, "background-color"), (Rgb{0x27, 0x31, 0x3c}));
  EXPECT_EQ(StyleColour(window.window, "background-color"), (Rgb{0xec, 0xef, 0xf3}));
  EXPECT_EQ(StyleColour(window.button, "border-top-color"), (Rgb{0xaa, 0xb4, 0xbf}));
  EXPECT_EQ(StyleColour(window.entry, "border-top-color"), (Rgb{0xaa, 0xb4, 0xbf}));
  EXPECT_NE(StyleColour(window.button, "border-top-color"), plainButtonBorder);
  // And on the screen: the light theme's title bar has turned dark slate.
  const Rgb titleBar = window.TitleBarPixel();
  EXPECT_GT(plainTitleBar.red + plainTitleBar.green + plainTitleBar.blue, 3 * 180) << plainTitleBar;
  EXPECT_LT(titleBar.red + titleBar.green + titleBar.blue, 3 * 80) << titleBar;

  // A window made after the call is skinned too.
  SampleWindow later("tool-window");
  EXPECT_EQ(later.TitleBarPixel(), titleBar);
}

// The program's own styles lie below the skin; the colours it gives single widgets (the notice's
// black background, the check boxes' black on white) lie above it.
TEST_F(SkinEngine, SkinSitsBetweenTheProgramsStylesAndItsWidgetColours) {
  auto programStyles = Gtk::CssProvider::create();
  programStyles->load_from_data("headerbar { background-color: #ff0000; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), programStyles,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  ASSERT_EQ(AttachSkin(WrittenSkin()), kAttached);
  SampleWindow notice("notice-window");
  auto styleWidget = [](Gtk::Widget& widget, const char* css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_USER + 100);
  };
  styleWidget(notice.window, "* { background-color: black; background-image: none; }");
  styleWidget(notice.check, "* { background-color: white; background-image: none; color: black; }");
  styleWidget(*notice.check.get_child(), "* { color: black; }");
  notice.ShowAsStyled();

  EXPECT_EQ(StyleColour(notice.header, "background-color"), (Rgb{0x27, 0x31, 0x3c}));
  EXPECT_EQ(ScreenPixel(notice.layout, 300, 250), (Rgb{0, 0, 0}));
  EXPECT_EQ(ScreenPixel(notice.check, 2, 1), (Rgb{255, 255, 255}));
  EXPECT_EQ(StyleColour(*notice.check.get_child(), "color"), (Rgb{0, 0, 0}));
}

// The platform converts between a window's outer rectangle and its content with these sizes.
TEST_F(SkinEngine, SkinKeepsTheFrameAndTitleBarSizes) {
  ASSERT_NO_SKIN_YET();
  SampleWindow plain("main-window");
  const auto plainSizes = plain.FrameAndTitleBar();

  ASSERT_EQ(AttachSkin(WrittenSkin()), kAttached);
  plain.ShowAsStyled();
  SampleWindow skinned("main-window");

  EXPECT_EQ(plain.FrameAndTitleBar(), plainSizes);
  EXPECT_EQ(skinned.FrameAndTitleBar(), plainSizes);
  EXPECT_EQ(skinned.header.get_allocated_height(), plain.header.get_allocated_height());
  std::printf("frame %d px, title bar %d px\n", plainSizes.first, plainSizes.second);
}

TEST_F(SkinEngine, FindsTheSkinFileByAnyFormOfWindowsPath) {
  const std::string driveC = directory_ + "/data/tembrix/drive_c";
  g_setenv("XDG_DATA_HOME", (directory_ + "/data").c_str(), TRUE);
  std::filesystem::create_directories(driveC + "/skins");
  WriteFile(driveC + "/skins/1.she", skin_);
  WrittenSkin();
  const std::string zSlashes = "z:" + directory_ + "/1.she";

  struct Case {
    std::string path;
    std::string currentDirectory;
  } cases[] = {
      {OnDriveZ(directory_ + "/1.she"), "/"},
      {zSlashes, "/"},
      {"C:\\skins\\1.she", "/"},
      {"c:/skins/1.she", "/"},
      {"1.she", directory_},
      {"skins\\1.she", driveC},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(g_chdir(c.currentDirectory.c_str()), 0);
    EXPECT_EQ(AttachSkin(c.path), kAttached) << c.path;
  }
  g_chdir("/");
  g_unsetenv("XDG_DATA_HOME");
}

TEST_F(SkinEngine, FailedAttachReturnsAnErrorAndChangesNothing) {
  ASSERT_NO_SKIN_YET();
  SampleWindow window("main-window");
  const Rgb plainBorder = StyleColour(window.button, "border-top-color");
  const Rgb plainTitleBar = window.TitleBarPixel();
  std::filesystem::create_directory(directory_ + "/folder.she");
  WriteFile(directory_ + "/empty.she", "");
  WriteFile(directory_ + "/short.she", skin_.substr(0, 12));
  WriteFile(directory_ + "/half.she", skin_.substr(0, skin_.size() / 2));
  WriteFile(directory_ + "/text.she", "[skin]\nname=not a skin file\n");
  WriteFile(directory_ + "/foreign.she", ReadFile(FOREIGN_BUNDLE));
  WriteFile(directory_ + "/broken.she", ReadFile(BROKEN_STYLE_BUNDLE));
  const std::string good = WrittenSkin();
  auto at = [&](const char* name) { return OnDriveZ(directory_ + "/" + name); };

  struct Case {
    std::string path;
    const char* password;
    int result;
  } cases[] = {
      {at("missing.she"), "", kUnreadable},    {at("folder.she"), "", kUnreadable},
      {at("empty.she"), "", kNotASkin},        {at("short.she"), "", kNotASkin},
      {at("half.she"), "", kNotASkin},         {at("text.she"), "", kNotASkin},
      {at("foreign.she"), "", kNotASkin},      {at("broken.she"), "", kBadStyle},
      {good, "secret", kPasswordNotSupported}, {"", "", kNoSkinPath},
  };
  auto expectEveryCaseFails = [&](const Rgb& border, const Rgb& titleBar) {
    for (const Case& c : cases) {
      EXPECT_EQ(AttachSkin(c.path, c.password), c.result) << c.path;
      window.ShowAsStyled();
      EXPECT_EQ(StyleColour(window.button, "border-top-color"), border) << c.path;
      EXPECT_EQ(window.TitleBarPixel(), titleBar) << c.path;
    }
  };

  expectEveryCaseFails(plainBorder, plainTitleBar);
  // Once a skin is in force, a failed call leaves it in force.
  ASSERT_EQ(AttachSkin(good), kAttached);
  window.ShowAsStyled();
  const Rgb skinnedTitleBar = window.TitleBarPixel();
  ASSERT_NE(skinnedTitleBar, plainTitleBar);
  expectEveryCaseFails(Rgb{0xaa, 0xb4, 0xbf}, skinnedTitleBar);
}

// Damaged skin files, made by flipping, cutting and inserting bytes of the real one, never crash
// the engine; whatever it accepted draws, and the real skin can be attached afterwards.
TEST_F(SkinEngine, DamagedSkinFilesNeverCrashTheEngine) {
  SampleWindow window("notice-window");
  window.check.set_active(true);
  std::mt19937 random(20261215);
  const std::string path = OnDriveZ(directory_ + "/1.she");
  int accepted = 0;
  constexpr int kRounds = 400;
  for (int round = 0; round < kRounds; ++round) {
    std::string damaged = skin_;
    switch (round % 3) {
      case 0:
        for (int flips = 1 + random() % 8; flips > 0; --flips) {
          damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
        }
        break;
      case 1:
        damaged.resize(random() % damaged.size());
        break;
      case 2:
        damaged.insert(random() % damaged.size(), std::string(1 + random() % 64, char(random())));
        break;
    }
    WriteFile(directory_ + "/1.she", damaged);
    const int result = AttachSkin(path);
    EXPECT_TRUE(result == kAttached || result == kNotASkin || result == kBadStyle) << result;
    if (result == kAttached) {
      ++accepted;
      window.ShowAsStyled();
    }
  }
  std::printf("%d of %d damaged files were accepted\n", accepted, kRounds);
  EXPECT_EQ(AttachSkin(WrittenSkin()), kAttached);
}

// The skin's check mark is a symbolic PNG that GTK recolours itself: a ticked check box is drawn
// with the mark, in the skin's white on its teal box, and the SVG renderer is never loaded for it.
TEST_F(SkinEngine, TickedCheckBoxShowsItsMarkWithoutTheSvgRenderer) {
  ASSERT_EQ(AttachSkin(WrittenSkin()), kAttached);
  SampleWindow window("tool-window");
  window.check.set_active(true);
  window.ShowAsStyled();

  // The box lies at the check box's left end, vertically centred.
  const ScreenRect place = OnScreen(GTK_WIDGET(window.check.gobj()));
  const std::optional<ScreenImage> box = ReadScreen({place.left, place.top, 20, place.height});
  ASSERT_TRUE(box.has_value());
  int teal = 0, white = 0;
  for (const Rgb& pixel : box->pixels) {
    if (pixel.red < 60 && pixel.green > 140 && pixel.blue > 120) ++teal;
    if (pixel.red > 245 && pixel.green > 245 && pixel.blue > 245) ++white;
  }
  EXPECT_GT(teal, 20) << "the ticked box in the skin's teal";
  EXPECT_GT(white, 5) << "the white mark inside it";

  const std::string maps = ReadFile("/proc/self/maps");
  ASSERT_FALSE(maps.empty());
  EXPECT_EQ(maps.find("librsvg"), std::string::npos);
}

}  // namespace
