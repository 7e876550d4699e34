#pragma once
// The one way the program tells of a run that goes on without something (ad blocking,
// accessibility, a page given up on) or of what it did to go on (a page loaded again, a process
// ended), and of the error that ends it: one line on standard error, "tembrix: " and what, in the
// user's words. Header-only, so the browser module and the filter compiler have it too.

#include <glib.h>

#include <cstdarg>

namespace tembrix {

inline void ReportLine(const char* format, ...) G_GNUC_PRINTF(1, 2);

inline void ReportLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  g_autofree gchar* text = g_strdup_vprintf(format, arguments);
  va_end(arguments);
  g_printerr("tembrix: %s\n", text);
}

}  // namespace tembrix
