// Stands in for an engine library of the right name that lacks the entry SkinH_AttachEx.
extern "C" int SkinH_Attach(const char*) {
  return 0;
}
