// Shows sample windows in the skin, for looking at the skin on a display:
//   skin_demo <hrttp.dll> <skin file> [plain]
// A main window, the notice with the colours its definition gives its widgets, the tool panel
// docked to the notice, and a window of controls in each of their states. With "plain" the
// engine is not called, to compare with the unskinned look. It runs until it is ended.

#include <dlfcn.h>
#include <gtkmm.h>

#include <cstdio>
#include <string>

#include "skin/engine/attach.h"

namespace {

// Colours of single widgets, above the skin, as the program sets a definition's colours.
void StyleWidget(Gtk::Widget& widget, const std::string& css) {
  // A provider added to one widget's style context applies to that widget alone, not to its
  // children, so the * selector does not spread. The priority is 800 + 100 = 900, above anything
  // installed at USER level.
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* {" + css + "}");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_USER + 100);
}

Gtk::Window* TitledWindow(const char* styleClass, const char* title, bool minimise) {
  auto* window = new Gtk::Window();
  window->get_style_context()->add_class(styleClass);
  auto* header = Gtk::make_managed<Gtk::HeaderBar>();
  header->set_title(title);
  header->set_show_close_button(true);
  // In a decoration layout the names before the colon go to the left end and those after it to the
  // right, so both forms put their buttons on the right.
  header->set_decoration_layout(minimise ? ":minimize,close" : ":close");
  window->set_titlebar(*header);
  return window;
}

// The program's own look below the skin, as its window platform sets it.
void StyleAsTheProgram() {
  // Needs the default screen, so GTK must be initialised before this is called.
  auto base = Gtk::CssProvider::create();
  base->load_from_data(
      "decoration { box-shadow: none; margin: 0; }"
      "window { font-family: \"宋体\", \"Noto Sans CJK SC\", sans-serif; font-size: 12px; }"
      "button, entry { padding: 0 2px; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), base,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A control at its defined place and size, which no theme padding changes.
template <typename W, typename... Args>
W* Put(Gtk::Layout& layout, int x, int y, int width, int height, Args&&... args) {
  auto* widget = Gtk::make_managed<W>(std::forward<Args>(args)...);
  widget->set_size_request(width, height);
  // A size request is only a minimum: a larger minimum from the theme would still win, for
  // instance over an edit box 20 px high.
  StyleWidget(*widget, "min-height: 0; min-width: 0;");
  layout.put(*widget, x, y);
  return widget;
}

Gtk::Label* RedLabel(Gtk::Layout& layout, int x, int y, int width, int height, const char* text,
                     int pixels, bool wrap) {
  auto* label = Put<Gtk::Label>(layout, x, y, width, height, text);
  label->set_line_wrap(wrap);
  label->set_xalign(0);
  label->set_yalign(0);
  // Comes on top of the provider that Put added; the two set different properties, so neither
  // undoes the other. Sizes are in pixels, not points.
  StyleWidget(*label, "color: rgb(255,0,0); font-family: \"宋体\"; font-size: " +
                          std::to_string(pixels) + "px;");
  return label;
}

Gtk::CheckButton* NoticeCheck(Gtk::Layout& layout, int x, int width, const char* text) {
  auto* check = Put<Gtk::CheckButton>(layout, x, 232, width, 24, text);
  StyleWidget(*check, "background-color: rgb(255,255,255); background-image: none; color: black;");
  // The caption is a child widget with a style of its own, so a skin rule for labels could still
  // colour it unless it is set here too.
  StyleWidget(*check->get_child(), "color: black;");
  return check;
}

void BuildNotice(Gtk::Window& notice) {
  auto* layout = Gtk::make_managed<Gtk::Layout>();
  StyleWidget(notice, "background-color: rgb(0,0,0); background-image: none;");
  NoticeCheck(*layout, 203, 120, "开启工具菜单窗口")->set_active(true);
  NoticeCheck(*layout, 24, 176, "我已经接受上边的注意事项。");
  // The text runs from y 47 to 47 + 177 = 224, which leaves 8 px above the check boxes at 232.
  RedLabel(*layout, 3, 47, 373, 177,
           "①此软件只是调用网页操作，不参与法律纠纷、\n\n②此软件无病毒，如果不能打开请检测杀毒是否"
           "被杀\n\n③如果此软件违反了你的利益请联系作者删除、\n\n④任何权益属于院线所有，与作者无"
           "关！\n\n⑤调用网页的时候可能带有弹出广告页，关闭即可\n\n⑥介意的别进去了，广告不是作者"
           "写的是自带的！",
           16, true);
  RedLabel(*layout, 88, 8, 200, 40, "注意事项", 35, true)->set_xalign(0.5);
  notice.add(*layout);
}

void BuildTool(Gtk::Window& tool) {
  auto* layout = Gtk::make_managed<Gtk::Layout>();
  const char* column[] = {"刷新", "哔哩哔哩", "B站备用", "爱奇艺", "优酷", "腾讯视频", "提示"};
  const int tops[] = {2, 32, 62, 92, 122, 152, 183};
  // Captions and tops are paired by index, so both arrays must keep as many entries as the loop
  // counts. The tops are listed because the spacing is uneven: 30 px down to 152, then 31 to 183.
  for (int i = 0; i < 7; ++i) Put<Gtk::Button>(*layout, 0, tops[i], 72, 24, column[i]);
  Put<Gtk::Button>(*layout, 2, 216, 72, 24, "关闭");
  Put<Gtk::Entry>(*layout, 80, 8, 136, 20)->set_text("https://v.qq.com/");
  Put<Gtk::Button>(*layout, 226, 5, 64, 24, "添加地址");
  // Made without a caption because a button holds a single child, and the wrapping label below is
  // to be that child.
  auto* big = Put<Gtk::Button>(*layout, 80, 40, 208, 192);
  auto* caption = Gtk::make_managed<Gtk::Label>("删除添加网页的配置");
  caption->set_line_wrap(true);
  caption->set_justify(Gtk::JUSTIFY_CENTER);
  StyleWidget(*caption, "font-size: 32px;");
  big->add(*caption);
  // Lies within the big button's area (y 184 to 208 inside 40 to 232), so it is put last to be
  // drawn over it.
  RedLabel(*layout, 96, 184, 168, 24, "正在删除...", 12, false)->set_yalign(0.5);
  tool.add(*layout);
}

// One row of buttons, check boxes and edit boxes for each state, held in it.
void BuildStates(Gtk::Window& states) {
  auto* layout = Gtk::make_managed<Gtk::Layout>();
  struct State {
    const char* name;
    Gtk::StateFlags flags;
    bool sensitive;
  } rows[] = {{"正常", Gtk::STATE_FLAG_NORMAL, true},
              {"悬停", Gtk::STATE_FLAG_PRELIGHT, true},
              {"按下", Gtk::STATE_FLAG_ACTIVE | Gtk::STATE_FLAG_PRELIGHT, true},
              {"焦点", Gtk::STATE_FLAG_FOCUSED, true},
              {"禁用", Gtk::STATE_FLAG_NORMAL, false}};
  int y = 10;
  for (const State& row : rows) {
    auto* button = Put<Gtk::Button>(*layout, 10, y, 90, 26, row.name);
    auto* check = Put<Gtk::CheckButton>(*layout, 110, y, 80, 26, "选择框");
    auto* checked = Put<Gtk::CheckButton>(*layout, 190, y, 80, 26, "已选");
    auto* entry = Put<Gtk::Entry>(*layout, 280, y + 3, 140, 20);
    checked->set_active(true);
    entry->set_text("编辑框 " + std::string(row.name));
    for (Gtk::Widget* widget :
         {static_cast<Gtk::Widget*>(button), static_cast<Gtk::Widget*>(check),
          static_cast<Gtk::Widget*>(checked), static_cast<Gtk::Widget*>(entry)}) {
      widget->set_sensitive(row.sensitive);
      // The false keeps the flags a widget already has and adds these, so a ticked box stays
      // ticked.
      if (row.flags != Gtk::STATE_FLAG_NORMAL) widget->set_state_flags(row.flags, false);
    }
    // The fifth row starts at 10 + 4 * 36 = 154 and its buttons end at 180, inside the 190 px that
    // main gives the window. Another row needs a taller window.
    y += 36;
  }
  states.add(*layout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: skin_demo <hrttp.dll> <skin file> [plain]\n");
    return 2;
  }
  // Has to come before GTK opens its display, or the choice of backend has no effect.
  gdk_set_allowed_backends("x11");
  Gtk::Main gtk;
  StyleAsTheProgram();
  // The argument count is tested first, so argv[3] is read only when it exists.
  if (argc < 4 || std::string(argv[3]) != "plain") {
    void* engine = dlopen(argv[1], RTLD_NOW);
    auto attach = engine ? reinterpret_cast<SkinAttachEntry>(dlsym(engine, skin_engine::kEntryName))
                         : nullptr;
    // A library that does not load or lacks the entry gives -1, and the windows are then shown
    // unskinned.
    const int result = attach ? attach(argv[2], "") : -1;
    std::printf("engine: %d\n", result);
  }

  Gtk::Window* main = TitledWindow("main-window", "Tembrix！", true);
  main->set_default_size(600, 300);
  main->move(20, 20);
  Gtk::Window* notice = TitledWindow("notice-window", "注意事项！", false);
  BuildNotice(*notice);
  notice->set_default_size(370, 249);
  notice->set_resizable(false);
  notice->move(700, 387);
  auto* tool = new Gtk::Window();
  tool->get_style_context()->add_class("tool-window");
  tool->set_decorated(false);
  BuildTool(*tool);
  tool->set_default_size(298, 245);
  // The notice starts at 700 and is 370 wide, so its right edge is at 1070 and the panel stands 10
  // px beyond it, at the same height. Moving the notice means moving this too.
  tool->move(1080, 387);
  Gtk::Window* states = TitledWindow("main-window", "控件状态", true);
  BuildStates(*states);
  states->set_default_size(430, 190);
  states->move(20, 400);
  for (Gtk::Window* window : {main, notice, tool, states}) window->show_all();
  // Output to a pipe or file is buffered, and a program ended by a signal while in the main loop
  // would lose the engine line.
  std::fflush(stdout);
  Gtk::Main::run();
  return 0;
}
