// hold_file PATH SHARING RELEASE: opens PATH for reading the way a textfile
// collector does and holds it open until the file RELEASE exists (at most
// 120 s), then reads the whole file through the handle it held and writes
// it to standard output. SHARING: "go" (FILE_SHARE_READ | FILE_SHARE_WRITE,
// as Go's os.Open and so windows_exporter opens files) or "delete" (that and
// FILE_SHARE_DELETE). Prints "held" to standard error once the file is open.
// Exit 0, or 1 with the reason.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "hold_file: %s (error %lu)\n", what, GetLastError());
  return 1;
}

bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[2], "go") != 0 && std::strcmp(argv[2], "delete") != 0)) {
    std::fprintf(stderr, "usage: hold_file PATH go|delete RELEASE\n");
    return 64;
  }
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (std::strcmp(argv[2], "delete") == 0) share |= FILE_SHARE_DELETE;
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail("cannot open the file");
  std::fprintf(stderr, "held\n");
  std::fflush(stderr);
  for (int waited = 0; !exists(argv[3]) && waited < 120000; waited += 50) Sleep(50);
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  _setmode(_fileno(stdout), _O_BINARY);  // the bytes as they are, no CR before each LF
  std::fwrite(content.data(), 1, content.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : fail("cannot write the content out");
}
