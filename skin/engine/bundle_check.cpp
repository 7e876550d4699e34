#include "bundle_check.h"

#include <cstring>

namespace skin_engine {
namespace {

// The layout of a GVDB file, all numbers little-endian.
constexpr char kSignature[] = "GVariant";
constexpr guint64 kHeaderSize = 24;     // signature, version, options, root pointer
constexpr guint64 kHashHeaderSize = 8;  // bloom words (low 27 bits), buckets
constexpr guint64 kItemSize = 24;       // hash, parent, key start, key size, type, -, value
constexpr guint32 kBloomWordsMask = (1u << 27) - 1;

class Bundle {
 public:
  explicit Bundle(GBytes* bytes)
      : data_(static_cast<const guint8*>(g_bytes_get_data(bytes, &size_))) {}

  guint32 Word(guint64 offset) const {
    guint32 value;
    std::memcpy(&value, data_ + offset, sizeof value);
    return GUINT32_FROM_LE(value);
  }

  bool Covers(guint64 start, guint64 end) const { return start <= end && end <= size_; }

  bool HasHeader() const {
    return Covers(0, kHeaderSize) && std::memcmp(data_, kSignature, 8) == 0 && Word(8) == 0;
  }

  // Each file entry's value is a variant holding (uuay): size, flags and the data.
  bool IsSoundFileValue(guint64 start, guint64 end) const {
    if (!Covers(start, end) || start % 8 != 0) return false;
    GVariant* value = g_variant_new_from_data(G_VARIANT_TYPE_VARIANT, data_ + start, end - start,
                                              FALSE, nullptr, nullptr);
    GVariant* file = g_variant_get_variant(value);
    bool sound = false;
    if (g_variant_is_of_type(file, G_VARIANT_TYPE("(uuay)"))) {
      guint32 fileSize = 0, flags = 0;
      GVariant* content = nullptr;
      g_variant_get(file, "(uu@ay)", &fileSize, &flags, &content);
      // Uncompressed, and the data holds the size and the zero byte after it.
      sound = flags == 0 && guint64(fileSize) < g_variant_get_size(content);
      g_variant_unref(content);
    }
    g_variant_unref(file);
    g_variant_unref(value);
    return sound;
  }

  bool HasSoundEntries() const {
    const guint64 rootStart = Word(16), rootEnd = Word(20);
    if (!Covers(rootStart, rootEnd) || rootStart % 4 != 0 ||
        rootEnd - rootStart < kHashHeaderSize) {
      return false;
    }
    const guint64 bloomWords = Word(rootStart) & kBloomWordsMask, buckets = Word(rootStart + 4);
    const guint64 itemsStart = rootStart + kHashHeaderSize + 4 * (bloomWords + buckets);
    if (itemsStart > rootEnd) return false;
    for (guint64 item = itemsStart; item + kItemSize <= rootEnd; item += kItemSize) {
      if (data_[item + 14] == 'v' && !IsSoundFileValue(Word(item + 16), Word(item + 20))) {
        return false;
      }
    }
    return true;
  }

 private:
  gsize size_ = 0;
  const guint8* data_;
};

}  // namespace

bool IsSoundBundle(GBytes* bytes) {
  const Bundle bundle(bytes);
  return bundle.HasHeader() && bundle.HasSoundEntries();
}

}  // namespace skin_engine
