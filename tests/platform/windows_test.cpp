// Loading, placing, changing and destroying the program's windows on real GTK windows, with
// every event recorded.

#include "ui/controls.h"

#include <gdk/gdkkeysyms.h>

#include <atomic>
#include <thread>

#include "platform_test.h"

namespace tembrix::testing {
namespace {

using enum Window;
using enum Property;
using Lines = std::vector<std::string>;

// How a user asks a window to close.
enum class CloseWay { Escape, AltF4, CloseBox, WindowManager };

// Searches depth first for a button with the style class "close" and gives null when there is
// none. A null widget fails both type checks and also gives null, which covers a window without a
// title bar widget of its own.
GtkWidget* FindCloseButton(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget) &&
      gtk_style_context_has_class(gtk_widget_get_style_context(widget), "close")) {
    return widget;
  }
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {  // the title bar's buttons are among its internal children
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer result) {
          auto** button = static_cast<GtkWidget**>(result);
          // gtk_container_forall cannot be stopped early, so once a button is found the remaining
          // children are skipped here and the first match is kept.
          if (!*button) *button = FindCloseButton(child);
        },
        &found);
  }
  return found;
}

// The two keyboard ways ignore the window argument: the keys go wherever the keyboard focus is, so
// the caller has to activate the window first. The other two ways address the given window
// directly.
void AskToClose(Window window, CloseWay way) {
  switch (way) {
    case CloseWay::Escape:
      PressKey(GDK_KEY_Escape);
      break;
    case CloseWay::AltF4:
      PressKey(GDK_KEY_F4, GDK_KEY_Alt_L);
      break;
    case CloseWay::CloseBox: {
      GtkWidget* button = FindCloseButton(gtk_window_get_titlebar(ToplevelOf(window)));
      // A failed ASSERT leaves only this function; the calling test goes on and then misses its
      // CanBeClosed event.
      ASSERT_NE(button, nullptr);
      ClickWidget(button);
      break;
    }
    case CloseWay::WindowManager:
      SendDeleteRequest(XidOf(window));
      break;
  }
}

// Adds focus helpers that speak in control names. GTK reports the focus as a widget, so
// FocusedControl looks up the widget of each candidate name and compares; a focus outside the
// candidates gives a text that matches no control.
class WindowsTest : public PlatformTest {
 protected:
  // The control that has the focus in the window, among the given ones.
  std::string_view FocusedControl(Window window, const std::vector<std::string_view>& controls) {
    GtkWidget* focus = gtk_window_get_focus(ToplevelOf(window));
    for (std::string_view control : controls) {
      if (focus && focus == ControlWidget(window, control)) return control;
    }
    return "(none of them)";
  }

  // Presses Tab and waits for the focus to move.
  std::string_view Tab(Window window, const std::vector<std::string_view>& controls,
                       unsigned modifier = 0) {
    GtkWidget* before = gtk_window_get_focus(ToplevelOf(window));
    PressKey(GDK_KEY_Tab, modifier);
    // The result of the wait is ignored on purpose of the comparison that follows: if the focus
    // does not move within two seconds, the old control's name is returned and the caller's
    // expected order does not match.
    PumpUntil([&] { return gtk_window_get_focus(ToplevelOf(window)) != before; }, 2s);
    return FocusedControl(window, controls);
  }
};

TEST_F(WindowsTest, LoadRaisesCreatedPositionChangedSizeChangedThenShows) {
  std::vector<bool> shownDuring;
  for (Event event : {Event::Created, Event::PositionChanged, Event::SizeChanged}) {
    React(Line(ToolWindow, event), [&] {
      // Samples both the property and the X server, so a window that is mapped while its Visible
      // still reads false would count as shown too.
      shownDuring.push_back(ReadFlag(ToolWindow, Visible) || Viewable(XidOf(ToolWindow)));
    });
  }
  ASSERT_TRUE(LoadWindow(ToolWindow));
  EXPECT_EQ(Log(),
            (Lines{"ToolWindow.Created", "ToolWindow.PositionChanged", "ToolWindow.SizeChanged"}));
  EXPECT_EQ(shownDuring, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(ReadFlag(ToolWindow, Visible));
  ASSERT_TRUE(WaitViewable(ToolWindow));
  Pump(300ms);
  EXPECT_EQ(Log().size(), 3u) << "creating and showing raised more";

  // A loaded window is only activated.
  EXPECT_TRUE(LoadWindow(ToolWindow));
  Pump(200ms);
  EXPECT_EQ(Log().size(), 3u);
}

TEST_F(WindowsTest, HandlersMayShowOrHideDuringTheLoad) {
  bool seen = false;
  // PositionChanged comes after Created within a load, so this reads what the Created reaction
  // below has written.
  React(Line(ToolWindow, Event::PositionChanged), [&] { seen = ReadFlag(ToolWindow, Visible); });

  React(Line(ToolWindow, Event::Created), [] { WriteProperty(ToolWindow, Visible, true); });
  ASSERT_TRUE(LoadWindow(ToolWindow));
  EXPECT_TRUE(seen) << "shown by Created";
  Dispose(ToolWindow);

  // Hidden by a handler, shown all the same at the end of the load.
  React(Line(ToolWindow, Event::Created), [] { WriteProperty(ToolWindow, Visible, false); });
  ASSERT_TRUE(LoadWindow(ToolWindow));
  EXPECT_FALSE(seen);
  EXPECT_TRUE(ReadFlag(ToolWindow, Visible));
  EXPECT_TRUE(WaitViewable(ToolWindow));
  Dispose(ToolWindow);

  // Hidden in the definition: stays hidden.
  Events().reactions.clear();
  WriteProperty(ToolWindow, Visible, false);
  ASSERT_TRUE(LoadWindow(ToolWindow));
  Pump(200ms);
  EXPECT_FALSE(ReadFlag(ToolWindow, Visible));
  EXPECT_FALSE(Viewable(XidOf(ToolWindow)));
  Dispose(ToolWindow);
  // Values written while a window is not loaded outlast the test, because one platform serves the
  // whole process. Without this line later loads of ToolWindow would stay hidden.
  WriteProperty(ToolWindow, Visible, true);
}

TEST_F(WindowsTest, LoadWithAnOwnerThatIsNotLoadedDoesNothing) {
  // The refused load leaves no trace: it returns false, raises no Created even after the loop has
  // run, and there is no toplevel.
  EXPECT_FALSE(LoadWindow(ToolWindow, MainWindow));
  Pump(100ms);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(ToplevelOf(ToolWindow), nullptr);
}

TEST_F(WindowsTest, WindowsOpenCentredWithExactOuterRectangles) {
  // The places fit a screen of 1920 by 1080 with halves dropped: (1920 - 1035) / 2 = 442.5 gives
  // Left 442 for MainWindow, and (1080 - 305) / 2 = 387.5 gives Top 387 for NoticeWindow.
  const struct {
    Window window;
    ScreenRect place;
  } cases[] = {{MainWindow, {442, 176, 1035, 728}},
               {NoticeWindow, {770, 387, 380, 305}},
               {ToolWindow, {811, 417, 298, 245}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.window));
    Events().reactions.clear();
    WriteProperty(c.window, Left, 3);  // the stored place is not used
    WriteProperty(c.window, Top, 4);
    ScreenRect whileCreated{};
    // Created is the first event of a load, so the centred place must already be readable before
    // PositionChanged is raised.
    React(Line(c.window, Event::Created), [&] { whileCreated = Geometry(c.window); });
    LoadShown(c.window);
    Pump(300ms);
    EXPECT_EQ(whileCreated, c.place) << "hidden, before the first show";
    EXPECT_EQ(Geometry(c.window), c.place);
    EXPECT_EQ(ServerRect(XidOf(c.window)), c.place);
    WriteProperty(c.window, Visible, false);
    EXPECT_EQ(Geometry(c.window), c.place) << "hidden after being shown";
    Dispose(c.window);
    // Puts back the stored place of 50, 50, which other tests expect to read once a window has
    // gone.
    WriteProperty(c.window, Left, 50);
    WriteProperty(c.window, Top, 50);
  }
}

TEST_F(WindowsTest, GeometryWritesRaiseTheirEventInsideTheWriteOnce) {
  for (Window window : {MainWindow, ToolWindow}) {
    for (bool shown : {true, false}) {
      SCOPED_TRACE(NameOf(window) + (shown ? " shown" : " hidden"));
      Events().reactions.clear();
      if (shown) {
        LoadShown(window);
      } else {
        // A hidden window never becomes viewable, so this case uses LoadWindow directly; LoadShown
        // would fail waiting for the screen.
        WriteProperty(window, Visible, false);
        ASSERT_TRUE(LoadWindow(window));
      }
      Log().clear();
      std::vector<ScreenRect> seen;
      // Both reactions append to one vector, which therefore keeps the order across moves and
      // resizes. Each entry must hold the values written so far: after Left and Top it is 300, 200
      // with the starting size, and only the fourth entry has all the new numbers.
      React(Line(window, Event::PositionChanged), [&] { seen.push_back(Geometry(window)); });
      React(Line(window, Event::SizeChanged), [&] { seen.push_back(Geometry(window)); });
      const ScreenRect start = Geometry(window);

      // As the docking of the panel writes: one coordinate after the other.
      WriteProperty(window, Left, 300);
      WriteProperty(window, Top, 200);
      WriteProperty(window, Width, 500);
      WriteProperty(window, Height, 400);
      const ScreenRect placed{300, 200, 500, 400};
      EXPECT_EQ(seen, (std::vector<ScreenRect>{{300, start.top, start.width, start.height},
                                               {300, 200, start.width, start.height},
                                               {300, 200, 500, start.height},
                                               placed}));
      // The server reports the moves and resizes back later through the loop. Pumping gives those
      // reports time to arrive, so that an event raised by one of them would make the count exceed
      // four.
      Pump(400ms);
      EXPECT_EQ(Log().size(), 4u) << "the X server's echo raised more";
      EXPECT_EQ(Geometry(window), placed);
      if (shown) {
        EXPECT_EQ(ServerRect(XidOf(window)), placed);
      }
      Dispose(window);
      WriteProperty(window, Visible, true);
    }
  }
}

TEST_F(WindowsTest, MovesAndResizesByTheUserRaiseEvents) {
  LoadShown(MainWindow);
  Log().clear();
  ScreenRect seen{};
  React(Line(MainWindow, Event::PositionChanged), [&] { seen = Geometry(MainWindow); });
  React(Line(MainWindow, Event::SizeChanged), [&] { seen = Geometry(MainWindow); });

  // The numbers are a destination and not an offset: the window starts at 442, 176 and is expected
  // at 600, 100 with its size unchanged.
  MoveBy(XidOf(MainWindow), 600, 100);
  EXPECT_TRUE(PumpUntil([] { return !Events().lines.empty(); }));
  // The wait above ends at the first event; pumping on lets a surplus one show up in the exact
  // comparison of the log.
  Pump(200ms);
  EXPECT_EQ(Log(), Lines{"MainWindow.PositionChanged"});
  EXPECT_EQ(seen, (ScreenRect{600, 100, 1035, 728}));

  ResizeBy(XidOf(MainWindow), 900, 600);
  EXPECT_TRUE(PumpUntil([] { return Events().lines.size() > 1; }));
  Pump(200ms);
  EXPECT_EQ(Log(), (Lines{"MainWindow.PositionChanged", "MainWindow.SizeChanged"}));
  EXPECT_EQ(seen, (ScreenRect{600, 100, 900, 600}));
  EXPECT_EQ(ServerRect(XidOf(MainWindow)), seen);
}

TEST_F(WindowsTest, GeometryValuesAreClamped) {
  // Sizes are held to 0 through 32627 and positions to -32627 through 32627. Width -5 is stored as
  // 0 and Left -40000 as -32627, while values exactly on a limit, such as Width 32627, pass
  // unchanged.
  const struct {
    Property property;
    int written, stored;
  } cases[] = {{Width, -5, 0},         {Width, 40000, 32627},  {Height, -5, 0},
               {Height, 40000, 32627}, {Left, -40000, -32627}, {Left, 40000, 32627},
               {Top, -40000, -32627},  {Top, 40000, 32627},    {Left, -32627, -32627},
               {Width, 32627, 32627}};
  // The window is not loaded here, so the writes below change its stored values for the rest of
  // the process; the originals are kept to be written back after the loop.
  const ScreenRect stored = Geometry(ToolWindow);
  for (const auto& c : cases) {
    WriteProperty(ToolWindow, c.property, c.written);
    EXPECT_EQ(ReadInteger(ToolWindow, c.property), c.stored) << c.written;
  }
  WriteProperty(ToolWindow, Left, stored.left);
  WriteProperty(ToolWindow, Top, stored.top);
  WriteProperty(ToolWindow, Width, stored.width);
  WriteProperty(ToolWindow, Height, stored.height);

  // A loaded window goes where the clamp says, as far as the X server is concerned too.
  LoadShown(ToolWindow);
  WriteProperty(ToolWindow, Left, -40000);
  EXPECT_EQ(ReadInteger(ToolWindow, Left), -32627);
  Pump(200ms);
  EXPECT_EQ(ServerRect(XidOf(ToolWindow)).left, -32627);
}

TEST_F(WindowsTest, ChangesWhileLoadedGoWithTheWindowEarlierOnesStay) {
  LoadShown(ToolWindow);
  // Writes to a loaded window last only until it is destroyed. Width 200 and the button's Left 10
  // are gone after Dispose, and the stored 298 and 226 can be read again.
  WriteProperty(ToolWindow, Width, 200);
  WriteProperty({ToolWindow, kAddButton}, Left, 10);
  Dispose(ToolWindow);
  EXPECT_EQ(Geometry(ToolWindow), (ScreenRect{50, 50, 298, 245}));
  EXPECT_EQ(ReadInteger({ToolWindow, kAddButton}, Left), 226);

  Log().clear();
  WriteProperty(ToolWindow, Left, 7);
  WriteProperty(ToolWindow, Width, 300);
  WriteProperty({ToolWindow, kAddButton}, Left, 10);
  EXPECT_TRUE(Log().empty()) << "a window that is not loaded raises nothing";
  EXPECT_EQ(Geometry(ToolWindow), (ScreenRect{7, 50, 300, 245}));

  LoadShown(ToolWindow);
  // The load uses the stored width of 300 but not the stored Left of 7: (1920 - 300) / 2 = 810.
  // The 7 was not overwritten by centring and reappears after the disposal.
  EXPECT_EQ(Geometry(ToolWindow), (ScreenRect{810, 417, 300, 245})) << "still centred";
  EXPECT_EQ(ReadInteger({ToolWindow, kAddButton}, Left), 10);
  Dispose(ToolWindow);
  EXPECT_EQ(Geometry(ToolWindow), (ScreenRect{7, 50, 300, 245}));

  WriteProperty(ToolWindow, Left, 50);
  WriteProperty(ToolWindow, Width, 298);
  WriteProperty({ToolWindow, kAddButton}, Left, 226);
}

TEST_F(WindowsTest, DisposalTakesPlaceAfterTheCallingHandler) {
  LoadShown(ToolWindow);
  Log().clear();
  int readInHandler = 0, readWhileDestroyed = 0;
  bool loadedInHandler = false;
  React(Line(ToolWindow, kRefreshButton, Event::Clicked), [&] {
    // Disposal is only requested here. The handler runs on with the window loaded, so the write to
    // Left still takes effect and raises PositionChanged, which is logged after the click and
    // before WillBeDestroyed.
    DisposeWindow(ToolWindow);
    WriteProperty(ToolWindow, Left, 123);
    readInHandler = ReadInteger(ToolWindow, Left);
    loadedInHandler = IsLoaded(ToolWindow);
  });
  React(Line(ToolWindow, Event::WillBeDestroyed),
        [&] { readWhileDestroyed = ReadInteger(ToolWindow, Left); });
  ClickControl(ToolWindow, kRefreshButton);
  EXPECT_TRUE(PumpUntil([&] { return !IsLoaded(ToolWindow); }));
  EXPECT_EQ(Log(), (Lines{"ToolWindow.按钮_刷新.Clicked", "ToolWindow.PositionChanged",
                          "ToolWindow.WillBeDestroyed"}));
  EXPECT_TRUE(loadedInHandler);
  EXPECT_EQ(readInHandler, 123);
  EXPECT_EQ(readWhileDestroyed, 123);
  // With the window gone, 123 is dropped and the stored Left of 50 is read again.
  EXPECT_EQ(ReadInteger(ToolWindow, Left), 50);
}

TEST_F(WindowsTest, OwnedWindowsAreDestroyedBeforeTheirOwner) {
  LoadShown(MainWindow);
  LoadShown(ToolWindow, MainWindow);
  Log().clear();
  // Only the owner is disposed of; ToolWindow goes with it and must be logged first.
  Dispose(MainWindow);
  EXPECT_EQ(Log(), (Lines{"ToolWindow.WillBeDestroyed", "MainWindow.WillBeDestroyed"}));
}

TEST_F(WindowsTest, DisposalOfWindowsNotLoadedOrLoadedAgain) {
  DisposeWindow(ToolWindow);
  Pump(100ms);
  EXPECT_TRUE(Log().empty());

  // Loaded again while its disposal is pending: destroyed at once, then loaded anew, and the
  // earlier request does not take the new window.
  LoadShown(ToolWindow);
  Log().clear();
  DisposeWindow(ToolWindow);
  EXPECT_TRUE(LoadWindow(ToolWindow));
  EXPECT_EQ(Log(), (Lines{"ToolWindow.WillBeDestroyed", "ToolWindow.Created",
                          "ToolWindow.PositionChanged", "ToolWindow.SizeChanged"}));
  // Gives the earlier request time to run. If it reached the new window, a fifth line,
  // WillBeDestroyed, would be logged and the window would no longer be loaded.
  Pump(300ms);
  EXPECT_TRUE(IsLoaded(ToolWindow));
  EXPECT_EQ(Log().size(), 4u);
}

TEST_F(WindowsTest, ModalLoadDisablesTheWindowsWithoutOwnerUntilItIsDestroyed) {
  LoadShown(MainWindow);
  WriteProperty(MainWindow, Visible, false);  // as the notice's acceptance finds it
  LoadShown(ToolWindow);                      // no owner: disabled by the modal load as well
  // Moves ToolWindow out from under the notice. Centred, it spans 811 to 1109 across and lies
  // wholly within the notice's 770 to 1150, so a click would not reach it; at 100 it ends at 398,
  // also clear of MainWindow, which starts at 442.
  WriteProperty(ToolWindow, Left, 100);
  Log().clear();
  // Refusing keeps MainWindow loaded when the request at the end of the test reaches its handler.
  Answer(Line(MainWindow, Event::CanBeClosed), false);
  bool returned = false;

  // Checked from inside the modal wait, which begins after the load's last event.
  const auto whileModal = [&] {
    ASSERT_TRUE(WaitViewable(NoticeWindow));
    WriteProperty(MainWindow, Visible, true);  // shown at once, and still disabled
    EXPECT_TRUE(WaitViewable(MainWindow));
    ClickControl(ToolWindow, kRefreshButton);
    SendDeleteRequest(XidOf(MainWindow));
    Pump(300ms);
    EXPECT_EQ(CountOf("ToolWindow.按钮_刷新.Clicked"), 0) << "ToolWindow took a click";
    EXPECT_EQ(CountOf("MainWindow.CanBeClosed"), 0) << "MainWindow took a close request";

    // Loaded now with an owner: works.
    DisposeWindow(ToolWindow);
    // The disposal just requested is still pending; this load completes it at once and creates the
    // window anew. It is centred again, hence the second write to Left.
    ASSERT_TRUE(LoadWindow(ToolWindow, MainWindow));
    ASSERT_TRUE(WaitViewable(ToolWindow));
    WriteProperty(ToolWindow, Left, 100);
    Pump(100ms);
    ClickControl(ToolWindow, kRefreshButton);
    EXPECT_TRUE(PumpUntil([] { return CountOf("ToolWindow.按钮_刷新.Clicked") == 1; }, 2s));
    EXPECT_FALSE(returned);
  };
  // The modal LoadWindow does not return until the notice is destroyed, so the checks have to run
  // from inside its loop. SizeChanged is the last event of the load, and RunSoon defers the work
  // until that handler has returned and the wait has begun.
  React(Line(NoticeWindow, Event::SizeChanged), [&] {
    RunSoon([&] {
      // A failed ASSERT in whileModal leaves only that lambda, so the disposal after it still
      // happens and the modal load can return.
      whileModal();
      DisposeWindow(NoticeWindow);
    });
  });
  EXPECT_TRUE(LoadWindow(NoticeWindow, std::nullopt, true));
  returned = true;
  EXPECT_FALSE(IsLoaded(NoticeWindow)) << "returned before the modal window went";

  // The request sent during the modal wait was not counted, so a count of one can only come from
  // this one.
  SendDeleteRequest(XidOf(MainWindow));
  EXPECT_TRUE(PumpUntil([] { return CountOf("MainWindow.CanBeClosed") == 1; }, 2s))
      << "MainWindow stays disabled";
}

TEST_F(WindowsTest, CloseRequestsReachCanBeClosed) {
  const struct {
    Window window;
    CloseWay way;
  } cases[] = {{NoticeWindow, CloseWay::Escape},
               {NoticeWindow, CloseWay::AltF4},
               {NoticeWindow, CloseWay::CloseBox},
               {NoticeWindow, CloseWay::WindowManager},
               {ToolWindow, CloseWay::Escape}};
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.window) + " way " + std::to_string(static_cast<int>(c.way)));
    LoadShown(c.window);
    LoadWindow(c.window);  // activates it: the keyboard goes there
    Pump(100ms);
    const std::string canBeClosed = Line(c.window, Event::CanBeClosed);

    Answer(canBeClosed, false);
    AskToClose(c.window, c.way);
    EXPECT_TRUE(PumpUntil([&] { return CountOf(canBeClosed) == 1; }, 2s));
    Pump(200ms);
    EXPECT_TRUE(IsLoaded(c.window)) << "closed although CanBeClosed said no";
    EXPECT_TRUE(Viewable(XidOf(c.window)));

    // The handler still runs and is counted, but an empty answer does not object, so the window
    // closes without a call to DisposeWindow.
    Answer(canBeClosed, std::nullopt);
    AskToClose(c.window, c.way);
    EXPECT_TRUE(PumpUntil([&] { return !IsLoaded(c.window); }, 2s));
    EXPECT_EQ(CountOf(canBeClosed), 2);
    // NoticeWindow appears in four cases, and the counts of 1 and 2 above hold only if the log
    // starts empty for each of them.
    Log().clear();
  }
}

TEST_F(WindowsTest, TabMovesTheFocusInTheDefinitionsOrder) {
  const struct {
    Window window;
    std::vector<std::string_view> order;
  } cases[] = {
      {NoticeWindow, {kAcceptCheckBox, kPanelCheckBox}},
      {ToolWindow,
       {kRefreshButton, "按钮_院线一", "按钮_广告院线", "按钮_院线二", kTipButton, "按钮_F2院线",
        "按钮_s4院线", kCloseButton, kAddressBox, kAddButton, kDeleteButton}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.window));
    LoadShown(c.window);
    LoadWindow(c.window);
    Pump(100ms);
    // Which control has the focus after a load is left open: Tab is pressed, at most once per
    // control, until the first in the list has it.
    for (std::size_t i = 0; i < c.order.size() && FocusedControl(c.window, c.order) != c.order[0];
         ++i) {
      Tab(c.window, c.order);
    }
    ASSERT_EQ(FocusedControl(c.window, c.order), c.order[0]);
    std::vector<std::string_view> seen;
    for (std::size_t i = 0; i < c.order.size(); ++i) seen.push_back(Tab(c.window, c.order));
    // The walk starts on the first control, so the names seen are the order rotated by one. For
    // NoticeWindow that is kPanelCheckBox and then kAcceptCheckBox, which leaves the focus on the
    // first control again for the Shift+Tab check.
    std::vector<std::string_view> expected(c.order.begin() + 1, c.order.end());
    expected.push_back(c.order[0]);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Tab(c.window, c.order, GDK_KEY_Shift_L), c.order.back()) << "Shift+Tab wraps back";
    Dispose(c.window);
  }
}

TEST_F(WindowsTest, LabelCaptionIsOnTheScreenWhileTheWriterSleeps) {
  LoadShown(ToolWindow);
  Pump(300ms);
  GtkWidget* label = ControlWidget(ToolWindow, kStatusLabel);
  ASSERT_NE(label, nullptr);
  int x = 0, y = 0;
  ScreenCentre(label, x, y);
  const ScreenRect rect{x - 168 / 2, y - 24 / 2, 168, 24};
  // No red before the write means that red pixels counted later come from the new caption.
  ASSERT_EQ(RedPixels(rect), 0);

  using Clock = std::chrono::steady_clock;
  std::atomic<int> red{-1};
  std::atomic<Clock::time_point> readAt{};
  // The main thread is blocked in the sleep, so a second thread has to look at the screen: it
  // reads about 700 ms in, well within the 1500 ms. Use no ASSERT between here and join, because
  // returning with a joinable std::thread ends the process.
  std::thread reader([&] {
    std::this_thread::sleep_for(700ms);
    red = RedPixels(rect);
    readAt = Clock::now();
  });
  WriteProperty({ToolWindow, kStatusLabel}, Caption, std::string("正在删除配置"));
  SleepMilliseconds(1500);
  // Taken before join, which may itself wait for the reader; a time taken afterwards would make a
  // late reading look as if it fell within the sleep.
  const Clock::time_point awake = Clock::now();
  reader.join();
  EXPECT_LT(readAt.load(), awake) << "the screen was read after the sleep";
  EXPECT_GT(red.load(), 30) << "the Caption was not on the screen during the sleep";
  EXPECT_EQ(ReadText({ToolWindow, kStatusLabel}, Caption), "正在删除配置");
}

}  // namespace
}  // namespace tembrix::testing
