#pragma once

// The Windows program file names of the design, as they are called here.
// Linux programs carry no ".exe": the name is the Windows name without it.
// The build gives the executables these names (top-level CMakeLists.txt).
namespace ProgramNames {
inline constexpr const char *Manager = "Quillpost 1.0"; // "Quillpost 1.0.exe"
inline constexpr const char *Notifier = "Mailpeek";     // "Mailpeek.exe"
} // namespace ProgramNames
