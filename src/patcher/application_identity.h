#pragma once
// How the patcher names itself to the desktop: its window caption as the
// application's display name (so the platform appends nothing to the
// title), the name of its desktop entry (modsplicer.desktop) that window
// managers match its window to, the organisation and name its settings
// live under (~/.config/Mirvante/modsplicer.conf on Linux) and its icon.
namespace tr {

inline constexpr const char* PatcherProgramName = "modsplicer";
inline constexpr const char* PatcherOrganisationName = "Mirvante";
inline constexpr const char* PatcherIconResource = ":/icons/modsplicer.svg";

// Sets the names and the icon above on the running application.
void applyPatcherIdentity();

} // namespace tr
