/*
 * Drives a web view's WebKit find controller from a strip of entry, count label and buttons laid
 * over the page. A change of the text starts a new search and a count, and the controller's
 * answers come back as signals that fill the label. Buttons and keys step through the running
 * search, so stepping first starts one when the bar is hidden.
 */
#include "browser/find_bar.h"

#include <gdk/gdkkeysyms.h>

#include "browser/box_bars.h"
#include "browser/box_texts.h"
#include "browser/browser_habits.h"

namespace tembrix::browser {
namespace {

// Wrapping lets a step past the last match go on at the first. Searching and counting share these
// options, so the number shown fits the matches stepped through.
constexpr guint kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr guint kNoMatchLimit = G_MAXUINT;

GtkWidget* AddButton(GtkWidget* bar, const char* label, const char* tip, GCallback clicked,
                     gpointer self) {
  GtkWidget* button = gtk_button_new_with_label(label);
  gtk_widget_set_tooltip_text(button, tip);
  gtk_widget_set_can_focus(button, FALSE);  // the focus stays in the text
  g_signal_connect_swapped(button, "clicked", clicked, self);
  gtk_container_add(GTK_CONTAINER(bar), button);
  gtk_widget_show(button);
  return button;
}

}  // namespace

// The signal handlers hold a plain `this`, so the object must stay at its address while the
// widgets or the controller can still signal.
FindBar::FindBar(WebKitWebView* view, GtkOverlay* frame)
    : view_(view),
      finder_(webkit_web_view_get_find_controller(view)),
      bar_(MakeBoxBar(GTK_ALIGN_END, GTK_ALIGN_START)),
      entry_(gtk_entry_new()),
      count_(gtk_label_new("")) {
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), kBoxTexts.findPlaceholder);
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 22);
  gtk_label_set_width_chars(GTK_LABEL(count_), 8);
  gtk_container_add(GTK_CONTAINER(bar_), entry_);
  gtk_container_add(GTK_CONTAINER(bar_), count_);
  gtk_widget_show(entry_);
  gtk_widget_show(count_);
  AddButton(bar_, kBoxTexts.findPrevious, kBoxTexts.findPreviousTip,
            G_CALLBACK(+[](FindBar* self) { self->previous(); }), this);
  AddButton(bar_, kBoxTexts.findNext, kBoxTexts.findNextTip,
            G_CALLBACK(+[](FindBar* self) { self->next(); }), this);
  AddButton(bar_, kBoxTexts.findClose, kBoxTexts.findCloseTip,
            G_CALLBACK(+[](FindBar* self) { self->close(); }), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(KeyPressed), this);
  g_signal_connect(entry_, "changed", G_CALLBACK(TextChanged), this);
  g_signal_connect(finder_, "counted-matches", G_CALLBACK(Counted), this);
  // This signal brings no count, so it is passed on as a count of 0; Counted ignores its first
  // argument, which may thus be null.
  g_signal_connect_swapped(finder_, "failed-to-find-text",
                           G_CALLBACK(+[](FindBar* self) { Counted(nullptr, 0, self); }), this);
  gtk_overlay_add_overlay(frame, bar_);
}

bool FindBar::isOpen() const {
  return gtk_widget_get_visible(bar_);
}

void FindBar::open() {
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);  // which selects the text, to be typed over
}

// The text stays in the entry, so a later next() or previous() can search for it again.
void FindBar::close() {
  webkit_find_controller_search_finish(finder_);
  gtk_widget_hide(bar_);
  gtk_label_set_text(GTK_LABEL(count_), "");
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::next() {
  // close() ended the search, so there is none to step through. After closing on "cat", the first
  // F3 opens the bar and searches "cat" anew; the second one steps.
  if (!isOpen() || !*gtk_entry_get_text(GTK_ENTRY(entry_))) {
    open();
    search();
    return;
  }
  webkit_find_controller_search_next(finder_);
}

void FindBar::previous() {
  // Even here a fresh search runs forward, as kFindOptions holds no backward flag.
  if (!isOpen() || !*gtk_entry_get_text(GTK_ENTRY(entry_))) {
    open();
    search();
    return;
  }
  webkit_find_controller_search_previous(finder_);
}

// The first match from where the page is, and how many there are.
void FindBar::search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  // With no text nothing is asked of the controller, so no signal would replace the old count: it
  // is cleared here.
  if (!*text) {
    webkit_find_controller_search_finish(finder_);
    gtk_label_set_text(GTK_LABEL(count_), "");
    return;
  }
  webkit_find_controller_search(finder_, text, kFindOptions, kNoMatchLimit);
  webkit_find_controller_count_matches(finder_, text, kFindOptions, kNoMatchLimit);
}

void FindBar::TextChanged(GtkEditable*, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

void FindBar::Counted(WebKitFindController*, guint count, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  // Both branches allocate, since g_autofree frees the text either way.
  g_autofree gchar* text = count ? g_strdup_printf(kBoxTexts.matchCount, count)
                                 : g_strdup(kBoxTexts.noMatch);
  gtk_label_set_text(GTK_LABEL(bar->count_), text);
}

// The bar's own keys, then the box's keys as in the page.
gboolean FindBar::KeyPressed(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  const unsigned modifiers = ModifiersOf(event->state);
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    if (modifiers == kShift) {
      bar->previous();
    } else {
      bar->next();
    }
    return TRUE;
  }
  // The table holds letters in lower case: Ctrl+Shift+G comes as "G" and must be lowered to match.
  // Backspace is bound to the other turn, so here it gives None and can still delete text.
  const BrowserAction action = ActionForKey(gdk_keyval_to_lower(event->keyval), modifiers,
                                            KeyTurn::BeforePage);
  if (action == BrowserAction::Find) {
    gtk_editable_select_region(GTK_EDITABLE(bar->entry_), 0, -1);
    return TRUE;
  }
  return Act(bar->view_, action);
}

}  // namespace tembrix::browser
