#pragma once
// A skin file is a resource bundle in GLib's GVDB layout. GLib reads such a bundle safely as a
// structure but trusts what each entry holds: an entry whose value is not of the form
// glib-compile-resources writes makes a lookup read through a wild pointer. So every entry is
// checked before the bundle is opened.

#include <glib.h>

namespace skin_engine {

// True when the bytes are a little-endian bundle whose every file entry holds (size, flags,
// data) as glib-compile-resources writes it, uncompressed, with data that covers the size.
bool IsSoundBundle(GBytes* bytes);

}  // namespace skin_engine
