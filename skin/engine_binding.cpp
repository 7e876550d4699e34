#include "skin/engine_binding.h"

#include <dlfcn.h>

#include <optional>
#include <utility>

#include "host/paths.h"
#include "skin/engine/attach.h"
#include "ui/platform.h"

namespace tembrix {
namespace {

// A library loaded with dlopen, closed again when the object goes.
class SharedLibrary {
 public:
  // A name without "/" is looked up along the dynamic linker's search path.
  explicit SharedLibrary(const std::string& file) : handle_(dlopen(file.c_str(), RTLD_NOW)) {}
  SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary() { Close(); }

  explicit operator bool() const { return handle_ != nullptr; }
  void* Find(const char* symbol) const { return dlsym(handle_, symbol); }
  void Close() {
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
  }

 private:
  void* handle_;
};

struct BoundEngine {
  SharedLibrary library;
  SkinAttachEntry attach;
};

std::optional<BoundEngine> engine;

SharedLibrary LoadEngineLibrary() {
  SharedLibrary besideProgram(HostPath(GetRunDirectory() + "\\" + kSkinEngineLibraryName));
  if (besideProgram) return besideProgram;
  return SharedLibrary(kSkinEngineLibraryName);
}

BoundEngine BindEngine() {
  SharedLibrary library = LoadEngineLibrary();
  if (!library) {
    FatalError(std::string("找不到外部库“") + kSkinEngineLibraryName + "”，无法调用其中的命令“" +
               skin_engine::kEntryName + "”。");
  }
  auto attach = reinterpret_cast<SkinAttachEntry>(library.Find(skin_engine::kEntryName));
  if (attach == nullptr) {
    library.Close();
    FatalError(std::string("外部库“") + kSkinEngineLibraryName + "”中找不到命令“" +
               skin_engine::kEntryName + "”。");
  }
  return BoundEngine{std::move(library), attach};
}

}  // namespace

int CallSkinAttach(const std::string& skinPath, const std::string& password) {
  if (!engine) engine.emplace(BindEngine());
  // The entry is stdcall on 32-bit Windows, where the caller checks that it removed exactly its
  // two arguments from the stack. x86-64 has one calling convention, so there is no stack
  // imbalance that such a check could catch here.
  return engine->attach(skinPath.c_str(), password.c_str());
}

void ReleaseSkinEngineLibrary() {
  engine.reset();
}

}  // namespace tembrix
