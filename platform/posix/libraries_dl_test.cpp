/*
 * Tests Libraries::Default against the real system loader. It loads libm and calls one of its
 * exports, and checks the loader's message for a missing file. It checks that a library is
 * unmapped on release unless it is kept until exit. It also checks that ModulePathOf gives
 * canonical absolute paths.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/libraries.h"

namespace platform {
namespace {

// zlib: present on every machine that builds this, and not linked into this test, so that
// loading and unloading it can be seen.
constexpr const char* kZlib = "libz.so.1";

// RTLD_NOLOAD returns a handle only for a library already mapped and loads nothing. The handle
// still counts a reference, so it is closed again at once.
bool IsLoaded(const char* name) {
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

TEST(LibrariesTest, LoadsByNameAndFindsExports) {
  Libraries& libraries = Libraries::Default();
  std::string error;
  std::unique_ptr<Library> libm = libraries.Load("libm.so.6", LibraryLifetime::kUntilReleased, &error);
  ASSERT_NE(libm, nullptr) << error;
  auto cosine = libm->Export<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  // A name the library does not export yields nullptr, not an error.
  EXPECT_EQ(libm->FindExport("KalivoGibtEsNicht"), nullptr);

  // A missing file is refused with the loader's reason, which names it.
  EXPECT_EQ(libraries.Load("/nicht/da/libfehlt.so", LibraryLifetime::kUntilReleased, &error),
            nullptr);
  // The message comes from dlerror, which names the file that could not be opened.
  EXPECT_NE(error.find("libfehlt.so"), std::string::npos) << error;
}

TEST(LibrariesTest, UnloadsOnlyWhatIsNotKeptUntilExit) {
  // If zlib is already mapped, releasing our handle would not unmap it, and the unload check would
  // tell nothing.
  if (IsLoaded(kZlib)) GTEST_SKIP() << kZlib << " is loaded into this test already";
  std::string error;
  std::unique_ptr<Library> zlib = Libraries::Default().Load(kZlib, LibraryLifetime::kUntilReleased,
                                                            &error);
  ASSERT_NE(zlib, nullptr) << error;
  auto version = zlib->Export<const char* (*)()>("zlibVersion");
  ASSERT_NE(version, nullptr);
  // zlibVersion returns a version string; only its first character is checked.
  EXPECT_EQ(version()[0], '1');
  zlib.reset();
  // With kUntilReleased, dropping the only handle unmaps the library.
  EXPECT_FALSE(IsLoaded(kZlib));

  zlib = Libraries::Default().Load(kZlib, LibraryLifetime::kUntilExit, &error);
  ASSERT_NE(zlib, nullptr) << error;
  zlib.reset();
  // With kUntilExit the library stays mapped after release, so later tests in this process see it
  // loaded.
  EXPECT_TRUE(IsLoaded(kZlib));
}

int AFunctionOfThisProgram() { return 1; }

TEST(LibrariesTest, ModulePathOfAnAddressIsAbsolute) {
  Libraries& libraries = Libraries::Default();
  char self[PATH_MAX];
  // The test program's own path, resolved with realpath as ModulePathOf resolves it.
  ASSERT_NE(::realpath("/proc/self/exe", self), nullptr);
  EXPECT_EQ(libraries.ModulePathOf(reinterpret_cast<const void*>(&AFunctionOfThisProgram)), self);

  // The error argument is left out here, so a failure only shows as a null result.
  std::unique_ptr<Library> libm = libraries.Load("libm.so.6", LibraryLifetime::kUntilReleased);
  ASSERT_NE(libm, nullptr);
  const std::string path = libraries.ModulePathOf(libm->FindExport("cos"));
  EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
  EXPECT_EQ(path, std::filesystem::canonical(path).string());
  EXPECT_NE(path.find("libm"), std::string::npos) << path;

  // A null address lies in no module and yields the empty string.
  EXPECT_EQ(libraries.ModulePathOf(nullptr), "");
}

}  // namespace
}  // namespace platform
