#pragma once
// The names Windows opens as devices in every folder: a file name whose
// stem (the part before its first dot or colon, trailing spaces dropped) is
// CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 (the superscript digits
// ¹ ² ³ count as digits there), or CONIN$ or CONOUT$, whatever its
// extension and folder; and every path in the device namespace, \\.\NAME.
// A report written to such a name would go to the device, so kalvoran-check
// refuses it before any port opens, on every system alike.
#include <optional>
#include <string>

namespace platform {

// The device a path (Windows-1252 text, either slash) opens on Windows, as
// Windows names it (upper case: "CON", "COM9", or the name after \\.\);
// nothing when it names a file.
std::optional<std::string> windowsDeviceName(const std::string& path);

// Why a name given as a serial port to open is none on Windows, though
// Windows opens it as a device: "a device name" for NUL, CON, LPT1 and the
// like (an extension, a folder or \\.\ in front change nothing), and, for a
// COM port not named plainly (\\.\COM9, COM9.txt), which plain name to give
// ("a device name: name the port COM9"). Nothing for a plain COM port name
// (COM1, com9) or a name Windows opens as no device (COM12 is a port's own
// name there).
std::optional<std::string> notAPortNameReason(const std::string& name);

}  // namespace platform
