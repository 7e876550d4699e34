// The module's part in the pages' processes, libtembrix-page-extension.so: blocks of whole hosts
// (filters/host_blocks.h), the lists' bulk, which the engine would take many seconds to compile.
// The file is read where the filters' compiler writes it, once it is there: a first page waits
// for the first compiled list, which comes after it. Its memory is the file's pages, shared by
// every process that reads it.

#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>

#include "filters/host_blocks.h"

namespace {

struct HostBlockFile {
  std::string path;
  GMappedFile* mapped = nullptr;
  std::unique_ptr<tembrix::filters::HostBlocks> blocks;
};

// Lives as long as the process.
HostBlockFile* hostBlockFile = nullptr;

const tembrix::filters::HostBlocks* Blocks() {
  HostBlockFile& file = *hostBlockFile;
  if (!file.blocks) {
    file.mapped = g_mapped_file_new(file.path.c_str(), FALSE, nullptr);
    if (!file.mapped) return nullptr;  // not written yet
    file.blocks = std::make_unique<tembrix::filters::HostBlocks>(std::string_view(
        g_mapped_file_get_contents(file.mapped), g_mapped_file_get_length(file.mapped)));
  }
  return file.blocks.get();
}

// True stops the load.
gboolean SendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const tembrix::filters::HostBlocks* blocks = Blocks();
  return blocks &&
         blocks->Blocks(webkit_uri_request_get_uri(request), webkit_web_page_get_uri(page));
}

void PageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(SendRequest), nullptr);
}

}  // namespace

// The data is the host blocks' file's path.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  hostBlockFile = new HostBlockFile;
  hostBlockFile->path = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), nullptr);
}
