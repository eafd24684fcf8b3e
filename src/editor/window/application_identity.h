#pragma once
// How the editor names itself to the desktop. The application title
// "Mirvante Texrigger :)" is what the task bar and the desktop entry show and
// what message boxes carry; it is not Qt's application display name, which
// Qt would append to every window title ("Preview — Mirvante Texrigger :)"),
// so each window keeps exactly its own caption.
namespace tr {

inline constexpr const char* EditorApplicationTitle = "Mirvante Texrigger :)";
// The program's name, and the name of its desktop entry (texrigger.desktop)
// that window managers match its windows to.
inline constexpr const char* EditorProgramName = "texrigger";
// The settings (recent files, window layout) live under the organisation
// and the program's name: ~/.config/Mirvante/texrigger.conf on Linux.
inline constexpr const char* OrganisationName = "Mirvante";
// Every window's icon: the drawing the desktop entry shows, built in.
inline constexpr const char* EditorIconResource = ":/icons/texrigger.svg";

// Sets the names and the icon above on the running application.
void applyEditorIdentity();

} // namespace tr
