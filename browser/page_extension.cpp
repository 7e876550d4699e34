// The module's part in the pages' processes, libtembrix-page-extension.so: the blocks by address
// (filters/address_blocks.h), the lists' bulk, which the engine would take many seconds to
// compile.
// The file is read where the filters' compiler writes it, once it is there: a first page waits
// for the first compiled list, which comes after it. Its memory is mostly the file's pages,
// shared by every process that reads it, besides an index of a few hundred kilobytes.

#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>

#include "filters/address_blocks.h"

namespace {

struct AddressBlockFile {
  std::string path;
  GMappedFile* mapped = nullptr;
  std::unique_ptr<tembrix::filters::AddressBlocks> blocks;
};

// Lives as long as the process.
AddressBlockFile* addressBlockFile = nullptr;

const tembrix::filters::AddressBlocks* Blocks() {
  AddressBlockFile& file = *addressBlockFile;
  if (!file.blocks) {
    file.mapped = g_mapped_file_new(file.path.c_str(), FALSE, nullptr);
    if (!file.mapped) return nullptr;  // not written yet
    file.blocks = std::make_unique<tembrix::filters::AddressBlocks>(std::string_view(
        g_mapped_file_get_contents(file.mapped), g_mapped_file_get_length(file.mapped)));
  }
  return file.blocks.get();
}

// The site of an address, as the engine tells first from third parties: its registrable domain,
// or the host itself where it has none (an address by number, "localhost").
std::string SiteOf(const char* address) {
  g_autoptr(GUri) uri = address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host) return {};
  const char* domain = soup_tld_get_base_domain(host, nullptr);
  return domain ? domain : host;
}

// What kind of load it is, from what the engine tells the server: a main frame's page, a frame's
// page (also when it does not tell, to plain HTTP addresses, but the request asks for HTML), or
// anything else.
tembrix::filters::Load LoadOf(WebKitWebPage* page, WebKitURIRequest* request) {
  const char* address = webkit_uri_request_get_uri(request);
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* destination = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  const char* accepts = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
  const bool mainFrame = g_strcmp0(destination, "document") == 0;
  tembrix::filters::Load load{.address = address,
                              .page = mainFrame ? address : webkit_web_page_get_uri(page),
                              .thirdParty = std::nullopt};
  if (destination || !g_str_has_prefix(accepts ? accepts : "", "text/html")) {
    load.thirdParty = SiteOf(address) != SiteOf(load.page);
  }
  return load;
}

// True stops the load.
gboolean SendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const tembrix::filters::AddressBlocks* blocks = Blocks();
  return blocks && blocks->Blocks(LoadOf(page, request));
}

void PageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(SendRequest), nullptr);
}

}  // namespace

// The data is the address blocks' file's path.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  addressBlockFile = new AddressBlockFile;
  addressBlockFile->path = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), nullptr);
}
