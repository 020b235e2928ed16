// resources PROGRAM.exe: what Windows reads of a program's resources, one
// line each, for the installer's test to compare: its version information
// (FileVersion, ProductVersion, ProductName, FileDescription), how many
// icons it holds, and its manifest, whole. Exit 0, or 1 with the reason.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "resources: %s (error %lu)\n", what, GetLastError());
  return 1;
}

std::string versionValue(const std::vector<char>& info, const char* name) {
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return "";
  return std::string(value, length > 0 ? length - 1 : 0);
}

BOOL CALLBACK countIcon(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: resources PROGRAM.exe");
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) return fail("no version information");
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, info.data())) return fail("version information unreadable");
  for (const char* name : {"FileVersion", "ProductVersion", "ProductName", "FileDescription"})
    std::printf("%s=%s\n", name, versionValue(info, name).c_str());
  const HMODULE program = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!program) return fail("cannot load the program's resources");
  int icons = 0;
  EnumResourceNamesA(program, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, countIcon, reinterpret_cast<LONG_PTR>(&icons));
  std::printf("icons=%d\n", icons);
  const HRSRC manifest = FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
  if (!manifest) return fail("no manifest");
  const char* text = static_cast<const char*>(LockResource(LoadResource(program, manifest)));
  std::printf("manifest=%.*s\n", static_cast<int>(SizeofResource(program, manifest)), text);
  return 0;
}
