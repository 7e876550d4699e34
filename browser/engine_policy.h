#pragma once
// What the program decides about the web engine, apart from the engine itself: the settings a
// view is made with, whether pages are drawn with accelerated compositing, which codecs pages are
// offered only with a hardware decoder, and the memory ceiling of a page's process. The
// environment that the engine's processes inherit is settled in engine_environment.h.

#include <optional>
#include <string>
#include <string_view>

namespace tembrix::browser {

// What a view is made with, as its browser box's definition asks.
struct BrowserSettings {
  double textZoom;              // text only; pictures keep their size
  bool cacheFirst;              // pages from the disk cache first, as a browser that goes offline
  bool silent;                  // no dialogs, permission or login prompts of the engine's own
  std::string defaultEncoding;  // for pages that name none
};

// Whether pages are drawn with accelerated compositing, WebKit's default: without it the engine
// paints a whole page on its main thread for every frame, and a video under moving bullet
// comments, as the video sites draw them, drops most of its frames (measured on Mesa's software
// renderer, where compositing costs more memory: 4 animation frames a second and two video
// frames in three dropped without it; 25 and none dropped with it). `setting` is
// TEMBRIX_COMPOSITING's value (null when unset): "off" turns it off; anything else keeps it.
bool UseAcceleratedCompositing(const char* setting);

// The media content types that pages are offered only where a hardware decoder for them is
// present, in the form of WebKit's media-content-types-requiring-hardware-support (content types
// with codec patterns, split by colons). A site's player picks the best codec the browser says
// it plays, so whatever is offered is what users get. AV1 is on the list: its one software decoder
// in GStreamer (libaom's) fails to decode after most seeks, and the seek never completes. HEVC
// and VP9 decode well in software and are offered. `setting` is TEMBRIX_HARDWARE_ONLY_MEDIA's
// value (null when unset): a list of its own, or "none" (or empty) to offer whatever the engine
// can decode; unset keeps the default.
inline constexpr std::string_view kDefaultHardwareOnlyMedia = "video/*; codecs=\"av01*\"";
std::string MediaRequiringHardware(const char* setting);

// What the program decides about the web engine once a run, for every box.
struct EngineChoices {
  bool acceleratedCompositing;         // UseAcceleratedCompositing
  std::string mediaRequiringHardware;  // MediaRequiringHardware
};

// The most memory, in MiB, that a page's web process may use before it is ended and its page
// loaded again in a fresh one: a page that leaks (a faulty script, a live room's growing
// buffers) would otherwise take the whole machine. `setting` is TEMBRIX_MEMORY_LIMIT's value
// (null when unset): a number of MiB, or "off" (or 0) for no ceiling; unset or anything else
// keeps the default, 1024 MiB.
inline constexpr unsigned kDefaultWebMemoryLimitMiB = 1024;
std::optional<unsigned> WebProcessMemoryLimit(const char* setting);

}  // namespace tembrix::browser
