/*
 * Walks the engine's feature list and turns off the feature matching the video presentation
 * identifier, on the given settings only.
 */
#include "ui/gtk/picture_in_picture.h"

namespace tembrix::gtk {

void OfferNoPictureInPicture(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "VideoPresentationModeAPI") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  // The list is ours to release, after its last use.
  webkit_feature_list_unref(features);
}

}  // namespace tembrix::gtk
