// Windows' own device tree: the COM port's node found by its PortName
// through SetupAPI, the tree walked with the configuration manager
// (cfgmgr32's CM_* calls, exported by setupapi.dll), a node restarted by
// a query-remove of its subtree and a set-up again, and a hub port cycled
// by IOCTL_USB_HUB_CYCLE_PORT on the hub's device interface.
// clang-format off
#include <windows.h>
#include <initguid.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>
#include <usbioctl.h>
#include <usbiodef.h>
// clang-format on

#include <vector>

#include "platform/PortNames.h"
#include "tools/check/recovery/DeviceTree.h"

namespace check::recovery {

namespace {

// Caps the sibling walk in childrenOf: it stops once this many IDs are collected, so even a
// sibling chain that never ended would still return.
constexpr size_t kMostChildren = 64;  // a hub has a few ports, a composite device a few interfaces

// Converts UTF-8 to UTF-16 in two passes: the first call, with no buffer, returns the length in
// wide characters, and the second fills a string of exactly that size. The input length is passed
// explicitly, so no terminator is counted or written, and an empty input gives an empty string.
std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Takes a null-terminated wide string, so -1 makes the measured size include the terminator and
// the string is sized one less. A failed measure (0) gives an empty string rather than a negative
// size.
std::string narrow(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// Resolves an instance ID to a live handle. The flags let restart find a node that is no longer
// present. Any result but CR_SUCCESS reads as no node.
std::optional<DEVINST> located(const std::string& id, ULONG flags = CM_LOCATE_DEVNODE_NORMAL) {
  DEVINST node = 0;
  std::wstring name = wide(id);
  if (CM_Locate_DevNodeW(&node, name.data(), flags) != CR_SUCCESS) return std::nullopt;
  return node;
}

// The buffer is sized to the longest instance ID the configuration manager allows.
std::optional<std::string> idOf(DEVINST node) {
  wchar_t name[MAX_DEVICE_ID_LEN] = {};
  if (CM_Get_Device_IDW(node, name, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return std::nullopt;
  return narrow(name);
}

// The PortName value of a device key ("COM4"), empty when none; the key is closed.
std::string portNameIn(HKEY key) {
  // The size passed to the read leaves the last wide character out, so the zero-filled final slot
  // still terminates a value that fills the rest. The key is closed here on every path, so callers
  // hand their key over. A value that is not REG_SZ reads as no name.
  wchar_t name[64] = {};
  DWORD size = sizeof name - sizeof(wchar_t), type = 0;
  const LONG read = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_SZ ? narrow(name) : std::string();
}

std::string portNameOf(HDEVINFO set, SP_DEVINFO_DATA& info) {
  // A key that cannot be opened yields an empty name, the same as a device with no PortName.
  HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  return key == INVALID_HANDLE_VALUE ? std::string() : portNameIn(key);
}

// Enumerates the present devices of one setup class and compares the numbers comPortNumber gives
// for both names, not their text. A device whose name yields no number is skipped. The loop ends
// at the first match or when enumeration runs past the last index, and the list is destroyed on
// both paths.
std::optional<std::string> nodeInClass(const GUID& deviceClass, const std::string& comPort) {
  HDEVINFO set = SetupDiGetClassDevsW(&deviceClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> found;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD at = 0; !found && SetupDiEnumDeviceInfo(set, at, &info); ++at) {
    const std::optional<int> number = platform::comPortNumber(portNameOf(set, info));
    if (!number || number != platform::comPortNumber(comPort)) continue;
    wchar_t id[MAX_DEVICE_ID_LEN] = {};
    if (SetupDiGetDeviceInstanceIdW(set, &info, id, MAX_DEVICE_ID_LEN, nullptr)) found = narrow(id);
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

// Only CR_ACCESS_DENIED becomes AccessDenied. Any other failure keeps its numeric CONFIGRET in the
// text after `what`, so the caller's log shows the exact code.
TreeCall answer(CONFIGRET result, const std::string& what) {
  if (result == CR_SUCCESS) return {TreeCall::Done, {}};
  if (result == CR_ACCESS_DENIED) return {TreeCall::AccessDenied, {}};
  return {TreeCall::Failed, what + " (CONFIGRET " + std::to_string(result) + ")"};
}

// The hub's device interface, to send its requests to.
std::wstring hubInterface(const std::string& hub) {
  std::wstring id = wide(hub);
  ULONG size = 0;
  GUID hubs = GUID_DEVINTERFACE_USB_HUB;
  // The interface list is a multi-string ending in an extra null, so a size under 2 holds no path
  // at all.
  if (CM_Get_Device_Interface_List_SizeW(&size, &hubs, id.data(), CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS ||
      size < 2)
    return {};
  std::vector<wchar_t> list(size);
  // If the list grows between the size query and this call, this call fails and the hub is treated
  // as having no interface.
  if (CM_Get_Device_Interface_ListW(&hubs, id.data(), list.data(), size, CM_GET_DEVICE_INTERFACE_LIST_PRESENT) !=
      CR_SUCCESS)
    return {};
  // Building the wstring from the buffer stops at the first null, which keeps only the first path.
  return list.data();  // the first of the list
}

// Holds no state: every method resolves its instance ID to a handle anew, so a node that vanished
// between calls just reads as missing.
class SystemDeviceTree : public DeviceTree {
 public:
  std::optional<std::string> nodeOfPort(const std::string& comPort) override {
    // The ports class is searched first and the modem class second: the port's device can sit in
    // either.
    if (std::optional<std::string> port = nodeInClass(GUID_DEVCLASS_PORTS, comPort)) return port;
    return nodeInClass(GUID_DEVCLASS_MODEM, comPort);
  }
  std::optional<std::string> parentOf(const std::string& id) override {
    const std::optional<DEVINST> node = located(id);
    DEVINST parent = 0;
    if (!node || CM_Get_Parent(&parent, *node, 0) != CR_SUCCESS) return std::nullopt;
    return idOf(parent);
  }
  std::vector<std::string> childrenOf(const std::string& id) override {
    std::vector<std::string> children;
    const std::optional<DEVINST> node = located(id);
    DEVINST child = 0;
    // A child whose ID cannot be read is skipped, but the walk still continues from its handle to
    // the next sibling.
    if (!node || CM_Get_Child(&child, *node, 0) != CR_SUCCESS) return children;
    do {
      if (std::optional<std::string> name = idOf(child)) children.push_back(*name);
    } while (children.size() < kMostChildren && CM_Get_Sibling(&child, child, 0) == CR_SUCCESS);
    return children;
  }
  bool isPort(const std::string& id) override {
    const std::optional<DEVINST> node = located(id);
    HKEY key = nullptr;
    // Reads the node's hardware key, where nodeInClass also finds PortName. portNameIn closes the
    // key.
    if (!node ||
        CM_Open_DevNode_Key(*node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE) != CR_SUCCESS)
      return false;
    return !portNameIn(key).empty();
  }
  int addressOf(const std::string& id) override {
    const std::optional<DEVINST> node = located(id);
    ULONG address = 0, size = sizeof address;
    // A missing node and a node with no address both give 0, which callers cannot tell apart from
    // an address of 0.
    if (!node || CM_Get_DevNode_Registry_PropertyW(*node, CM_DRP_ADDRESS, nullptr, &address, &size, 0) != CR_SUCCESS)
      return 0;
    return static_cast<int>(address);
  }
  bool isAdministrator() override {
    // Builds the BUILTIN\Administrators SID and checks it against the calling thread's token
    // (nullptr). Under UAC, an unelevated token holds the group only as deny-only, so the check
    // reports false. Any failure along the way also reads as not an administrator.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
      return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
    return member == TRUE;
  }
  TreeCall restart(const std::string& id) override {
    const std::optional<DEVINST> node = located(id);
    if (!node) return {TreeCall::Failed, "no such node"};
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    wchar_t vetoName[MAX_PATH] = {};
    // CM_REMOVE_NO_RESTART keeps the subtree down until CM_Setup_DevNode brings it back. On a
    // veto, vetoName receives the name of the component that refused.
    const CONFIGRET removed = CM_Query_And_Remove_SubTreeW(*node, &veto, vetoName, MAX_PATH, CM_REMOVE_NO_RESTART);
    if (removed == CR_REMOVE_VETOED) return {TreeCall::Failed, "the removal was refused by " + narrow(vetoName)};
    if (removed != CR_SUCCESS) return answer(removed, "the removal failed");
    // Removed, the node is a phantom until it is set up again.
    const std::optional<DEVINST> again = located(id, CM_LOCATE_DEVNODE_PHANTOM);
    if (!again) return {TreeCall::Failed, "the node was not found after its removal"};
    return answer(CM_Setup_DevNode(*again, CM_SETUP_DEVNODE_READY), "removed, but not started again");
  }
  TreeCall cyclePort(const std::string& hub, int port) override {
    const std::wstring path = hubInterface(hub);
    if (path.empty()) return {TreeCall::Failed, "the hub has no device interface"};
    // A denied open maps to AccessDenied so the caller can tell missing rights apart from other
    // failures.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return GetLastError() == ERROR_ACCESS_DENIED ? TreeCall{TreeCall::AccessDenied, {}}
                                                   : TreeCall{TreeCall::Failed, "the hub cannot be opened"};
    USB_CYCLE_PORT_PARAMS request{};
    // The port is the 1-based hub port that addressOf reports for a USB device.
    request.ConnectionIndex = static_cast<ULONG>(port);
    DWORD bytes = 0;
    const BOOL sent = DeviceIoControl(handle, IOCTL_USB_HUB_CYCLE_PORT, &request, sizeof request, &request,
                                      sizeof request, &bytes, nullptr);
    // The error is read before CloseHandle, which could otherwise overwrite the last-error value.
    const DWORD error = sent ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    if (error == ERROR_ACCESS_DENIED) return {TreeCall::AccessDenied, {}};
    if (error != ERROR_SUCCESS)
      return {TreeCall::Failed, "the hub refused the request (error " + std::to_string(error) + ")"};
    return {TreeCall::Done, {}};
  }
};

}  // namespace

// The only way to get the live tree, since the class lives in an anonymous namespace.
std::unique_ptr<DeviceTree> systemDeviceTree() { return std::make_unique<SystemDeviceTree>(); }

}  // namespace check::recovery
