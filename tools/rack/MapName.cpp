#include "tools/rack/MapName.h"

#include <filesystem>
#include <system_error>

#include "platform/PortNames.h"

namespace rack {

std::string mapNameOf(const std::string& mapDir, const std::string& portText) {
  if (mapDir.empty() || !platform::comPortNumber("COM" + portText)) return {};
  std::error_code error;
  // The link itself, not what it finally resolves to: the map's name is the
  // stable one it wrote, not the tty the system gave this boot.
  const std::filesystem::path target = std::filesystem::read_symlink(mapDir + "/COM" + portText, error);
  if (error) return {};
  return target.filename().string();
}

}  // namespace rack
