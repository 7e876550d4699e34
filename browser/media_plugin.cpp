// The program's GStreamer plugin in the pages' processes, libgsttembrixmedia.so: mends of the web
// engine's media pipelines that no page can reach. The engine loads GStreamer only for a page
// with media, and this plugin with it, named in the pages' environment (media.h): it costs a page
// without media nothing. It is a tracer, the kind of plugin that GStreamer loads as it starts when
// the environment names it; it sees the elements of the engine's pipelines as bins take them in.
//
// The mend: a progressive file (a video's src, not Media Source) is copied whole into a download
// buffer. Before each seek the engine sets that buffer's high-percent to 0, so that it reports the
// file 100 % buffered, and waits for that report: until it comes, the video stays at readyState 2
// ("waiting"), playing on. Once the whole file is in, the buffer's level no longer changes, so it
// reports nothing, and every seek on a fully loaded file left the video waiting for good (players
// show their spinner, stop their bullet comments). The report the engine asked for is made on its
// behalf, from the buffer's own answer, once the seek is done: the engine sets a report that comes
// while its pipeline still changes state aside until the change is over, and then forgets it.

#include <gst/gst.h>

namespace {

struct MendTracer {
  GstTracer parent;
};
struct MendTracerClass {
  GstTracerClass parent;
};

GType mend_tracer_get_type();
G_DEFINE_TYPE(MendTracer, mend_tracer, GST_TYPE_TRACER)

// How often, and for how long at most (30 s), a seek's end is looked for.
constexpr guint kSeekPollMilliseconds = 10;
constexpr int kSeekPolls = 3000;

// A download buffer that owes the engine its report, and the pipeline whose seek it waits for.
struct OwedReport {
  GstElement* buffer;
  GstElement* pipeline;
  int pollsLeft;
};

GstElement* PipelineOf(GstElement* element) {
  GstObject* top = GST_OBJECT(gst_object_ref(element));
  while (GstObject* parent = gst_object_get_parent(top)) {
    gst_object_unref(top);
    top = parent;
  }
  return GST_ELEMENT(top);
}

void PostBufferingReport(GstElement* buffer) {
  GstQuery* query = gst_query_new_buffering(GST_FORMAT_PERCENT);
  gboolean busy = FALSE;
  int percent = 100;
  if (gst_element_query(buffer, query)) gst_query_parse_buffering_percent(query, &busy, &percent);
  gst_query_unref(query);
  GstMessage* report = gst_message_new_buffering(GST_OBJECT(buffer), percent);
  gst_message_set_buffering_stats(report, GST_BUFFERING_DOWNLOAD, -1, -1, -1);
  gst_element_post_message(buffer, report);
}

// On the pages' main loop, where the engine changes its pipelines' states.
gboolean ReportOnceSeekIsDone(gpointer data) {
  auto* owed = static_cast<OwedReport*>(data);
  const bool changing =
      gst_element_get_state(owed->pipeline, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC;
  if (changing && --owed->pollsLeft > 0) return G_SOURCE_CONTINUE;
  if (!changing) PostBufferingReport(owed->buffer);
  gst_object_unref(owed->buffer);
  gst_object_unref(owed->pipeline);
  g_free(owed);
  return G_SOURCE_REMOVE;
}

void OweReportWhenAsked(GObject* buffer, GParamSpec*, gpointer) {
  int high = -1;
  g_object_get(buffer, "high-percent", &high, nullptr);
  if (high != 0) return;
  auto* owed = g_new(OwedReport, 1);
  *owed = {GST_ELEMENT(gst_object_ref(buffer)), PipelineOf(GST_ELEMENT(buffer)), kSeekPolls};
  g_timeout_add(kSeekPollMilliseconds, ReportOnceSeekIsDone, owed);
}

// Each element that a bin takes in, once: what the engine's pipelines make passes here.
gboolean WatchAddedElement(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* element = GST_ELEMENT(g_value_get_object(&values[1]));
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "downloadbuffer") == 0) {
    g_signal_connect(element, "notify::high-percent", G_CALLBACK(OweReportWhenAsked), nullptr);
  }
  return TRUE;  // stays for the process's life
}

// Made once, as GStreamer starts. It registers no tracing hook: GStreamer then keeps its tracing
// off, which would otherwise look for hooks at every buffer pushed and every reference taken.
void mend_tracer_init(MendTracer*) {
  g_type_class_ref(GST_TYPE_BIN);  // a class's signals are there once the class is
  g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0, WatchAddedElement,
                             nullptr, nullptr);
}

void mend_tracer_class_init(MendTracerClass*) {}

gboolean RegisterPlugin(GstPlugin* plugin) {
  return gst_tracer_register(plugin, "tembrixmedia", mend_tracer_get_type());
}

}  // namespace

#define PACKAGE "tembrix"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tembrixmedia,
                  "Mends of the web engine's media pipelines", RegisterPlugin, "1.0", "Proprietary",
                  "tembrix", "tembrix")
