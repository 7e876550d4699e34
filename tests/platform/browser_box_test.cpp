// The browser box against pages served on 127.0.0.1: navigation, refresh, silent page dialogs
// and refused pop-ups; and the address that a text written to `url` becomes.

#include "ui/gtk/browser_box.h"

#include <gtkmm/widget.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/paths.h"
#include "platform_test.h"
#include "ui/controls.h"

namespace tembrix::testing {
namespace {

using enum Window;

// A small HTTP server on 127.0.0.1 that serves fixed pages and records the paths asked for.
class PageServer {
 public:
  explicit PageServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~PageServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }

  std::string Address(const std::string& path) const {
    return "127.0.0.1:" + std::to_string(port_) + path;
  }
  int Requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return std::count(requested_.begin(), requested_.end(), path);
  }
  int RequestsStartingWith(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    return std::count_if(requested_.begin(), requested_.end(),
                         [&](const std::string& path) { return path.starts_with(prefix); });
  }
  bool WaitFor(const std::string& path, int times = 1) {
    return PumpUntil([&] { return Requests(path) >= times; }, 20s);
  }

 private:
  void Serve() {
    for (int connection; (connection = accept(listener_, nullptr, nullptr)) >= 0;) {
      std::string request;
      char buffer[4096];
      for (ssize_t got; request.find("\r\n\r\n") == std::string::npos &&
                        (got = read(connection, buffer, sizeof buffer)) > 0;) {
        request.append(buffer, got);
      }
      const std::size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      {
        std::lock_guard lock(mutex_);
        requested_.push_back(path);
      }
      const auto page = pages_.find(path);
      const std::string body = page == pages_.end() ? "" : page->second;
      const std::string response =
          std::string(page == pages_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
          "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      write(connection, response.data(), response.size());
      close(connection);
    }
  }

  std::map<std::string, std::string> pages_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requested_;
};

// The browser's own toplevels and dialogs would show up here.
int ToplevelCount() {
  GList* toplevels = gtk_window_list_toplevels();
  int count = 0;
  for (GList* item = toplevels; item; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) ++count;
  }
  g_list_free(toplevels);
  return count;
}

// Dialogs that the browser draws inside its own box are its children (besides one of its own
// for text input).
int ChildrenOf(GtkWidget* box) {
  int count = 0;
  gtk_container_forall(
      GTK_CONTAINER(box), [](GtkWidget*, gpointer counter) { ++*static_cast<int*>(counter); },
      &count);
  return count;
}

// Sends a signal to this process's web content processes: SIGKILL ends them as a crash would,
// SIGSTOP leaves them as hung as a deadlock does.
int SignalWebProcesses(int signal) {
  std::map<pid_t, std::pair<pid_t, std::string>> processes;  // pid: parent, name
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    pid_t parent = 0;
    std::istringstream(line.substr(close + 4)) >> parent;  // after ") S "
    processes[std::atoi(line.c_str())] = {parent, line.substr(open + 1, close - open - 1)};
  }
  auto descends = [&](pid_t pid) {
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
      if (pid == getpid()) return true;
      auto it = processes.find(pid);
      if (it == processes.end()) return false;
      pid = it->second.first;
    }
    return false;
  };
  int killed = 0;
  for (const auto& [pid, process] : processes) {
    if (process.second == "WebKitWebProces" && descends(pid) && kill(pid, signal) == 0) ++killed;
  }
  return killed;
}

class BrowserBoxTest : public PlatformTest {
 protected:
  void Go(const std::string& address) {
    WriteProperty({MainWindow, kBrowserBox}, Property::Url, address);
  }
  // Loads MainWindow hidden, as the program's own start does until the notice is accepted.
  void LoadHidden() {
    WriteProperty(MainWindow, Property::Visible, false);
    ASSERT_TRUE(LoadWindow(MainWindow));
    Pump(200ms);
  }
  void TearDown() override {
    WriteProperty(MainWindow, Property::Visible, true);
    PlatformTest::TearDown();
  }
  // MainWindow's one browser box, found by its type: a hidden window has no places to find it by.
  static gtk::BrowserBox& Box() {
    GtkWidget* client = gtk_bin_get_child(GTK_BIN(ToplevelOf(MainWindow)));
    gtk::BrowserBox* box = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(client));
    for (GList* item = children; item; item = item->next) {
      if (auto* found = dynamic_cast<gtk::BrowserBox*>(Glib::wrap(GTK_WIDGET(item->data)))) {
        box = found;
      }
    }
    g_list_free(children);
    return *box;
  }
  // The box's web view, once it is made.
  static WebKitWebView* View() {
    EXPECT_TRUE(PumpUntil([] { return Box().view() != nullptr; }, 20s)) << "no view made";
    Gtk::Widget* view = Box().view();
    return view ? WEBKIT_WEB_VIEW(view->gobj()) : nullptr;
  }
  bool WaitLoaded() {
    WebKitWebView* view = View();
    return view && PumpUntil([view] { return !webkit_web_view_is_loading(view); }, 20s);
  }

  PageServer server_{{
      {"/page", "<p>page</p>"},
      {"/alert",
       "<script>alert('a'); confirm('c'); prompt('p'); fetch('/after-dialogs');</script>"},
      {"/opener",
       "<script>const w = window.open('/popup'); fetch(w ? '/opened' : '/refused');</script>"},
      {"/popup", "<p>popup</p>"},
      {"/link",
       "<a href='/clicked' target='_blank' style='display:block;height:100vh'>a new window</a>"},
      {"/clicked", "<p>clicked</p>"},
      {"/living", "<script>fetch('/alive?' + Date.now());</script>"},
      // A player starting: its video gets a Media Source and is asked to play.
      {"/player",
       "<video id=v></video><script>v.src = URL.createObjectURL(new MediaSource());"
       "v.play().catch(() => {}); fetch('/alive?' + Date.now());</script>"},
  }};
};

TEST_F(BrowserBoxTest, AddressWritesAndRefreshReachTheServer) {
  LoadShown(MainWindow);
  Go("http://" + server_.Address("/page"));
  EXPECT_TRUE(server_.WaitFor("/page"));
  ASSERT_TRUE(WaitLoaded());  // a refresh reloads the page that is shown
  RefreshBrowser({MainWindow, kBrowserBox});
  EXPECT_TRUE(server_.WaitFor("/page", 2)) << "refresh asked for nothing";
  Go(server_.Address("/page?without-scheme"));
  EXPECT_TRUE(server_.WaitFor("/page?without-scheme"));
}

TEST_F(BrowserBoxTest, PageDialogsNeitherBlockNorShow) {
  LoadShown(MainWindow);
  const int toplevels = ToplevelCount();
  GtkWidget* box = GTK_WIDGET(View());
  const int children = ChildrenOf(box);
  Go(server_.Address("/alert"));
  EXPECT_TRUE(server_.WaitFor("/after-dialogs")) << "the page waits for its dialogs";
  Pump(300ms);
  EXPECT_EQ(ToplevelCount(), toplevels);
  EXPECT_EQ(ChildrenOf(box), children) << "a dialog in the box";
}

TEST_F(BrowserBoxTest, PopUpsOnlyFromTheUsersClickAndInTheSameBox) {
  LoadShown(MainWindow);
  const int toplevels = ToplevelCount();
  Go(server_.Address("/opener"));
  EXPECT_TRUE(server_.WaitFor("/refused"));
  Pump(500ms);
  EXPECT_EQ(server_.Requests("/popup"), 0);
  EXPECT_EQ(server_.Requests("/opened"), 0);

  Go(server_.Address("/link"));
  ASSERT_TRUE(server_.WaitFor("/link"));
  ASSERT_TRUE(WaitLoaded());
  ClickControl(MainWindow, kBrowserBox);
  EXPECT_TRUE(server_.WaitFor("/clicked"));
  EXPECT_TRUE(WaitLoaded());
  EXPECT_EQ(webkit_web_view_get_uri(View()),
            "http://" + server_.Address("/clicked"));
  EXPECT_EQ(ToplevelCount(), toplevels);
}

TEST_F(BrowserBoxTest, CrashedPageIsLoadedAgain) {
  LoadShown(MainWindow);
  Go(server_.Address("/living"));
  ASSERT_TRUE(PumpUntil([&] { return server_.RequestsStartingWith("/alive") == 1; }, 20s));
  ASSERT_TRUE(WaitLoaded());
  ASSERT_GT(SignalWebProcesses(SIGKILL), 0);
  EXPECT_TRUE(PumpUntil([&] { return server_.RequestsStartingWith("/alive") == 2; }, 20s))
      << "the crashed page stayed down";
}

// A box whose window is hidden has no view until a window is on screen or an address is
// written; what is written before the view exists holds when it is made.
TEST_F(BrowserBoxTest, AddressAndPlaceGivenBeforeTheViewHoldWhenItIsMade) {
  LoadHidden();
  ASSERT_EQ(Box().view(), nullptr) << "a view made before any window was shown";
  WriteProperty({MainWindow, kBrowserBox}, Property::Width, 300);
  WriteProperty({MainWindow, kBrowserBox}, Property::Height, 200);
  Go(server_.Address("/page?early"));
  EXPECT_TRUE(server_.WaitFor("/page?early"));
  EXPECT_TRUE(WaitLoaded());
  EXPECT_EQ(webkit_web_view_get_uri(View()), "http://" + server_.Address("/page?early"));
  WriteProperty({MainWindow}, Property::Visible, true);
  GtkWidget* view = GTK_WIDGET(View());
  EXPECT_TRUE(PumpUntil(
      [view] {
        return gtk_widget_get_mapped(view) && gtk_widget_get_allocated_width(view) == 300 &&
               gtk_widget_get_allocated_height(view) == 200;
      },
      5s))
      << "the view has " << gtk_widget_get_allocated_width(view) << "x"
      << gtk_widget_get_allocated_height(view);
}

TEST_F(BrowserBoxTest, HiddenBoxGetsItsViewWhileAnotherWindowIsOnScreen) {
  LoadHidden();
  ASSERT_EQ(Box().view(), nullptr);
  LoadShown(NoticeWindow);
  WebKitWebView* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(ReadFlag({MainWindow}, Property::Visible));
  // The web process starts on a blank page, ready for the first address.
  EXPECT_TRUE(PumpUntil([view] { return webkit_web_view_get_uri(view) != nullptr; }, 20s));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "about:blank");
  Dispose(NoticeWindow);
}

TEST_F(BrowserBoxTest, HungPlayerPageIsLoadedAgainInAFreshProcess) {
  LoadShown(MainWindow);
  Go(server_.Address("/player"));
  ASSERT_TRUE(PumpUntil([&] { return server_.RequestsStartingWith("/alive") == 1; }, 20s));
  ASSERT_TRUE(WaitLoaded());
  Pump(7s);  // longer than a hung page is given: a page that answers is left alone
  ASSERT_EQ(server_.RequestsStartingWith("/alive"), 1) << "a living page was loaded again";

  ASSERT_GT(SignalWebProcesses(SIGSTOP), 0);
  const bool reloaded =
      PumpUntil([&] { return server_.RequestsStartingWith("/alive") == 2; }, 20s);
  if (!reloaded) SignalWebProcesses(SIGKILL);  // not left stopped behind the failure
  EXPECT_TRUE(reloaded) << "the hung page stayed hung";
}

}  // namespace
}  // namespace tembrix::testing
