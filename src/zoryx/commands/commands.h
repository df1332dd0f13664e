#pragma once
// The commands the browser's key table dispatches to. Each family lives in a file of
// its own; a letter tells the member where one operation serves several keys. Each
// command gets what it reads and changes: the listed path and pattern (`pathSpec`),
// the marked files (`selection`, which a given `name` replaces), the settings, the
// transfer buffer, the DOS current directory.

#include "zoryx/commands/program_state.h"

void HelpCommand(PathText& helpDirectory);  // help.cpp
// directory.cpp, by the letters of the menu: ChDir (which lists the directory it lands
// in), MkDir, RmDir.
enum class DirectoryOperation : char { Change = 'C', Make = 'M', Remove = 'R' };
void DirectoryCommand(DirectoryOperation operation, const PathText& currentDirectory, PathText& pathSpec);
void AttributeCommand(const PathText& pathSpec, Selection& selection, const NameText& name);  // attributes.cpp
// locking.cpp, by the letters of the menu: Encrypt, Decrypt.
enum class LockOperation : char { Encrypt = 'E', Decrypt = 'D' };
void FileLockCommand(LockOperation operation, const PathText& pathSpec, Selection& selection, TransferBuffer& buffer,
                     const NameText& name);
void CopyCommand(const PathText& pathSpec, Selection& selection, TransferBuffer& buffer,
                 const NameText& name);                              // copy.cpp
void ConfigCommand(SettingsRecord& settings, bool& displayChanged);  // config.cpp
// print.cpp: Print (the files) and PrintList (the listing).
void PrintCommand(const PathText& pathSpec, Selection& selection, const SettingsRecord& settings, const NameText& name);
void PrintListCommand(const ListingView& listing, const SettingsRecord& settings);
void ViewCommand(const PathText& pathSpec, Selection& selection, TransferBuffer& buffer,
                 const NameText& name);                                                     // viewer.cpp
void ShellCommand();                                                                        // shell.cpp
void ExecuteCommand(const PathText& pathSpec, Selection& selection, const NameText& name);  // shell.cpp
// How Path was started: by its key, or by the notice of a scan that found nothing,
// where Esc at the drive prompt offers the way out of the program.
enum class PathStart { Key, NoFileNotice };
// path.cpp: Enter at the drive prompt lists `currentDirectory`.
void PathCommand(PathStart start, const PathText& currentDirectory, PathText& pathSpec);
// delete_rename_wipe.cpp, by the letters of the menus: Delete, ReName, Wipe.
enum class FileOperation : char { Delete = 'D', Rename = 'N', Wipe = 'W' };
void DeleteRenameWipeCommand(FileOperation operation, const PathText& pathSpec, Selection& selection,
                             TransferBuffer& buffer, const NameText& name);
// The exit question; returns only when the user does not confirm.
void ConfirmExit();  // confirm_exit.cpp
